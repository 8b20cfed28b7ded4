#pragma once

#include <cstdint>

#include "sim/sensors/SimSensor.h"

namespace trelvin::sim {

// A simulated CANopen sensor: Q51, or the CANopen Safety variant X51.
//
// - SDO server on 600h + node, replies on 580h + node (served in
//   pre-operational and operational, not in stopped).
// - NMT (identifier 0, to the node or to all): 01h start, 02h stop, 80h
//   pre-operational, 81h / 82h reset (a restart: stored settings apply,
//   the boot loader is left, the boot-up message 700h + node goes out).
// - LSS on 7E5h, replies on 7E4h: 04h switch state global, 11h configure
//   node-ID (1-127), 13h configure bit timing (CiA table 0, indexes 0-4 and
//   6-8), 17h store, 5Eh inquire node-ID. Configured values are stored by
//   17h and take effect at the next power-up.
// - Q51: TPDO1 on 180h + node, six bytes (position count, signed 32-bit;
//   velocity mm/s, signed 16-bit), every 6200h ms in operational when the
//   transmission type (1800h / 2) is 254 or 255; with 0-240 on SYNC (80h).
// - X51: SRDO 1 on FFh + 2 x node and its inverted copy on 100h + 2 x node,
//   every 1301h / 2 ms in operational while 1301h / 1 is 1 (transmit) and
//   13FEh holds A5h (configuration valid; any write to 1301h clears it).
// - Parameters written by SDO take effect at once and survive a power-up
//   only after 1010h / 1 "save"; 1011h / 1 "load" restores factory values
//   at the next power-up.
class CanOpenSensor final : public SimSensor {
public:
    enum class NmtState { kPreOperational, kOperational, kStopped };

    explicit CanOpenSensor(const SimSensorConfig& config);
    ~CanOpenSensor() override;

    uint8_t NodeId() const override;
    uint8_t StoredNodeId() const;
    uint32_t StoredBitsPerSecond() const;
    NmtState State() const;
    bool LssConfigurationState() const;
    bool SafetyVariant() const { return safety_; }
    // Where the data frames go: 180h + node, or FFh + 2 x node for X51.
    uint32_t DataIdentifier() const;

    // CiA bit-timing table index -> bit/s (0 for an index not supported).
    static uint32_t BitTimingTableRate(uint8_t index);

protected:
    void HandleFrame(const vbus::WireFrame& frame, uint32_t nowMs, Outbox& out) override;
    uint32_t DataCycleMs() const override;
    void SendData(uint32_t nowMs, Outbox& out) override;
    void OnPowerUp(uint32_t nowMs, Outbox& out) override;
    uint32_t CheckWrite(uint16_t index, uint8_t sub, uint32_t value) override;
    void AfterWrite(uint16_t index, uint8_t sub, uint32_t value) override;

private:
    void HandleNmt(const vbus::WireFrame& frame);
    void HandleLss(const vbus::WireFrame& frame, Outbox& out);
    void HandleSync(uint32_t nowMs, Outbox& out);
    uint32_t DataIdLocked() const;

    const bool safety_;
    // Guarded by StateMutex().
    uint8_t node_ = 0;
    uint8_t storedNode_ = 0;
    uint32_t storedBps_ = 0;
    uint8_t pendingNode_ = 0;  // 0: none configured
    uint32_t pendingBps_ = 0;  // 0: none configured
    bool lssConfiguration_ = false;
    NmtState state_ = NmtState::kPreOperational;
    uint32_t syncCount_ = 0;
};

}  // namespace trelvin::sim
