#pragma once

#include <cstdint>

#include "sensor/SensorConnection.h"

namespace trelvin::ui {

// The requests the test sequence puts to the sensor connection. The program
// uses this forwarding base; tests record the requests instead and answer
// them themselves, so that every step runs without a worker thread.
class SensorRequests {
public:
    virtual ~SensorRequests() = default;
    virtual void Read(SensorConnection& connection, uint32_t item) { connection.RequestRead(item); }
    virtual void Write(SensorConnection& connection, uint32_t item) { connection.RequestWrite(item); }
    virtual void StartStream(SensorConnection& connection) { connection.RequestStartStream(); }
    virtual void Sample(SensorConnection& connection) { connection.RequestSample(); }
    virtual void StopStream(SensorConnection& connection, uint32_t flag) { connection.RequestStopStream(flag); }
};

}  // namespace trelvin::ui
