#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/sensors/BootLoader.h"
#include "sim/sensors/ObjectDictionary.h"
#include "sim/sensors/SdoServer.h"
#include "sim/sensors/SimNode.h"
#include "sim/sensors/SimSensorConfig.h"
#include "sim/sensors/Waveform.h"

namespace trelvin::sim {

// What every simulated sensor has: the identification objects, the SDO
// server with the unlock, the boot loader, the revision reply, the magnet's
// waveform and the data-frame cadence. CanOpenSensor and J1939Sensor add
// their protocols. All inspection calls are safe from any thread.
class SimSensor : public SimNode, protected SdoObjectHooks {
public:
    static constexpr uint32_t kRevisionRequestId = 0x7EA;
    static constexpr uint32_t kRevisionReplyId = 0x7E9;

    explicit SimSensor(const SimSensorConfig& config);

    // The configuration with every variant default filled in.
    const SimSensorConfig& Config() const { return config_; }
    SensorVariant Variant() const { return config_.variant; }

    // The node ID (CANopen) or source address (J1939) in use.
    virtual uint8_t NodeId() const = 0;

    uint32_t ObjectValue(uint16_t index, uint8_t sub) const;
    // Sets an object's working and stored value, as a factory programmer would.
    void SetObjectValue(uint16_t index, uint8_t sub, uint32_t value);
    // The stored (non-volatile) value of an object.
    uint32_t StoredObjectValue(uint16_t index, uint8_t sub) const;

    bool Unlocked() const;
    uint32_t UnlockCount() const;
    uint32_t RejectedUnlocks() const;
    uint32_t LastSdoAbort() const;

    bool InBootLoader() const;
    // The last image the boot loader received completely.
    std::vector<uint8_t> FirmwareImage() const;
    std::size_t FirmwareBytesReceived() const;
    uint32_t FirmwareDownloads() const;
    uint32_t FirmwareSegments() const;

    // NMT reset commands obeyed.
    uint32_t ResetCount() const;
    uint64_t DataFramesSent() const;
    // Revision replies sent.
    uint32_t RevisionRequests() const;

    // Status bytes of the J1939 data frames.
    void SetStatusBytes(const std::array<uint8_t, 3>& status);

    // The position count and velocity the sensor reports at `nowMs` (its clock).
    int32_t PositionCounts(uint32_t nowMs) const;
    int16_t VelocityMmPerS(uint32_t nowMs) const;

protected:
    // Periodic data frames: due at once when started, then every cycle.
    struct Cadence {
        bool active = false;
        uint32_t due = 0;
        bool Due(uint32_t nowMs, uint32_t cycleMs);
        uint32_t Wait(uint32_t nowMs) const;
        void Stop() { active = false; }
    };
    static constexpr uint32_t kIdleTick = 1000;

    // Data frames: the derived class names the cycle (0: none now) and
    // builds the frames; Tick sends them on time (never in the boot loader).
    virtual uint32_t DataCycleMs() const = 0;
    virtual void SendData(uint32_t nowMs, Outbox& out) = 0;
    uint32_t Tick(uint32_t nowMs, Outbox& out) final;

    // 7EAh 00h FEh: the reply on 7E9h carries the part number and firmware
    // version as BCD digits and the revision letter.
    bool HandleRevisionRequest(const vbus::WireFrame& frame, Outbox& out);
    // One SDO request; the reply goes to `replyId`.
    void HandleSdo(const vbus::WireFrame& frame, uint32_t replyId, Outbox& out);
    // What every power-up does: stored values load, the boot loader and the
    // unlock are left.
    void PowerUpCommon(uint32_t nowMs);
    // An NMT reset command: a restart (a power-up) once the frame is handled.
    void NmtReset();
    void AddData(const vbus::WireFrame& frame, Outbox& out);
    uint32_t CycleMs() const { return dict_.Get(0x6200, 0); }
    // PositionCounts / VelocityMmPerS with StateMutex() already held.
    int32_t CountsAt(uint32_t nowMs) const;
    int16_t VelocityAt(uint32_t nowMs) const;

    uint32_t BeforeRead(uint16_t index, uint8_t sub, uint32_t& value) override;
    uint32_t CheckWrite(uint16_t index, uint8_t sub, uint32_t value) override;
    void AfterWrite(uint16_t index, uint8_t sub, uint32_t value) override;

    // Guarded by StateMutex().
    SimSensorConfig config_;
    ObjectDictionary dict_;
    BootLoader boot_;
    SdoServer sdo_;
    Waveform wave_;
    uint32_t startMs_ = 0;
    std::array<uint8_t, 3> status_{};
    uint32_t resets_ = 0;
    uint64_t dataFrames_ = 0;
    uint32_t revisionRequests_ = 0;
    Cadence cadence_;  // Stop() it to send the next frame at once
};

}  // namespace trelvin::sim
