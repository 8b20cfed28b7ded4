/*
 * Simulates a CANopen node on top of SimSensor. HandleFrame sorts each standard frame by
 * identifier into NMT, SYNC, LSS, revision or SDO handling, and answers go into the Outbox. The
 * current node_ and the stored node and rate are separate: LSS store and the constructor set the
 * stored values, and only OnPowerUp copies them into effect. Data goes out on SYNC or on the cycle
 * that DataCycleMs reports. The X51 variant also keeps SRDO objects and sends an inverted copy of
 * each data frame. Public getters take StateMutex; DataIdLocked takes no lock.
 */
#include "sim/sensors/CanOpenSensor.h"

#include "sim/sensors/SimFrames.h"

namespace trelvin::sim {

namespace {

constexpr uint32_t kNmtId = 0x000;
constexpr uint32_t kSyncId = 0x080;
constexpr uint32_t kLssRequestId = 0x7E5;
constexpr uint32_t kLssReplyId = 0x7E4;

constexpr uint32_t kSaveSignature = 0x65766173;  // "save"
constexpr uint32_t kLoadSignature = 0x64616F6C;  // "load"
constexpr uint8_t kSrdoValid = 0xA5;

}  // namespace

// Index 5 and anything above 8 give 0, which HandleLss answers as an error.
uint32_t CanOpenSensor::BitTimingTableRate(uint8_t index) {
    switch (index) {
        case 0: return 1000000;
        case 1: return 800000;
        case 2: return 500000;
        case 3: return 250000;
        case 4: return 125000;
        case 6: return 50000;
        case 7: return 20000;
        case 8: return 10000;
        default: return 0;
    }
}

CanOpenSensor::CanOpenSensor(const SimSensorConfig& config)
    : SimSensor(config), safety_(config.variant == SensorVariant::kX51) {
    // Power-up copies storedNode_ into node_, so the configured node is also the first stored one.
    node_ = storedNode_ = static_cast<uint8_t>(config_.node);
    storedBps_ = config_.bitsPerSecond;

    using D = ObjectDictionary;
    dict_.Add(0x1000, 0, 4, D::kRead, 0x00000196);
    dict_.Add(0x1001, 0, 1, D::kRead, 0);
    dict_.Add(0x1010, 0, 1, D::kRead, 1);
    dict_.Add(0x1010, 1, 4, D::kReadWrite, 1);
    dict_.Add(0x1011, 0, 1, D::kRead, 1);
    dict_.Add(0x1011, 1, 4, D::kReadWrite, 1);
    dict_.Add(0x1017, 0, 2, D::kReadWrite, 0);
    dict_.Add(0x1018, 0, 1, D::kRead, 4);
    dict_.Add(0x1018, 1, 4, D::kRead, 0x000004A7);
    dict_.Add(0x1018, 2, 4, D::kRead, config_.part);
    dict_.Add(0x1018, 3, 4, D::kRead, config_.firmwareVersion);
    dict_.Add(0x1018, 4, 4, D::kRead, config_.serial);
    dict_.Add(0x1800, 0, 1, D::kRead, 5);
    // This COB-ID and the SRDO identifiers depend on the node and are rewritten at every power-up.
    dict_.Add(0x1800, 1, 4, D::kRead, 0x40000180u + node_);
    dict_.Add(0x1800, 2, 1, D::kReadWrite, config_.txType & 0xFF);
    dict_.Add(0x1800, 3, 2, D::kReadWrite, 0);
    dict_.Add(0x1800, 5, 2, D::kReadWrite, 0);
    dict_.Add(0x1A00, 0, 1, D::kRead, 2);
    dict_.Add(0x1A00, 1, 4, D::kRead, 0x60200120);
    dict_.Add(0x1A00, 2, 4, D::kRead, 0x60300110);
    dict_.Add(0x2200, 0, 4, D::kWrite | D::kProtected, 0);
    if (safety_) {
        dict_.Add(0x1301, 0, 1, D::kRead, 6);
        dict_.Add(0x1301, 1, 1, D::kReadWrite, 1, 0, 2);
        dict_.Add(0x1301, 2, 2, D::kReadWrite, static_cast<uint32_t>(config_.cycleMs));
        dict_.Add(0x1301, 3, 1, D::kReadWrite, 20);
        dict_.Add(0x1301, 4, 1, D::kRead, 254);
        dict_.Add(0x1301, 5, 4, D::kRead, 0xFFu + 2u * node_);
        dict_.Add(0x1301, 6, 4, D::kRead, 0x100u + 2u * node_);
        dict_.Add(0x13FE, 0, 1, D::kReadWrite, kSrdoValid);
    }
}

CanOpenSensor::~CanOpenSensor() { StopThread(); }

uint8_t CanOpenSensor::NodeId() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return node_;
}

uint8_t CanOpenSensor::StoredNodeId() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return storedNode_;
}

uint32_t CanOpenSensor::StoredBitsPerSecond() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return storedBps_;
}

CanOpenSensor::NmtState CanOpenSensor::State() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return state_;
}

bool CanOpenSensor::LssConfigurationState() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return lssConfiguration_;
}

uint32_t CanOpenSensor::DataIdentifier() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return DataIdLocked();
}

uint32_t CanOpenSensor::DataIdLocked() const {
    // For example node 5 gives 109h on X51 and 185h on Q51.
    return safety_ ? 0xFFu + 2u * node_ : 0x180u + node_;
}

void CanOpenSensor::HandleFrame(const vbus::WireFrame& frame, uint32_t nowMs, Outbox& out) {
    if (IsExtended(frame) || IsRemote(frame)) return;
    const uint32_t id = FrameId(frame);
    if (id == kNmtId) {
        HandleNmt(frame);
    } else if (id == kSyncId) {
        HandleSync(nowMs, out);
    } else if (id == kLssRequestId) {
        HandleLss(frame, out);
    } else if (id == kRevisionRequestId) {
        HandleRevisionRequest(frame, out);
    } else if (id == 0x600u + node_) {
        // While stopped, SDO is served only when the boot loader is active, so a firmware download
        // keeps working.
        if (state_ == NmtState::kStopped && !boot_.Active()) return;
        HandleSdo(frame, 0x580u + node_, out);
    }
}

void CanOpenSensor::HandleNmt(const vbus::WireFrame& frame) {
    if (frame.len < 2) return;
    const uint8_t target = frame.data[1];
    // Target 0 addresses every node.
    if (target != 0 && target != node_) return;
    switch (frame.data[0]) {
        case 0x01:
            // The cadence is stopped only on a move into operational, so a repeated start leaves a
            // running cadence alone.
            if (state_ != NmtState::kOperational) cadence_.Stop();
            state_ = NmtState::kOperational;
            syncCount_ = 0;
            break;
        case 0x02: state_ = NmtState::kStopped; break;
        case 0x80: state_ = NmtState::kPreOperational; break;
        case 0x81:
        case 0x82: NmtReset(); break;
        default: break;
    }
}

void CanOpenSensor::HandleLss(const vbus::WireFrame& frame, Outbox& out) {
    if (frame.len < 1) return;
    const uint8_t command = frame.data[0];
    if (command == 0x04) {  // switch state global
        // Data byte 1 equal to 1 enters configuration state, and any other value leaves it.
        if (frame.len >= 2) lssConfiguration_ = frame.data[1] == 0x01;
        return;
    }
    if (!lssConfiguration_) return;  // the configuration services answer only in configuration state
    // The reply echoes the command in byte 0, and a nonzero byte 1 reports an error.
    uint8_t reply[8] = {command};
    switch (command) {
        case 0x11: {  // configure node-ID
            const uint8_t nid = frame.len >= 2 ? frame.data[1] : 0;
            // Node 0 and values of 128 or more are refused, and any earlier pending node stays.
            const bool ok = nid >= 1 && nid <= 127;
            if (ok) pendingNode_ = nid;
            reply[1] = ok ? 0 : 1;
            break;
        }
        case 0x13: {  // configure bit timing
            // Only table selector 0 is accepted; for example 13h 00 03 stores 250000 as pending.
            const uint32_t bps = frame.len >= 3 && frame.data[1] == 0 ? BitTimingTableRate(frame.data[2]) : 0;
            if (bps) pendingBps_ = bps;
            reply[1] = bps ? 0 : 1;
            break;
        }
        case 0x17:  // store configuration
            // A pending value of 0 means nothing was configured, so the stored value stays.
            if (pendingNode_) storedNode_ = pendingNode_;
            if (pendingBps_) storedBps_ = pendingBps_;
            break;
        case 0x5E:  // inquire node-ID
            reply[1] = node_;
            break;
        default:
            // Unknown LSS commands get no reply.
            return;
    }
    out.push_back({StandardFrame(kLssReplyId, reply, 8), Outgoing::Kind::kReply});
}

void CanOpenSensor::HandleSync(uint32_t nowMs, Outbox& out) {
    if (safety_ || state_ != NmtState::kOperational || boot_.Active()) return;
    const uint32_t type = dict_.Get(0x1800, 2);
    // Types above 240 are timed by DataCycleMs, not by SYNC.
    if (type > 240) return;
    // Type 0 sends on every SYNC. Type 3 counts 1, 2 and 3, then sends and restarts the count.
    if (type == 0 || ++syncCount_ >= type) {
        syncCount_ = 0;
        SendData(nowMs, out);
    }
}

uint32_t CanOpenSensor::DataCycleMs() const {
    if (state_ != NmtState::kOperational) return 0;
    if (safety_)
        return dict_.Get(0x13FE, 0) == kSrdoValid && dict_.Get(0x1301, 1) == 1 ? dict_.Get(0x1301, 2) : 0;
    return dict_.Get(0x1800, 2) >= 254 ? CycleMs() : 0;
}

void CanOpenSensor::SendData(uint32_t nowMs, Outbox& out) {
    uint8_t data[6];
    PutU32(data, static_cast<uint32_t>(CountsAt(nowMs)));
    PutU16(data + 4, static_cast<uint16_t>(VelocityAt(nowMs)));
    AddData(StandardFrame(DataIdLocked(), data, 6), out);
    if (safety_) {
        // The X51 copy is the bitwise complement of each of the six bytes.
        for (uint8_t& b : data) b = static_cast<uint8_t>(~b);
        AddData(StandardFrame(0x100u + 2u * node_, data, 6), out);
    }
}

void CanOpenSensor::OnPowerUp(uint32_t nowMs, Outbox& out) {
    PowerUpCommon(nowMs);
    // The stored node and rate take effect here, and pending LSS values are discarded.
    node_ = storedNode_;
    SetPowerUpBitsPerSecond(storedBps_);
    pendingNode_ = 0;
    pendingBps_ = 0;
    lssConfiguration_ = false;
    state_ = NmtState::kPreOperational;
    syncCount_ = 0;
    dict_.Set(0x1800, 1, 0x40000180u + node_);
    if (safety_) {
        dict_.Set(0x1301, 5, 0xFFu + 2u * node_);
        dict_.Set(0x1301, 6, 0x100u + 2u * node_);
    }
    if (config_.bootUpMessage)
        out.push_back({StandardFrame(0x700u + node_, {0x00}), Outgoing::Kind::kAnnounce});
}

uint32_t CanOpenSensor::CheckWrite(uint16_t index, uint8_t sub, uint32_t value) {
    if (index == 0x1010 && sub == 1 && value != kSaveSignature) return sdo::kCannotStore;
    if (index == 0x1011 && sub == 1 && value != kLoadSignature) return sdo::kCannotStore;
    // Types 241-253 are refused; 0-240 follow SYNC and 254-255 are timed.
    if (index == 0x1800 && sub == 2 && value > 240 && value < 254) return sdo::kValueRange;
    return SimSensor::CheckWrite(index, sub, value);
}

void CanOpenSensor::AfterWrite(uint16_t index, uint8_t sub, uint32_t value) {
    if (index == 0x1010 && sub == 1) {
        dict_.Program(0x1010, 1, 1);
        dict_.Save();
    } else if (index == 0x1011 && sub == 1) {
        dict_.RestoreFactory();
        dict_.Program(0x1011, 1, 1);
    } else if (index == 0x1301 && safety_) {
        dict_.Set(0x13FE, 0, 0);  // a changed SRDO configuration must be validated again
    }
    SimSensor::AfterWrite(index, sub, value);
}

}  // namespace trelvin::sim
