/*
 * Builds the behaviour shared by every simulated sensor on top of SimNode. The constructor
 * resolves variant defaults and fills the object dictionary. The handlers put revision and SDO
 * replies into the outbox, and Tick paces data frames through Cadence while the derived class
 * supplies the cycle and builds the frames. Each public inspection method takes StateMutex()
 * itself, while CountsAt and VelocityAt expect it already held. Position and velocity are never
 * stored: they are computed from the waveform when asked for, measured from the clock reading
 * taken at construction.
 */
#include "sim/sensors/SimSensor.h"

#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "sim/sensors/SimFrames.h"

namespace trelvin::sim {

namespace {

// Fills each field left at its marker: a negative node, a zero part, an empty model and a negative
// cycle. The model becomes the variant's name upper-cased in ASCII ("q51" becomes "Q51"), and the
// cycle becomes 10 ms for CANopen variants and 50 ms otherwise. Values set explicitly pass through
// unchanged.
SimSensorConfig Resolve(SimSensorConfig config) {
    if (config.node < 0) config.node = VariantDefaultNode(config.variant);
    if (config.part == 0) config.part = VariantPartNumber(config.variant);
    if (config.model.empty()) {
        config.model = VariantName(config.variant);
        for (char& c : config.model) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (config.cycleMs < 0) config.cycleMs = IsCanOpenVariant(config.variant) ? 10 : 50;
    return config;
}

// Copies only the fields SimNode needs. None of them has a variant marker, so the unresolved
// config is enough, and it has to be, because the base class is built before config_.
SimNode::Settings NodeSettings(const SimSensorConfig& config) {
    SimNode::Settings s;
    s.bitsPerSecond = config.bitsPerSecond;
    s.busDirectory = config.busDirectory;
    s.clock = config.clock;
    s.fault = config.fault;
    s.idleWaitMs = config.idleWaitMs;
    s.recordLimit = config.recordLimit;
    return s;
}

}  // namespace

// Returns true when a frame is due and moves the deadline on by one cycle; the first call after
// Stop makes a frame due at once. Differences are taken as signed 32-bit values, so a wrapping
// millisecond counter still compares correctly. Example with a 50 ms cycle: a start at 1000 sends
// and sets due to 1050, and a call at 1030 returns false. A call at 1200 sends and moves due to
// 1100, which is still behind, so due jumps to 1250 instead of sending the missed frames in a
// burst.
bool SimSensor::Cadence::Due(uint32_t nowMs, uint32_t cycleMs) {
    if (!active) {
        active = true;
        due = nowMs;
    }
    if (static_cast<int32_t>(nowMs - due) < 0) return false;
    due += cycleMs;
    if (static_cast<int32_t>(nowMs - due) >= 0) due = nowMs + cycleMs;  // fell behind: no catch-up burst
    return true;
}

// Milliseconds until the next frame: 0 when it is already overdue, and kIdleTick while stopped.
uint32_t SimSensor::Cadence::Wait(uint32_t nowMs) const {
    if (!active) return kIdleTick;
    const int32_t left = static_cast<int32_t>(due - nowMs);
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// SdoServer gets references to dict_, boot_ and this object as its hooks. config_ is declared
// before sdo_, so the resolved unlock code is ready when sdo_ is built.
SimSensor::SimSensor(const SimSensorConfig& config)
    : SimNode(NodeSettings(config)),
      config_(Resolve(config)),
      boot_(true),
      sdo_(dict_, boot_, *this, config_.unlockCode),
      wave_(config_.waveform),
      status_(config_.status) {
    // Waveform time counts from this reading, so the magnet starts at phase 0 when the sensor is
    // constructed.
    startMs_ = NodeClock().TickMs();
    sdo_.SetAbortAll(Faults().AbortAll());

    using D = ObjectDictionary;
    // 2004h and 2009h hold the high and low positions in tenths of a millimetre, rounded: a highMm
    // of 260.0 becomes 2600. 6200h starts at the resolved cycle time and is the value CycleMs
    // reads back.
    dict_.Add(0x2001, 0, 4, D::kRead, config_.serial);
    dict_.Add(0x2004, 0, 4, D::kRead, static_cast<uint32_t>(std::lround(config_.waveform.highMm * 10)));
    dict_.Add(0x2005, 0, 1, D::kRead, 1);
    dict_.Add(0x2005, 1, 4, D::kRead, config_.resolution);
    dict_.Add(0x2007, 0, 4, D::kReadWrite | D::kProtected, config_.offset);
    dict_.Add(0x2009, 0, 4, D::kRead, static_cast<uint32_t>(std::lround(config_.waveform.lowMm * 10)));
    dict_.Add(0x2018, 0, 1, D::kRead, 5);
    dict_.Add(0x2018, 1, 4, D::kRead, PackCode(config_.model.c_str()));
    dict_.Add(0x2018, 3, 4, D::kRead, PackCode(config_.connection.c_str()));
    dict_.Add(0x2018, 4, 4, D::kRead, PackCode(config_.inputVoltage.c_str()));
    dict_.Add(0x2018, 5, 4, D::kRead, PackCode(config_.outputType.c_str()));
    dict_.Add(0x2100, 0, 4, D::kReadWrite | D::kProtected, config_.options);
    // 6020h/1 and 6030h/1 start at 0; BeforeRead replaces them with live values on every read.
    dict_.Add(0x6020, 0, 1, D::kRead, 1);
    dict_.Add(0x6020, 1, 4, D::kRead, 0);
    dict_.Add(0x6030, 0, 1, D::kRead, 1);
    dict_.Add(0x6030, 1, 2, D::kRead, 0);
    dict_.Add(0x6200, 0, 2, D::kReadWrite, static_cast<uint32_t>(config_.cycleMs));
}

uint32_t SimSensor::ObjectValue(uint16_t index, uint8_t sub) const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return dict_.Get(index, sub);
}

void SimSensor::SetObjectValue(uint16_t index, uint8_t sub, uint32_t value) {
    {
        std::lock_guard<std::mutex> lock(StateMutex());
        dict_.Program(index, sub, value);
    }
    // Wakes the node thread so that a change such as a new cycle time takes effect at once, not
    // after the next idle wait.
    Wake();
}

uint32_t SimSensor::StoredObjectValue(uint16_t index, uint8_t sub) const {
    std::lock_guard<std::mutex> lock(StateMutex());
    // An object the dictionary does not have reads as 0.
    const ObjectDictionary::Entry* e = dict_.Find(index, sub);
    return e ? e->stored : 0;
}

bool SimSensor::Unlocked() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return sdo_.Unlocked();
}

uint32_t SimSensor::UnlockCount() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return sdo_.UnlockCount();
}

uint32_t SimSensor::RejectedUnlocks() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return sdo_.RejectedUnlocks();
}

uint32_t SimSensor::LastSdoAbort() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return sdo_.LastAbort();
}

bool SimSensor::InBootLoader() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return boot_.Active();
}

std::vector<uint8_t> SimSensor::FirmwareImage() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return boot_.Image();
}

std::size_t SimSensor::FirmwareBytesReceived() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return boot_.BytesReceived();
}

uint32_t SimSensor::FirmwareDownloads() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return boot_.CompletedDownloads();
}

uint32_t SimSensor::FirmwareSegments() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return boot_.SegmentsReceived();
}

uint32_t SimSensor::ResetCount() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return resets_;
}

uint64_t SimSensor::DataFramesSent() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return dataFrames_;
}

uint32_t SimSensor::RevisionRequests() const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return revisionRequests_;
}

void SimSensor::SetStatusBytes(const std::array<uint8_t, 3>& status) {
    std::lock_guard<std::mutex> lock(StateMutex());
    status_ = status;
}

int32_t SimSensor::PositionCounts(uint32_t nowMs) const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return CountsAt(nowMs);
}

int16_t SimSensor::VelocityMmPerS(uint32_t nowMs) const {
    std::lock_guard<std::mutex> lock(StateMutex());
    return VelocityAt(nowMs);
}

int32_t SimSensor::CountsAt(uint32_t nowMs) const {
    // Resolution is in nanometres per count, so 5000 gives 0.005 mm, and a 10.0 mm position
    // becomes 2000 counts. A zero resolution falls back to 100000 (0.1 mm) so the division never
    // sees zero.
    const double unitMm = (config_.resolution ? config_.resolution : 100000) / 1e6;
    const double counts = wave_.PositionMm(nowMs - startMs_) / unitMm;
    // The offset object is taken as a signed 32-bit value, so 0xFFFFFFFF subtracts one count. The
    // sum is kept in 64 bits and then clamped to the int32 range.
    const int64_t withOffset =
        std::llround(counts) + static_cast<int32_t>(dict_.Get(0x2007, 0));
    return static_cast<int32_t>(std::clamp<int64_t>(withOffset, INT32_MIN, INT32_MAX));
}

int16_t SimSensor::VelocityAt(uint32_t nowMs) const {
    // Rounded to whole mm/s and clamped to the int16 range.
    const long v = std::lround(wave_.VelocityMmPerS(nowMs - startMs_));
    return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

bool SimSensor::HandleRevisionRequest(const vbus::WireFrame& frame, Outbox& out) {
    // Only a standard data frame on 7EAh with FEh in its second byte counts as a request; false
    // tells the caller the frame was something else.
    if (!IsStandardData(frame, kRevisionRequestId) || frame.len < 2 || frame.data[1] != 0xFE)
        return false;
    uint8_t reply[8] = {0x00, 0xFE};
    // Bytes 2 to 4 carry the part number as BCD. The firmware version follows, high byte first,
    // and the revision letter comes last.
    PutBcd(reply + 2, config_.part, 3);
    reply[5] = static_cast<uint8_t>(config_.firmwareVersion >> 8);
    reply[6] = static_cast<uint8_t>(config_.firmwareVersion);
    reply[7] = static_cast<uint8_t>(config_.revisionLetter);
    out.push_back({StandardFrame(kRevisionReplyId, reply, 8), Outgoing::Kind::kReply});
    ++revisionRequests_;
    return true;
}

void SimSensor::HandleSdo(const vbus::WireFrame& frame, uint32_t replyId, Outbox& out) {
    uint8_t reply[8];
    // Replies always go out as eight bytes. A segment reply is tagged as its own kind so that the
    // fault modes can treat firmware segments apart from other replies.
    switch (sdo_.Handle(frame.data, frame.len, reply)) {
        case SdoServer::Outcome::kIgnored:
            return;
        case SdoServer::Outcome::kReply:
            out.push_back({StandardFrame(replyId, reply, 8), Outgoing::Kind::kReply});
            return;
        case SdoServer::Outcome::kSegmentReply:
            out.push_back({StandardFrame(replyId, reply, 8), Outgoing::Kind::kSegmentReply});
            return;
    }
}

// Stopping the cadence makes the first data frame after a power-up due at once.
void SimSensor::PowerUpCommon(uint32_t) {
    dict_.Load();
    boot_.Restart();
    sdo_.Relock();
    cadence_.Stop();
}

void SimSensor::NmtReset() {
    // Counted now, but the power-up itself waits until SimNode has finished with the current
    // frame.
    ++resets_;
    RequestPowerUp();
}

uint32_t SimSensor::Tick(uint32_t nowMs, Outbox& out) {
    // No data frames go out in the boot loader or while the derived class names a cycle of 0.
    // Stopping the cadence there means streaming resumes with an immediate frame. kIdleTick only
    // caps the wait, since SimNode still checks the clock every idleWaitMs.
    const uint32_t cycle = boot_.Active() ? 0 : DataCycleMs();
    if (cycle == 0) {
        cadence_.Stop();
        return kIdleTick;
    }
    if (cadence_.Due(nowMs, cycle)) SendData(nowMs, out);
    return cadence_.Wait(nowMs);
}

void SimSensor::AddData(const vbus::WireFrame& frame, Outbox& out) {
    out.push_back({frame, Outgoing::Kind::kData});
    ++dataFrames_;
}

uint32_t SimSensor::BeforeRead(uint16_t index, uint8_t sub, uint32_t& value) {
    // Reads the clock itself, so an SDO read returns position and velocity as of this moment. The
    // velocity is stored as its 16-bit two's-complement pattern, so -5 mm/s reads as FFFBh.
    const uint32_t now = NodeClock().TickMs();
    if (index == 0x6020 && sub == 1) value = static_cast<uint32_t>(CountsAt(now));
    if (index == 0x6030 && sub == 1) value = static_cast<uint16_t>(VelocityAt(now));
    return 0;
}

uint32_t SimSensor::CheckWrite(uint16_t, uint8_t, uint32_t) { return 0; }

void SimSensor::AfterWrite(uint16_t index, uint8_t sub, uint32_t) {
    // Only a write-only 2200h/0 enters the boot loader; a write to a readable 2200h stays an
    // ordinary value.
    if (index == 0x2200 && sub == 0 && !(dict_.Find(0x2200, 0)->access & ObjectDictionary::kRead))
        boot_.Enter();  // the write-only boot-entry object
}

}  // namespace trelvin::sim
