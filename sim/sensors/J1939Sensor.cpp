/*
 * Simulates the J1939 sensor variants. Data goes out as 8-byte extended frames whose identifier is
 * built from the variant and the address held in the dictionary. Configuration uses standard
 * frames: SDO and NMT reset on the fixed configNode, independent of the J1939 address. Y63 always
 * streams. The other variants start and stop on a stream command PGN, and commanded_ holds that
 * state. Every accepted SDO write is saved at once, except the erase object, which restores the
 * factory values.
 */
#include "sim/sensors/J1939Sensor.h"

#include <algorithm>

#include "sim/sensors/SimFrames.h"

namespace trelvin::sim {

namespace {

constexpr uint32_t kStreamCommandPgn = 0xFF54;
constexpr uint32_t kEraseSignature = 0x6C6F6164;
constexpr uint16_t kEraseIndex = 0x2017;
constexpr uint16_t kPgnIndex = 0x3001;

// Negative counts become 0 and counts above 65535 become 65535; for example 70000 gives FFFFh.
uint16_t Unsigned16(int32_t counts) { return static_cast<uint16_t>(std::clamp<int32_t>(counts, 0, 0xFFFF)); }

}  // namespace

J1939Sensor::J1939Sensor(const SimSensorConfig& config)
    : SimSensor(config), addressIndex_(config.addressAt2200 ? 0x2200 : 0x2220) {
    using D = ObjectDictionary;
    sdo_.SetUnlockEveryWrite(true);
    // With the address at 2220h, downloads need the boot-entry write first, so 2200h is added as a
    // write-only object.
    boot_.SetEntryRequired(!config_.addressAt2200);
    dict_.Add(addressIndex_, 0, 1, D::kReadWrite, static_cast<uint32_t>(config_.node), 0, 253);
    if (!config_.addressAt2200) dict_.Add(0x2200, 0, 4, D::kWrite, 0);
    dict_.Add(kEraseIndex, 0, 4, D::kWrite, 0);
    if (config_.variant == SensorVariant::kY61) {
        dict_.Add(kPgnIndex, 0, 1, D::kRead, 1);
        // The PGN is held to 18 bits.
        dict_.Add(kPgnIndex, 1, 4, D::kReadWrite, config_.pgn, 0, 0x3FFFF);
    }
}

J1939Sensor::~J1939Sensor() { StopThread(); }

uint8_t J1939Sensor::NodeId() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return AddressLocked();
}

uint32_t J1939Sensor::DataIdentifier() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return DataIdLocked();
}

bool J1939Sensor::StreamEnabled() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return config_.variant == SensorVariant::kY63 || commanded_;
}

uint32_t J1939Sensor::StreamCommands() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return streamCommands_;
}

uint32_t J1939Sensor::DataIdLocked() const {
    const uint32_t sa = AddressLocked();
    switch (config_.variant) {
        case SensorVariant::kY63: return 0x0CF01400u | sa;
        case SensorVariant::kY64: return 0x10FF5300u | sa;
        // For example PGN FF10h with address 21h gives (FF10h | 180000h) << 8 | 21h = 18FF1021h.
        default: return ((dict_.Get(kPgnIndex, 1) | 0x180000u) << 8 | sa) & vbus::kExtendedMask;
    }
}

void J1939Sensor::HandleFrame(const vbus::WireFrame& frame, uint32_t, Outbox& out) {
    if (IsRemote(frame)) return;
    if (IsExtended(frame)) {
        if (J1939Pgn(FrameId(frame)) != kStreamCommandPgn || frame.len < 1 ||
            config_.variant == SensorVariant::kY63)
            return;
        // Every command on the PGN is counted, including values that are neither start nor stop.
        ++streamCommands_;
        if (frame.data[0] == 0x03) {
            // The cadence is stopped only when streaming newly starts.
            if (!commanded_) cadence_.Stop();
            commanded_ = true;
        } else if (frame.data[0] == 0x02) {
            commanded_ = false;
        }
        return;
    }
    const uint32_t id = FrameId(frame);
    if (id == 0 && frame.len >= 2) {  // NMT: only the reset matters to this sensor
        const uint8_t target = frame.data[1];
        // Only reset commands to configNode or to all nodes are acted on, and other NMT commands
        // are ignored.
        if ((target == 0 || target == config_.configNode) &&
            (frame.data[0] == 0x81 || frame.data[0] == 0x82))
            NmtReset();
    } else if (id == kRevisionRequestId) {
        HandleRevisionRequest(frame, out);
    } else if (id == 0x600u + config_.configNode) {
        HandleSdo(frame, 0x580u + config_.configNode, out);
    }
}

uint32_t J1939Sensor::DataCycleMs() const {
    return config_.variant == SensorVariant::kY63 || commanded_ ? CycleMs() : 0;
}

void J1939Sensor::SendData(uint32_t nowMs, Outbox& out) {
    uint8_t d[8];
    // Bytes that a variant does not fill stay FFh.
    std::fill(d, d + 8, 0xFF);
    const int32_t counts = CountsAt(nowMs);
    // The velocity is truncated to 16 bits, while the counts are clamped.
    const uint16_t velocity = static_cast<uint16_t>(VelocityAt(nowMs));
    switch (config_.variant) {
        case SensorVariant::kY63:
            PutU16(d, Unsigned16(counts));
            d[5] = status_[0];
            break;
        case SensorVariant::kY64:
            PutU32(d, static_cast<uint32_t>(counts));
            PutU16(d + 4, velocity);
            d[7] = status_[0];
            break;
        default:
            PutU16(d, Unsigned16(counts));
            PutU16(d + 2, velocity);
            d[4] = status_[0];
            d[5] = status_[1];
            d[6] = status_[2];
            break;
    }
    AddData(ExtendedFrame(DataIdLocked(), d, 8), out);
}

void J1939Sensor::OnPowerUp(uint32_t nowMs, Outbox&) {
    PowerUpCommon(nowMs);
    // The bit rate always comes from the configuration, and streaming falls back to
    // streamAtPowerUp.
    SetPowerUpBitsPerSecond(config_.bitsPerSecond);
    commanded_ = config_.streamAtPowerUp;
    cadence_.Stop();
}

uint32_t J1939Sensor::CheckWrite(uint16_t index, uint8_t sub, uint32_t value) {
    // The erase object accepts only its signature, and any other value gets an abort.
    if (index == kEraseIndex && value != kEraseSignature) return sdo::kCannotStore;
    return SimSensor::CheckWrite(index, sub, value);
}

void J1939Sensor::AfterWrite(uint16_t index, uint8_t sub, uint32_t value) {
    if (index == kEraseIndex) {
        dict_.RestoreFactory();
        dict_.Load();
    } else {
        // Every other accepted write is saved at once, so it survives a power-up.
        dict_.SaveEntry(index, sub);
    }
    SimSensor::AfterWrite(index, sub, value);
}

}  // namespace trelvin::sim
