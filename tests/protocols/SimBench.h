#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "can/SystecAdapter.h"
#include "common/Clock.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/SensorConnection.h"
#include "sim/sensors/SensorFactory.h"
#include "sim/sensors/SimSensor.h"
#include "tests/support/RecordingNotifyTarget.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {

// A connection talking through a real adapter (the Systec adapter over its
// stand-in library) to a simulated sensor, on a private virtual bus. The
// connection's fixed waits run in virtual time; bus waits are real.
class SimBench {
public:
    // A sensor of the variant at 250 kbit/s with a constant position of
    // 50 mm; `tune` may change its configuration before it starts.
    template <typename Tune>
    SimBench(sim::SensorVariant variant, Tune tune) {
        Init(variant);
        tune(config);
        Begin();
    }
    explicit SimBench(sim::SensorVariant variant) : SimBench(variant, [](sim::SimSensorConfig&) {}) {}
    ~SimBench();

    // Builds the connection of the protocol index (the worker is not started).
    SensorConnection& Connect(int protocolIndex, const ConnectionSettings& settings = {});
    // Runs a request through the worker and returns its posted result.
    int Await(const std::function<void(SensorConnection&)>& request, int timeoutSeconds = 60);

    std::vector<std::string> Log() const { return adapter.GetLog().Snapshot(); }
    // The log lines from `first` on.
    std::vector<std::string> LogFrom(std::size_t first) const {
        return adapter.GetLog().SnapshotFrom(first);
    }
    std::size_t LogSize() const { return adapter.GetLog().Size(); }

    ScopedBus bus;
    RecordingMessageService boxes;
    SystecAdapter adapter;
    VirtualClock clock;
    sim::SimSensorConfig config;
    std::unique_ptr<sim::SimSensor> sensor;
    std::unique_ptr<SensorConnection> connection;
    std::shared_ptr<RecordingNotifyTarget> target = std::make_shared<RecordingNotifyTarget>();

private:
    void Init(sim::SensorVariant variant);
    void Begin();
};

// Waits up to five seconds until `ready` holds (the simulated sensor acts on
// its own thread).
bool WaitUntil(const std::function<bool()>& ready);

// The protocol index serving a simulated variant.
int ProtocolOf(sim::SensorVariant variant);

}  // namespace trelvin::test
