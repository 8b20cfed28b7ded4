/*
 * Implements the CANopen sensor connection on top of SensorConnection: parameter items map through
 * ReadObject and WriteObject to SDO objects and travel through SdoExchange, while node ID and bit
 * rate changes run as LSS sequences paced by Pause. StartStream reads the resolution, fixes the
 * position scale and the expected data identifier, then starts the node with NMT. ReadSample
 * depends on those values, so it must follow a successful StartStream. The node ID held by the
 * base class sets every SDO identifier, and ChangeNodeId moves it only after the sensor confirms
 * the store.
 */
#include "sensor/CanOpenConnection.h"

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"
#include "sensor/FirmwareTransfer.h"
#include "sensor/ReplyWait.h"

namespace trelvin {

using frames::SdoObject;

CanOpenConnection::CanOpenConnection(CanAdapter& adapter, Clock& clock,
                                     const ConnectionSettings& settings)
    : SensorConnection(adapter, clock), unlockCode_(settings.unlockCode) {
    // Node 127 is used until ChangeNodeId stores another; scale_[1] keeps 1.0 for good, and only
    // scale_[0] is recomputed by StartStream.
    nodeId_.store(kDefaultNodeId);
    supportedBauds_.store(kAllBaudCodes);
    scale_[1].store(1.0);
}

CanOpenConnection::~CanOpenConnection() {
    // The worker runs this class's operations: it must end before they go.
    SensorConnection::StopWorker();
}

// The range of valid CANopen node IDs.
void CanOpenConnection::GetAddressRange(uint32_t& lowest, uint32_t& highest) {
    lowest = 1;
    highest = 127;
}

void CanOpenConnection::GetProtocolName(std::string& text) {
    text = Msg(IsSafetyVariant() ? 114 : 12);
}

// Item 0 is the first entry of the ReadObject table (object 2001h sub 0).
uint32_t CanOpenConnection::GetFirstIdentifyItem() { return 0; }

// An item missing from the table gives false, so ReadParameter sends nothing for it; item 1 is
// handled by ReadParameter before this lookup. Item 20 is read at 1301h sub 2, while item 19
// writes sub 1 and cannot be read.
bool CanOpenConnection::ReadObject(uint32_t item, SdoObject& object) {
    switch (item) {
        case 0: object = {0x2001, 0}; return true;
        case 4: object = {0x2005, 1}; return true;
        case 7: object = {0x2018, 1}; return true;
        case 12: object = {0x2007, 0}; return true;
        case 13: object = {0x2100, 0}; return true;
        case 15: object = {0x6200, 0}; return true;
        case 17: object = {0x1800, 2}; return true;
        case 18: object = {0x6020, 1}; return true;
        case 20: object = {0x1301, 2}; return true;
        default: return false;
    }
}

// Items 14, 16 and 19 can only be written, and items 0, 4, 7 and 18 only read; items 2, 3 and 24
// never reach this table.
bool CanOpenConnection::WriteObject(uint32_t item, SdoObject& object) {
    switch (item) {
        case 12: object = {0x2007, 0}; return true;
        case 13: object = {0x2100, 0}; return true;
        case 14: object = {0x2200, 0}; return true;
        case 15: object = {0x6200, 0}; return true;
        case 16: object = {0x1010, 1}; return true;
        case 17: object = {0x1800, 2}; return true;
        case 19: object = {0x1301, 1}; return true;
        case 20: object = {0x1301, 2}; return true;
        default: return false;
    }
}

// A send count other than 1 is passed back unchanged and nothing is awaited; on success the reply
// that matches `reply` overwrites `frame`.
int CanOpenConnection::SdoExchange(CanFrame& frame, const ReplyMatch& reply) {
    const int sent = adapter_.WriteFrame(frame, 1);
    if (sent != 1) return sent;
    return ReceiveReply(adapter_, frame, reply, kReplyTimeoutMs);
}

int CanOpenConnection::ReadParameter(uint32_t item) {
    if (item == 1) {
        // A failed request leaves no stale text behind for the caller to find.
        SetRevisionText("");
        CanFrame frame = frames::MakeRevisionRequest();
        // The request frame doubles as the reply buffer, so RevisionText reads the sensor's answer
        // from it.
        const int r = SdoExchange(frame, ReplyMatch::Frame(frames::kRevisionReplyId));
        if (r != 1) return r;
        SetRevisionText(frames::RevisionText(frame));
        return 1;
    }
    SdoObject object;
    if (!ReadObject(item, object)) return 0;  // not an item of this protocol: nothing sent
    CanFrame frame = frames::MakeSdo(SdoRequestId(), frames::kSdoUpload, object);
    // SdoResult judges the matched reply before its value is used.
    const int r = SdoResult(SdoExchange(frame, ReplyMatch::Sdo(SdoReplyId(), object)), frame);
    if (r != 1) return r;
    uint32_t value = 0;
    // A reply without a value is a failure, and the stored parameter keeps its old value.
    if (!frames::SdoReplyValue(frame, value)) return 0;
    SetParameter(item, value);
    return 1;
}

int CanOpenConnection::Unlock() {
    const int sent = adapter_.WriteFrame(frames::MakeUnlock(SdoRequestId(), unlockCode_), 0);
    if (sent != 1) return sent;
    // The reply goes to a frame of its own; only an answer from this node that echoes
    // kUnlockObject counts.
    CanFrame reply;
    return SdoResult(
        ReceiveReply(adapter_, reply, ReplyMatch::Sdo(SdoReplyId(), frames::kUnlockObject), kReplyTimeoutMs),
        reply);
}

// Sends the value already stored for the item, so the caller sets it in the base class first.
// Items 2, 3 and 24 are not plain SDO writes and bypass the table.
int CanOpenConnection::WriteParameter(uint32_t item) {
    if (item == 2) return ChangeBitRate();
    if (item == 3) return ChangeNodeId();
    if (item == 24) return Unlock();
    SdoObject object;
    if (!WriteObject(item, object)) return 0;  // not an item of this protocol: nothing sent
    // Items 12 to 14 need an unlock first; a failed unlock ends the write before the value goes
    // out.
    if (item == 12 || item == 13 || item == 14) {
        const int r = Unlock();
        if (r != 1) return r;
    }
    CanFrame frame =
        frames::MakeSdo(SdoRequestId(), frames::kSdoDownload4, object, GetParameter(item));
    return SdoResult(SdoExchange(frame, ReplyMatch::Sdo(SdoReplyId(), object)), frame);
}

// Every LSS request uses kLssRequestId, not an identifier derived from the node ID.
int CanOpenConnection::SendLss(std::initializer_list<uint8_t> bytes) {
    return adapter_.WriteFrame(frames::MakeFrame(frames::kLssRequestId, bytes), 1);
}

bool CanOpenConnection::IsStoreAnswer(const CanFrame& reply) {
    // The store answer: 17h and an error code, 0 when stored.
    return reply.identifier == frames::kLssReplyId && !reply.IsExtended() && !reply.IsRemote() &&
           reply.DataLength() >= 1 && reply.data[0] == frames::kLssStoreConfiguration &&
           (reply.DataLength() < 2 || reply.data[1] == 0);
}

// Example: parameter 3 = 0x17F gives node ID 7Fh. The sequence switches LSS to configuration, sets
// the ID, waits for one frame of any kind, asks for a store and then polls up to kLssStoreTries
// frames for the store answer.
int CanOpenConnection::ChangeNodeId() {
    const auto newId = static_cast<uint8_t>(GetParameter(3) & 0xFF);
    int r = SendLss({frames::kLssSwitchGlobal, 0x01});
    if (r != 1) return r;
    if (!Pause(kLssPauseMs)) return 0;
    r = SendLss({frames::kLssConfigureNodeId, newId});
    if (r != 1) return r;
    if (!Pause(kLssPauseMs)) return 0;
    // Any frame in time lets the sequence go on: the store step below is
    // what proves the sensor took the new node ID.
    CanFrame reply;
    r = adapter_.ReadFrame(reply, kReplyTimeoutMs, 1);
    if (r != 1) return r;
    if (!Pause(kLssPauseMs)) return 0;
    r = SendLss({frames::kLssStoreConfiguration});
    if (r != 1) return r;
    // A timed-out read keeps its own result and a frame that is not the store answer sets 0, so
    // after the last try the method reports whichever came last.
    for (int i = 0; i < kLssStoreTries; ++i) {
        if (!Pause(kLssPauseMs)) return 0;
        r = adapter_.ReadFrame(reply, kReplyTimeoutMs, 1);
        if (r != 1) continue;
        if (IsStoreAnswer(reply)) {
            // Only from here on do the SDO identifiers use the new node ID.
            SetNodeId(newId);
            return 1;
        }
        r = 0;
    }
    return r;
}

// Unlike ChangeNodeId, each pause here runs even when the send before it failed, and both replies
// must carry the LSS reply identifier.
int CanOpenConnection::ChangeBitRate() {
    const int index = frames::LssBitTimingIndex(GetParameter(2));
    if (index < 0) return 0;  // no bit-timing index (615 kbit/s): nothing is sent
    int r = SendLss({frames::kLssSwitchGlobal, 0x01});
    if (!Pause(kLssPauseMs)) return 0;
    if (r != 1) return r;
    r = SendLss({frames::kLssConfigureBitTiming, 0x00, static_cast<uint8_t>(index)});
    if (!Pause(kLssPauseMs)) return 0;
    if (r != 1) return r;
    CanFrame reply;
    r = ReceiveReply(adapter_, reply, ReplyMatch::Frame(frames::kLssReplyId), kReplyTimeoutMs);
    if (r != 1) return r;
    r = SendLss({frames::kLssStoreConfiguration});
    if (!Pause(kLssPauseMs)) return 0;
    if (r != 1) return r;
    // The reply buffer is reused; only this second answer is tested as a store answer.
    r = ReceiveReply(adapter_, reply, ReplyMatch::Frame(frames::kLssReplyId), kReplyTimeoutMs);
    if (r != 1) return r;
    // Any other LSS answer, or a store the sensor refused, stored nothing.
    return IsStoreAnswer(reply) ? 1 : 0;
}

// The resolution (item 4) must be read before the position scale and the data identifier are set,
// and both are set before the NMT start.
int CanOpenConnection::StartStream() {
    const bool safety = IsSafetyVariant() == 1;
    if (safety) {
        // Opens the safety sensor's SRDO; the sensor's answer does not matter.
        const SdoObject srdoOpen{0x13FE, 0};
        CanFrame frame = frames::MakeSdo(SdoRequestId(), frames::kSdoDownloadPlain, srdoOpen, 0xA5);
        SdoExchange(frame, ReplyMatch::Sdo(SdoReplyId(), srdoOpen));
    }
    ClearLiveValues();
    adapter_.ResetReceive();
    const int r = ReadParameter(4);
    if (r != 1) return r;
    // Zero lets the first data frame with a positive timestamp be accepted.
    lastSampleStamp_ = 0;
    scale_[0].store(frames::PositionScale(GetParameter(4), false));
    expectedDataId_ = frames::CanOpenDataId(GetNodeId(), safety);
    // The start result is returned only after the pause; a Pause that reports false gives 0
    // instead.
    const int sent = adapter_.WriteFrame(frames::MakeNmt(frames::kNmtStart, 0), 1);
    if (!Pause(kStartPauseMs)) return 0;
    adapter_.ResetReceive();
    return sent;
}

// Each call clears the receive side first, then waits up to kSampleTimeoutMs for a frame with the
// identifier StartStream set. A frame skipped as not newer still returns 1.
int CanOpenConnection::ReadSample() {
    int r = adapter_.ResetReceive();
    if (r != 1) return r;
    CanFrame frame;
    r = ReceiveReply(adapter_, frame, ReplyMatch::Frame(expectedDataId_), kSampleTimeoutMs);
    if (r != 1) return r;
    // A frame no newer than the last one accepted changes nothing.
    if (frame.timestamp <= lastSampleStamp_) return 1;
    frames::LiveUpdate update;
    if (!frames::DecodeData(frames::DataLayout::CanOpen, frame, scale_[0].load(),
                            scale_[1].load(), update))
        return 0;  // too short to carry a position and a velocity
    lastSampleStamp_ = frame.timestamp;
    // The accepted frame stands in the log a second time.
    adapter_.LogFrame(&frame, 0);
    // Live values change only here, after the frame passed the timestamp and length checks.
    frames::ApplyUpdate(update, liveValues_);
    return 1;
}

int CanOpenConnection::StopStream() {
    // Pre-operational ends the data frames that the NMT start in StartStream enabled.
    const int sent = adapter_.WriteFrame(frames::MakeNmt(frames::kNmtPreOperational, 0), 1);
    if (sent != 1) return sent;
    if (!Pause(kStopPauseMs)) return 0;
    adapter_.ResetReceive();
    return 1;
}

int CanOpenConnection::DownloadFirmware() {
    FirmwareTransfer::Steps steps;
    steps.readRevision = [this] { return ReadParameter(1); };
    // Both results are dropped; WriteParameter(14) runs its own Unlock before writing, so the
    // sensor gets two unlock exchanges.
    steps.enterBootLoader = [this] {
        Unlock();
        WriteParameter(14);
    };
    steps.pause = [this](uint32_t ms) { return Pause(ms); };
    steps.setProgress = [this](uint32_t bytes) { SetProgress(bytes); };
    // The restart pause follows a failed transfer as well.
    steps.restartPause = FirmwareTransfer::RestartPause::AfterAnyAttempt;
    FirmwareTransfer transfer(adapter_, Messages());
    return transfer.Run(GetFirmwarePath(), GetNodeId(), steps);
}

}  // namespace trelvin
