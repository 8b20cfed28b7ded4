// Latency of one request through the connection's worker thread: the UI side
// puts a request, the worker runs an operation against an adapter that
// answers at once, and the result arrives at the notify target.
//
//   sensor_worker_bench [iterations]   (default 20000 per scenario)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "sensor/SensorConnection.h"
#include "tests/support/RecordingNotifyTarget.h"
#include "tests/support/ScriptedAdapter.h"

namespace {

using trelvin::CanFrame;
using trelvin::SensorConnection;
using trelvin::test::RecordingNotifyTarget;
using trelvin::test::ScriptedAdapter;

// A parameter read as the protocols do it: one request frame, one reply
// wait of 100 ms, the reply's bytes 4-7 into the item's cell.
class ExchangeConnection final : public SensorConnection {
public:
    using SensorConnection::SensorConnection;
    ~ExchangeConnection() override { StopWorker(); }

    int ReadParameter(uint32_t item) override {
        CanFrame frame;
        frame.identifier = 0x67F;
        frame.length = 8;
        frame.data[0] = 0x40;
        frame.data[1] = 0x01;
        frame.data[2] = 0x20;
        if (GetAdapter().WriteFrame(frame, 1) != 1) return 0;
        if (GetAdapter().ReadFrame(frame, 100, 1) != 1) return 0;
        SetParameter(item, static_cast<uint32_t>(frame.data[4]) | (frame.data[5] << 8) |
                               (frame.data[6] << 16) | (static_cast<uint32_t>(frame.data[7]) << 24));
        return 1;
    }
};

struct Figures {
    double medianUs, p99Us, maxUs;
};

Figures Measure(RecordingNotifyTarget& target, int iterations, const std::function<void()>& request) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(iterations));
    for (int i = 0; i < iterations + iterations / 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        request();
        const auto posted = target.Take(std::chrono::seconds(5));
        const auto end = std::chrono::steady_clock::now();
        if (!posted || posted->wParam != 1) {
            std::fprintf(stderr, "request %d failed\n", i);
            std::exit(1);
        }
        if (i >= iterations / 10)  // the first tenth warms up
            samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    return {at(0.5), at(0.99), samples.back()};
}

void Report(const char* name, const Figures& f, int iterations) {
    std::printf("%-44s n=%-6d median %8.1f us   p99 %8.1f us   max %8.1f us\n", name, iterations,
                f.medianUs, f.p99Us, f.maxUs);
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;

    ScriptedAdapter adapter;
    adapter.SetOnWrite([](const CanFrame&, ScriptedAdapter& bus) {
        bus.QueueFrame(trelvin::test::MakeFrame(0x5FF, {0x43, 0x01, 0x20, 0x00, 0x78, 0x56, 0x34, 0x12}));
    });
    auto target = std::make_shared<RecordingNotifyTarget>();

    ExchangeConnection connection(adapter);
    connection.SetNotifyTarget(target, trelvin::kMsgConnectionResult);
    if (connection.StartWorker() != 1) return 1;

    Report("RequestRead (SDO exchange, instant reply)",
           Measure(*target, iterations, [&] { connection.RequestRead(0); }),
           iterations);
    Report("RequestStopStream (no bus traffic)",
           Measure(*target, iterations, [&] { connection.RequestStopStream(0); }),
           iterations);
    connection.StopWorker();
    return 0;
}
