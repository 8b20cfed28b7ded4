/*
 * Chooses the class by variant: CANopen variants get a CanOpenSensor, and every other variant gets
 * a J1939Sensor.
 */
#include "sim/sensors/SensorFactory.h"

#include "sim/sensors/CanOpenSensor.h"
#include "sim/sensors/J1939Sensor.h"

namespace trelvin::sim {

std::unique_ptr<SimSensor> MakeSimSensor(const SimSensorConfig& config) {
    if (IsCanOpenVariant(config.variant)) return std::make_unique<CanOpenSensor>(config);
    return std::make_unique<J1939Sensor>(config);
}

}  // namespace trelvin::sim
