// socketcan_bench: what the SocketCAN adapter adds per frame to the bare
// socket calls. Both sides run on one datagram socketpair carrying the
// kernel's 16-byte can_frame records, so the difference between a Raw and an
// Adapter benchmark is the adapter's own work: recvmsg with its control
// data, the conversion, the log line, the wait bookkeeping.
//
// SilentWait shows that a ReadFrame on a silent bus sleeps in the kernel:
// 100 ms of wall time, next to no processor time (the CPU column).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "can/SocketCanAdapter.h"
#include "can/SocketCanCodec.h"

namespace {

using trelvin::CanFrame;
using trelvin::SocketCanAdapter;

// The log grows by a line per frame; clear it now and then so that a long
// run measures the append, not the memory.
constexpr uint64_t kClearEvery = 1 << 16;

struct Pair {
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        own = fds[0];
        peer = fds[1];
    }
    ~Pair() {
        ::close(peer);
        if (own >= 0) ::close(own);
    }
    // Hands the own end to the adapter, which closes it.
    void Adopt(SocketCanAdapter& adapter) {
        adapter.AdoptSocket(own);
        own = -1;
    }
    int own = -1;
    int peer = -1;
};

can_frame SampleRecord() {
    CanFrame frame;
    frame.identifier = 0x181;
    frame.length = 8;
    for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(i);
    return trelvin::ToKernelFrame(frame);
}

void RawReceive(benchmark::State& state) {
    Pair pair;
    const can_frame record = SampleRecord();
    can_frame got;
    for (auto _ : state) {
        ::send(pair.peer, &record, sizeof record, 0);
        benchmark::DoNotOptimize(::recv(pair.own, &got, sizeof got, 0));
    }
}
BENCHMARK(RawReceive);

void AdapterReadFrame(benchmark::State& state) {
    Pair pair;
    SocketCanAdapter adapter;
    pair.Adopt(adapter);
    const int logFlag = static_cast<int>(state.range(0));
    const can_frame record = SampleRecord();
    CanFrame got;
    uint64_t n = 0;
    for (auto _ : state) {
        ::send(pair.peer, &record, sizeof record, 0);
        benchmark::DoNotOptimize(adapter.ReadFrame(got, 1000, logFlag));
        if (++n % kClearEvery == 0) adapter.GetLog().Clear();
    }
}
BENCHMARK(AdapterReadFrame)->ArgName("log")->Arg(1)->Arg(0);

void RawSend(benchmark::State& state) {
    Pair pair;
    const can_frame record = SampleRecord();
    can_frame got;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::send(pair.own, &record, sizeof record, 0));
        ::recv(pair.peer, &got, sizeof got, 0);
    }
}
BENCHMARK(RawSend);

void AdapterWriteFrame(benchmark::State& state) {
    Pair pair;
    SocketCanAdapter adapter;
    pair.Adopt(adapter);
    const int logFlag = static_cast<int>(state.range(0));
    CanFrame frame;
    frame.identifier = 0x181;
    frame.length = 8;
    can_frame got;
    uint64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.WriteFrame(frame, logFlag));
        ::recv(pair.peer, &got, sizeof got, 0);
        if (++n % kClearEvery == 0) adapter.GetLog().Clear();
    }
}
BENCHMARK(AdapterWriteFrame)->ArgName("log")->Arg(1)->Arg(0);

void SilentWait(benchmark::State& state) {
    Pair pair;
    SocketCanAdapter adapter;
    pair.Adopt(adapter);
    CanFrame got;
    for (auto _ : state) benchmark::DoNotOptimize(adapter.ReadFrame(got, 100, 1));
}
BENCHMARK(SilentWait)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
