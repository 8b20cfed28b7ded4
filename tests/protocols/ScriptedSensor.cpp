/*
 * Plays the sensor side of a ScriptedAdapter. The constructor hooks OnWrite into the adapter's
 * write callback, and the destructor clears it before the object goes away. Each written frame is
 * matched in turn against the revision request, the LSS request and the SDO request of the
 * configured node. Replies go through Reply, which queues the noise frames first and cuts the
 * reply to replyLength. Segmented downloads collect bytes into image while the toggle bit is
 * checked; other SDO requests read or write the objects map.
 */
#include "tests/protocols/ScriptedSensor.h"

#include "sensor/ProtocolFrames.h"

namespace trelvin::test {

using namespace trelvin::frames;

ScriptedSensor::ScriptedSensor(ScriptedAdapter& adapter, uint32_t sdoNode)
    : adapter_(adapter), node_(sdoNode) {
    adapter_.SetOnWrite([this](const CanFrame& f, ScriptedAdapter& a) { OnWrite(f, a); });
}

ScriptedSensor::~ScriptedSensor() { adapter_.SetOnWrite(nullptr); }

void ScriptedSensor::Reply(ScriptedAdapter& adapter, CanFrame reply) {
    for (const CanFrame& f : noise) adapter.QueueFrame(f);
    // This only ever shortens a reply: with replyLength 5 an eight-byte reply keeps five bytes,
    // while a larger setting changes nothing.
    reply.length = std::min<uint8_t>(reply.length, replyLength);
    adapter.QueueFrame(reply);
}

void ScriptedSensor::OnWrite(const CanFrame& f, ScriptedAdapter& adapter) {
    if (silent) return;
    const uint32_t reply = kSdoReplyBase + node_;
    if (f.identifier == kRevisionRequestId) {
        CanFrame r = MakeFrame(kRevisionReplyId, {0x00, 0xFE});
        // The revision bytes follow 00 FE and stop at eight bytes in total, so at most six are
        // sent.
        for (uint8_t b : revision)
            if (r.length < 8) r.data[r.length++] = b;
        Reply(adapter, r);
        return;
    }
    if (f.identifier == kLssRequestId) {
        // Configure-node-id and bit-timing requests are acknowledged with a zero error byte, and
        // store requests with lssStoreError; any other LSS command gets no reply.
        if (f.data[0] == kLssConfigureNodeId || f.data[0] == kLssConfigureBitTiming)
            Reply(adapter, MakeFrame(kLssReplyId, {f.data[0], 0, 0, 0, 0, 0, 0, 0}));
        if (f.data[0] == kLssStoreConfiguration)
            Reply(adapter, MakeFrame(kLssReplyId, {f.data[0], lssStoreError, 0, 0, 0, 0, 0, 0}));
        return;
    }
    // A request for another node, or one shorter than eight bytes, gets no answer at all, just
    // like a missing reply.
    if (f.identifier != kSdoRequestBase + node_ || f.length != 8) return;
    // The index comes low byte first: data bytes 01 20 00 give object 2001h sub 0.
    const Object object{static_cast<uint16_t>(f.data[1] | f.data[2] << 8), f.data[3]};
    auto abort = [&] {
        Reply(adapter, MakeSdo(reply, kSdoAbort, {object.first, object.second}, 0x06020000));
    };
    const uint8_t command = f.data[0];
    if (command == kSdoInitiateSegmented) {
        // The announced size comes from bytes 4 to 7. Image, segment count and toggle are reset,
        // so a second download starts fresh.
        announcedSize = U32At(f, 4);
        image.clear();
        segments = 0;
        toggle_ = 0;
        Reply(adapter, MakeSdo(reply, 0x60, {object.first, object.second}));
        return;
    }
    // Bit 4 is the toggle, bit 0 marks the last segment, and bits 1 to 3 count empty bytes. For
    // example, command 0Bh is the last segment with 5 empty bytes, so only data bytes 1 and 2 are
    // kept.
    if ((command & 0xE0) == 0x00) {  // a download segment
        // Once answerSegments segments have been taken, later ones are dropped without a reply and
        // are not stored.
        if (answerSegments >= 0 && segments >= answerSegments) return;
        // The first segment must carry toggle 0 and each later one the opposite bit, so a repeated
        // segment is aborted.
        if (abortSegments || ((command >> 4) & 1) != toggle_) {
            abort();
            return;
        }
        const int empty = command & 0x01 ? (command >> 1) & 0x07 : 0;
        for (int i = 1; i <= 7 - empty; ++i) image.push_back(f.data[i]);
        ++segments;
        // The 20h acknowledgement carries the segment's own toggle in bit 4, and the toggle then
        // flips for the next segment.
        Reply(adapter, MakeFrame(reply, {static_cast<uint8_t>(0x20 | toggle_ << 4), 0, 0, 0, 0,
                                         0, 0, 0}));
        toggle_ ^= 1;
        return;
    }
    // The unlock object is never stored in objects; it is accepted only when bytes 4 to 6 match
    // `code`.
    if (object == Object{0x2000, 0} && command == kSdoDownloadPlain) {
        const bool ok = f.data[4] == code.bytes[0] && f.data[5] == code.bytes[1] &&
                        f.data[6] == code.bytes[2];
        if (ok)
            Reply(adapter, MakeSdo(reply, 0x60, {object.first, object.second}));
        else
            abort();
        return;
    }
    auto it = objects.find(object);
    // An object missing from the dictionary, or listed in `aborted`, draws the same abort frame as
    // a wrong unlock or a bad segment.
    if (it == objects.end() || aborted.count(object)) {
        abort();
        return;
    }
    if (command == kSdoUpload) {
        Reply(adapter, MakeSdo(reply, 0x43, {object.first, object.second}, it->second));
    } else {
        it->second = U32At(f, 4);
        Reply(adapter, MakeSdo(reply, 0x60, {object.first, object.second}));
    }
}

std::vector<std::string> LogLines(const CanAdapter& adapter) { return adapter.GetLog().Snapshot(); }

std::string TxLine(const CanFrame& frame) { return CanAdapter::FormatFrameLine(&frame, 1); }

std::string RxLine(const CanFrame& frame) { return CanAdapter::FormatFrameLine(&frame, 0); }

}  // namespace trelvin::test
