/*
 * Implements parameter access, streaming and the firmware hand-off for the Y63 J1939 connection.
 * ReadParameter and WriteItem map an item to an SDO object through ReadObject or WriteObject. On
 * each attempt they send ConfigUnlock, rebuild the object (the address selector can change between
 * attempts), send the request and wait through WaitConfigReply. The worker silences the stream
 * when it starts, through StopStream, and StopWorker turns the stream back on through StartStream
 * once the worker has ended. DownloadFirmware binds this connection's revision read, boot-loader
 * entry, pause and progress into FirmwareTransfer::Steps.
 */
#include "sensor/J1939Connection.h"

#include "common/MessageCatalogue.h"
#include "sensor/FirmwareTransfer.h"
#include "sensor/ReplyWait.h"

namespace trelvin {

using frames::SdoObject;

namespace {

// The OR only touches the low byte: selector 20h gives 2220h and 00h gives 2200h.
uint16_t AddressObject(uint8_t selector) { return static_cast<uint16_t>(0x2200 | selector); }

}  // namespace

J1939Connection::J1939Connection(CanAdapter& adapter, Clock& clock,
                                 const ConnectionSettings& settings)
    : SensorConnection(adapter, clock), settings_(settings) {
    // Replaces the base defaults: node ABh, baud code 16 alone, a velocity scale of 0, two status
    // labels, and object 2220h for the address item until a sensor aborts it.
    nodeId_.store(kDefaultNodeId);
    supportedBauds_.store(16);  // 250 kbit/s only
    identifyDetails_.store(1);
    scale_[1].store(0.0);  // no velocity
    statusLabels_[0] = "DEG";
    statusLabels_[1] = "FPU";
    addressSelector_ = 0x20;
    dataCycleTimeout_ = settings.dataCycleTimeout;
}

// The qualified call ends the worker without the StartStream that this class's StopWorker adds, so
// destruction sends nothing to the sensor.
J1939Connection::~J1939Connection() { SensorConnection::StopWorker(); }

void J1939Connection::OnWorkerStart() { StopStream(); }

void J1939Connection::StopWorker() {
    // With no worker running nothing is sent, so a second call does not restart the stream again.
    if (!IsWorkerRunning()) return;
    SensorConnection::StopWorker();
    StartStream();
}

// Any J1939 source address can be searched, 0 through 255.
void J1939Connection::GetAddressRange(uint32_t& lowest, uint32_t& highest) {
    lowest = 0;
    highest = 255;
}

void J1939Connection::GetProtocolName(std::string& text) { text = Msg(88); }

uint32_t J1939Connection::GetFirstIdentifyItem() { return 3; }

// A false result makes ReadParameter return 0 with nothing sent. Item 1 is not in this table
// because it uses its own request.
bool J1939Connection::ReadObject(uint32_t item, uint8_t selector, SdoObject& object) {
    switch (item) {
        case 0: object = {0x2001, 0}; return true;
        case 3: object = {AddressObject(selector), 0}; return true;
        case 4: object = {0x2005, 1}; return true;
        case 7: object = {0x2018, 1}; return true;
        case 9: object = {0x2018, 3}; return true;
        case 10: object = {0x2018, 4}; return true;
        case 11: object = {0x2018, 5}; return true;
        case 12: object = {0x2007, 0}; return true;
        case 13: object = {0x2100, 0}; return true;
        case 15: object = {0x6200, 0}; return true;
        case 21: object = {0x3001, 1}; return true;
        case 22: object = {0x2009, 0}; return true;
        case 23: object = {0x2004, 0}; return true;
        default: return false;
    }
}

// Items 6 and 15 both write 6200h, and item 14 always writes 2200h whatever the selector.
bool J1939Connection::WriteObject(uint32_t item, uint8_t selector, SdoObject& object) {
    switch (item) {
        case 3: object = {AddressObject(selector), 0}; return true;
        case 6: object = {0x6200, 0}; return true;
        case 12: object = {0x2007, 0}; return true;
        case 13: object = {0x2100, 0}; return true;
        case 14: object = {0x2200, 0}; return true;
        case 15: object = {0x6200, 0}; return true;
        case 21: object = {0x3001, 1}; return true;
        case 24: object = {0x2017, 0}; return true;
        default: return false;
    }
}

// The reply overwrites `frame`, which held the request; callers then check that frame for an abort
// or a value.
int J1939Connection::WaitConfigReply(CanFrame& frame, const ReplyMatch& reply) {
    if (protocolWord_ & kPickRepliesById)
        return ReceiveReplyAmong(adapter_, frame, reply, kConfigTimeoutMs, kConfigMaxFrames);
    return ReceiveReply(adapter_, frame, reply, kConfigTimeoutMs);
}

int J1939Connection::ConfigUnlock(CanFrame& frame) {
    frame = frames::MakeUnlock(frames::kJ1939ConfigRequestId, settings_.unlockCode);
    const int sent = adapter_.WriteFrame(frame, 0);
    // A failed send returns the adapter's result without waiting for a reply.
    if (sent != 1) return sent;
    return SdoResult(
        WaitConfigReply(frame, ReplyMatch::Sdo(frames::kJ1939ConfigReplyId, frames::kUnlockObject)), frame);
}

int J1939Connection::ReadParameter(uint32_t item) {
    if (item == kTransmissionTypeItem) {
        // These sensors always send on their own: event-driven, nothing to ask.
        SetParameter(item, kEventDrivenTransmission);
        return 1;
    }
    SdoObject object;
    // Item 1, the firmware revision, bypasses the object table and is answered on
    // kRevisionReplyId.
    if (item != 1 && !ReadObject(item, addressSelector_, object))
        return 0;  // not an item of this protocol: nothing sent
    // A failed request leaves no stale text behind for the caller to find.
    if (item == 1) SetRevisionText("");
    // Kept across attempts, so a run in which both attempts fail returns the code of the last step
    // that failed.
    int result = 0;
    // Any failing step moves on to the next attempt; with kAttempts at 2, at most two
    // unlock-and-request rounds go out.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        CanFrame frame;
        ReplyMatch reply = ReplyMatch::Frame(frames::kRevisionReplyId);
        if (item == 1) {
            frame = frames::MakeRevisionRequest();
        } else {
            result = ConfigUnlock(frame);
            if (result != 1) continue;
            ReadObject(item, addressSelector_, object);  // the selector may have moved
            frame = frames::MakeSdo(frames::kJ1939ConfigRequestId, frames::kSdoUpload, object);
            reply = ReplyMatch::Sdo(frames::kJ1939ConfigReplyId, object);
        }
        result = adapter_.WriteFrame(frame, 1);
        if (result != 1) continue;
        result = WaitConfigReply(frame, reply);
        if (result != 1) continue;
        if (item == 1) {
            SetRevisionText(frames::RevisionText(frame));
            return 1;
        }
        // An abort fails the attempt. For item 3 the switch to 00h lasts for the connection, so
        // the second attempt and every later access use 2200h.
        if (frames::IsSdoAbort(frame)) {
            result = 0;
            if (item == 3) {
                // This sensor keeps its address in 2200h: use it from now on.
                addressSelector_ = 0x00;
                adapter_.ResetReceive();
            }
            continue;
        }
        uint32_t value = 0;
        // A reply shorter than 8 bytes carries no value and fails the attempt.
        if (!frames::SdoReplyValue(frame, value)) {
            result = 0;
            continue;
        }
        // The value is stored even when item 3 does not match: with node ABh, a reply of ACh is
        // kept and 0 is returned.
        SetParameter(item, value);
        // The probe of a search: only the sensor at our address counts.
        if (item == 3) return value == GetNodeId() ? 1 : 0;
        return 1;
    }
    return result;
}

// Addresses the connection's own node ID.
int J1939Connection::WriteParameter(uint32_t item) { return WriteItem(item, GetNodeId()); }

int J1939Connection::WriteItem(uint32_t item, uint32_t node) {
    if (item == 2) return 1;  // the bit rate is fixed: accepted, nothing sent
    // These sensors keep a written value without a separate store command.
    if (item == kStoreItem) return 1;
    SdoObject object;
    if (!WriteObject(item, addressSelector_, object)) return 0;
    // The value is the stored parameter, so callers set it first, as StartStream and StopStream do
    // for item 6.
    const uint32_t value = GetParameter(item);
    int result = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        CanFrame frame;
        result = ConfigUnlock(frame);
        if (result != 1) continue;
        WriteObject(item, addressSelector_, object);  // the selector may have moved
        // The boot-loader entry goes to the node's own SDO server at kSdoRequestBase + node with
        // kSdoDownload4; every other item goes to the configuration server.
        if (item == 14) {
            frame = frames::MakeSdo(frames::kSdoRequestBase + node, frames::kSdoDownload4, object,
                                    value);
        } else {
            frame = frames::MakeSdo(frames::kJ1939ConfigRequestId, frames::kSdoDownloadPlain,
                                    object, value);
        }
        result = adapter_.WriteFrame(frame, 1);
        // A failed send ends the write at once, except for item 3, which gets its second attempt.
        if (result != 1) {
            if (item == 3) continue;
            return result;
        }
        if (item == 6) {
            // The cycle time is not confirmed: drop whatever came meanwhile.
            if (!Pause(kCycleWritePauseMs)) return 0;
            return adapter_.ResetReceive();
        }
        // The boot-loader entry waits once on kSdoReplyBase + node, without the by-identifier
        // scan, and is never retried.
        if (item == 14) {
            CanFrame reply;
            const auto match = ReplyMatch::Sdo(frames::kSdoReplyBase + node, object);
            return SdoResult(ReceiveReply(adapter_, reply, match, kConfigTimeoutMs), reply);
        }
        result = WaitConfigReply(frame, ReplyMatch::Sdo(frames::kJ1939ConfigReplyId, object));
        // For item 3, an abort switches to 2200h and retries. Only a confirmed write moves the
        // connection's node ID to the new address.
        if (item == 3) {
            if (result != 1) return result;
            if (frames::IsSdoAbort(frame)) {
                addressSelector_ = 0x00;
                adapter_.ResetReceive();
                result = 0;
                continue;
            }
            SetNodeId(value);
            return 1;
        }
        // Every other item returns after its first reply, whatever the verdict.
        return SdoResult(result, frame);
    }
    return result;
}

int J1939Connection::StartStream() {
    // The data identifier is set first, so ReadSample matches the node in effect now.
    expectedDataId_ = frames::Y63DataId(GetNodeId());
    ClearLiveValues();
    SetParameter(6, kStreamCycleMs);
    int r = WriteParameter(6);
    if (r != 1) return r;
    r = ReadParameter(4);
    if (r != 1) return r;
    // Here false means a resolution of 5000 gives 0.005 and any other value, 10000 included, gives
    // 0.1.
    scale_[0].store(frames::PositionScale(GetParameter(4), false));
    return 1;
}

int J1939Connection::StopStream() {
    // A cycle time of 0 stops the broadcast.
    SetParameter(6, 0);
    return WriteParameter(6);
}

int J1939Connection::ReadSample() {
    // Queued frames are dropped, so the sample is one that arrives after this call.
    adapter_.ResetReceive();
    CanFrame frame;
    const int r = ReceiveReply(adapter_, frame, ReplyMatch::Frame(expectedDataId_, true), kSampleTimeoutMs);
    if (r != 1) return r;
    frames::LiveUpdate update;
    if (!frames::DecodeData(Layout(), frame, scale_[0].load(), scale_[1].load(), update))
        return 0;  // too short for this variant's data
    frames::ApplyUpdate(update, liveValues_);
    return 1;
}

int J1939Connection::DownloadFirmware() {
    // The firmware node is captured by value, so the boot-loader entry goes to that node rather
    // than to GetNodeId. AfterSuccess pauses for the restart only once the reset was sent.
    const uint32_t node = GetFirmwareNode();
    FirmwareTransfer::Steps steps;
    steps.readRevision = [this] { return ReadParameter(1); };
    steps.enterBootLoader = [this, node] { WriteItem(14, node); };
    steps.pause = [this](uint32_t ms) { return Pause(ms); };
    steps.setProgress = [this](uint32_t bytes) { SetProgress(bytes); };
    steps.restartPause = FirmwareTransfer::RestartPause::AfterSuccess;
    FirmwareTransfer transfer(adapter_, Messages());
    return transfer.Run(GetFirmwarePath(), node, steps);
}

}  // namespace trelvin
