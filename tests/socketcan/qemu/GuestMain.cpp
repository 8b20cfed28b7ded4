// Entry of the guest program: the tests, then the latency figures of the
// adapter against a bare raw socket on vcan0.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "can/SocketCanAdapter.h"
#include "tests/socketcan/qemu/GuestSupport.h"
#include "tests/support/TestSupport.h"

namespace trelvin::guest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 2000;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The time from a peer's send until the receiver holds the frame, and the
// time of one send call, for the raw socket and for the adapter. The paths
// take turns frame by frame so that drift in the emulator's speed hits all
// of them alike.
bool MeasureLatency() {
    RawPeer sender("vcan0"), receiver("vcan0");
    test::RecordingMessageService messages;
    SocketCanAdapter adapter("vcan0");
    adapter.SetMessageService(&messages);
    if (!sender.Ok() || !receiver.Ok() || adapter.Open() != 1) {
        std::printf("LATENCY: setup failed\n");
        return false;
    }
    const can_frame raw = RawFrame(0x181, {1, 2, 3, 4, 5, 6, 7, 8});
    CanFrame frame;
    frame.identifier = 0x181;
    frame.length = 8;
    std::vector<double> rawRx, adapterRxLog, adapterRxQuiet, rawTx, adapterTx;
    for (int i = 0; i < kFrames + 100; ++i) {
        const bool keep = i >= 100;  // the first rounds warm the caches
        // Raw receive: one blocking recv, the least a program can do.
        adapter.ResetReceive();
        auto t0 = Clock::now();
        sender.Send(raw);
        can_frame got;
        if (::recv(receiver.Fd(), &got, sizeof got, 0) != static_cast<ssize_t>(sizeof got))
            return false;
        auto t1 = Clock::now();
        if (keep) rawRx.push_back(Micros(t1 - t0));
        // Adapter receive, with and without its log line.
        adapter.ResetReceive();
        t0 = Clock::now();
        sender.Send(raw);
        CanFrame in;
        if (adapter.ReadFrame(in, 1000, 1) != 1) return false;
        t1 = Clock::now();
        if (keep) adapterRxLog.push_back(Micros(t1 - t0));
        t0 = Clock::now();
        sender.Send(raw);
        if (adapter.ReadFrame(in, 1000, 0) != 1) return false;
        t1 = Clock::now();
        if (keep) adapterRxQuiet.push_back(Micros(t1 - t0));
        // Sends.
        t0 = Clock::now();
        ::send(sender.Fd(), &raw, sizeof raw, 0);
        t1 = Clock::now();
        if (keep) rawTx.push_back(Micros(t1 - t0));
        t0 = Clock::now();
        adapter.WriteFrame(frame, 1);
        t1 = Clock::now();
        if (keep) adapterTx.push_back(Micros(t1 - t0));
        // Keep the receivers' queues short.
        while (receiver.Receive(got, 0)) {
        }
    }
    const double rx = Median(rawRx), rxLog = Median(adapterRxLog), rxQuiet = Median(adapterRxQuiet);
    const double tx = Median(rawTx), txAdapter = Median(adapterTx);
    std::printf("LATENCY receive, peer send until frame taken, median of %d frames: raw socket "
                "%.1f us; adapter ReadFrame %.1f us (log flag 1), %.1f us (log flag 0); added "
                "%.1f us / %.1f us per frame\n",
                kFrames, rx, rxLog, rxQuiet, rxLog - rx, rxQuiet - rx);
    std::printf("LATENCY send call, median of %d frames: raw send %.1f us; adapter WriteFrame "
                "%.1f us (log flag 1); added %.1f us per frame\n",
                kFrames, tx, txAdapter, txAdapter - tx);
    return true;
}

}  // namespace
}  // namespace trelvin::guest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (result == 0 && !trelvin::guest::MeasureLatency()) result = 1;
    return result;
}
