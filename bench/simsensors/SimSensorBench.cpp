// How fast the simulated sensors answer: one SDO read round trip, a firmware
// download (segments per second), and how many foreign frames a flooding
// sensor puts on the bus per second of a peer's reading.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "sim/sensors/SensorFactory.h"
#include "sim/sensors/SimFrames.h"
#include "sim/vbus/BusPort.h"

namespace {

using namespace trelvin;
using namespace trelvin::sim;

// Each instance makes a fresh bus folder with mkdtemp and starts one simulated sensor on it. It
// adds a peer port at 250000 on the same folder, with a flood interval of 0.
struct Bench {
    explicit Bench(FaultMode mode = FaultMode::kNone) {
        char pattern[] = "/tmp/trelvin-simbench-XXXXXX";
        dir = ::mkdtemp(pattern);
        SimSensorConfig config;
        config.busDirectory = dir;
        config.fault.mode = mode;
        config.fault.floodIntervalMs = 0;
        sensor = MakeSimSensor(config);
        sensor->Start();
        peer = std::make_unique<vbus::BusPort>(250000, dir);
    }
    // The port and sensor are released before their bus folder is removed.
    ~Bench() {
        peer.reset();
        sensor.reset();
        std::filesystem::remove_all(dir);
    }
    // Discards every frame until one with identifier 0x5FF arrives. Each wait allows up to 1000
    // ms, so a stream of foreign frames keeps it going; it returns false only when a wait times
    // out.
    bool Exchange(const vbus::WireFrame& request) {
        peer->Send(request);
        vbus::BusPort::Received rx;
        while (peer->WaitPop(rx, 1000))
            if (rx.frame.canId == 0x5FF) return true;
        return false;
    }
    std::string dir;
    std::unique_ptr<SimSensor> sensor;
    std::unique_ptr<vbus::BusPort> peer;
};

void BM_SdoReadRoundTrip(benchmark::State& state) {
    Bench b;
    const auto request = StandardFrame(0x67F, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0});
    for (auto _ : state)
        if (!b.Exchange(request)) state.SkipWithError("no reply");
}
// Real time, because the work happens on the sensor's side of the bus while this thread waits.
BENCHMARK(BM_SdoReadRoundTrip)->UseRealTime();

void BM_FirmwareSegments(benchmark::State& state) {
    Bench b;
    // These setup replies are not checked.
    b.Exchange(StandardFrame(0x67F, {0x22, 0x00, 0x20, 0x00, 'T', 'L', 'V', 0}));
    b.Exchange(StandardFrame(0x67F, {0x23, 0x00, 0x22, 0x00, 0, 0, 0, 0}));
    b.Exchange(StandardFrame(0x67F, {0x21, 0x50, 0x1F, 0x01, 0, 0, 0, 0}));  // no size: endless
    uint8_t toggle = 0;
    for (auto _ : state) {
        // Bit 4 of the first byte alternates 0x00 and 0x10 per segment, and each segment carries
        // seven data bytes, which is why bytes processed is iterations times 7.
        if (!b.Exchange(StandardFrame(0x67F, {static_cast<uint8_t>(toggle << 4), 1, 2, 3, 4, 5, 6, 7})))
            state.SkipWithError("no reply");
        toggle ^= 1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 7);
}
BENCHMARK(BM_FirmwareSegments)->UseRealTime();

void BM_FloodedReply(benchmark::State& state) {
    Bench b(FaultMode::kFlood);  // 200 foreign frames before each reply
    const auto request = StandardFrame(0x67F, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0});
    for (auto _ : state)
        if (!b.Exchange(request)) state.SkipWithError("no reply");
    // 201 frames per exchange: the 200 foreign frames plus the reply.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 201);
}
BENCHMARK(BM_FloodedReply)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
