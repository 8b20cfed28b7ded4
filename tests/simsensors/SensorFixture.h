#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/sensors/SimSensorConfig.h"
#include "tests/simsensors/SensorPeer.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {

// A private bus, one simulated sensor of type `Sensor` on it, and a peer
// that talks to it. The magnet stands still at 50 mm (10000 counts at the
// default 0.005 mm).
template <class Sensor>
class SensorFixture : public ::testing::Test {
protected:
    sim::SimSensorConfig Config(sim::SensorVariant variant = sim::SensorVariant::kQ51) {
        sim::SimSensorConfig c;
        c.variant = variant;
        c.busDirectory = bus.Path();
        c.waveform.shape = sim::WaveShape::kConstant;
        c.waveform.lowMm = 50.0;
        return c;
    }
    Sensor& Start(const sim::SimSensorConfig& config) {
        if (!peer) peer = std::make_unique<SensorPeer>(config.bitsPerSecond, bus.Path());
        sensor.reset();
        sensor = std::make_unique<Sensor>(config);
        EXPECT_TRUE(sensor->Start()) << sensor->Error();
        return *sensor;
    }

    ScopedBus bus;
    std::unique_ptr<SensorPeer> peer;
    std::unique_ptr<Sensor> sensor;
};

}  // namespace trelvin::test
