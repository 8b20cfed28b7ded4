#pragma once

#include <memory>

#include "sim/sensors/SimSensor.h"
#include "sim/sensors/SimSensorConfig.h"

namespace trelvin::sim {

// The simulated sensor of the configured variant (not started yet).
std::unique_ptr<SimSensor> MakeSimSensor(const SimSensorConfig& config);

}  // namespace trelvin::sim
