#pragma once

#include <cstdint>

#include "sim/sensors/SimSensor.h"

namespace trelvin::sim {

// A simulated J1939 sensor: Y63, Y64 or Y61.
//
// - Configuration through an SDO server at node 127 (67Fh, replies on 5FFh),
//   whatever the source address. Every write needs the unlock frame first;
//   written values are kept at once (they survive a power-up).
// - The source address is object 2220h / 0 (0-253, in effect at once). With
//   `addressAt2200` (older firmware) 2220h does not exist (abort "object
//   does not exist") and the address is 2200h / 0; the boot loader then
//   takes a download without a boot-entry write.
// - 2017h / 0 with 6C6F6164h erases the EEPROM: factory values return.
// - Data frames, 8 bytes, unused bytes FFh, every 6200h ms (0: silent):
//     Y63: 0CF014xxh, position count unsigned 16-bit in bytes 0-1, status byte 5.
//     Y64: 10FF53xxh, position signed 32-bit in bytes 0-3, velocity mm/s
//          signed 16-bit in bytes 4-5, status byte 7.
//     Y61: PGN from 3001h / 1, priority 6: position unsigned 16-bit in bytes
//          0-1, velocity signed 16-bit in bytes 2-3, status bytes 4-6.
//   Y63 streams by itself; Y64 and Y61 start on the stream command (PGN
//   FF54h, byte 0 = 03h) and stop on byte 0 = 02h (or stream from power-up
//   with `streamAtPowerUp`).
// - NMT reset (81h / 82h to node 127 or to all) restarts the sensor.
class J1939Sensor final : public SimSensor {
public:
    explicit J1939Sensor(const SimSensorConfig& config);
    ~J1939Sensor() override;

    // The source address.
    uint8_t NodeId() const override;
    // The data frame's 29-bit identifier.
    uint32_t DataIdentifier() const;
    // Y64 / Y61: the stream command's state (Y63: true).
    bool StreamEnabled() const;
    uint32_t StreamCommands() const;
    // The object that holds the source address (2220h, or 2200h).
    uint16_t AddressObject() const { return addressIndex_; }

protected:
    void HandleFrame(const vbus::WireFrame& frame, uint32_t nowMs, Outbox& out) override;
    uint32_t DataCycleMs() const override;
    void SendData(uint32_t nowMs, Outbox& out) override;
    void OnPowerUp(uint32_t nowMs, Outbox& out) override;
    uint32_t CheckWrite(uint16_t index, uint8_t sub, uint32_t value) override;
    void AfterWrite(uint16_t index, uint8_t sub, uint32_t value) override;

private:
    uint8_t AddressLocked() const { return static_cast<uint8_t>(dict_.Get(addressIndex_, 0)); }
    uint32_t DataIdLocked() const;

    const uint16_t addressIndex_;
    // Guarded by StateMutex().
    bool commanded_ = false;
    uint32_t streamCommands_ = 0;
};

}  // namespace trelvin::sim
