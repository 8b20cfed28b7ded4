#include "sim/sensors/SensorFactory.h"

#include "sim/sensors/CanOpenSensor.h"

namespace trelvin::sim {

std::unique_ptr<SimSensor> MakeSimSensor(const SimSensorConfig& config) {
    if (IsCanOpenVariant(config.variant)) return std::make_unique<CanOpenSensor>(config);
    return nullptr;
}

}  // namespace trelvin::sim
