/*
 * Recognises the frame that answers a request and reads from the adapter until it arrives. Matches
 * compares identifier, frame format and, for SDO replies, the echoed object. ReceiveReply bounds
 * the whole wait by one steady-clock deadline and recomputes the time left before each read.
 * ReceiveReplyAmong instead bounds the number of frames, each with its own timeout. Both check the
 * adapter's wait-abort signal before every read.
 */
#include "sensor/ReplyWait.h"

#include <chrono>

namespace trelvin {

bool ReplyMatch::Matches(const CanFrame& frame) const {
    if (frame.identifier != identifier || frame.IsExtended() != extended || frame.IsRemote())
        return false;
    if (!checkObject) return true;
    // The index is echoed little-endian: for index 1F50h, sub 01h the reply needs data[1] = 50h,
    // data[2] = 1Fh, data[3] = 01h. A frame shorter than 4 bytes never matches.
    return frame.DataLength() >= 4 && frame.data[1] == (object.index & 0xFF) &&
           frame.data[2] == (object.index >> 8) && frame.data[3] == object.sub;
}

int ReceiveReply(CanAdapter& adapter, CanFrame& frame, const ReplyMatch& match,
                 uint32_t timeoutMs) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (adapter.WaitAbort().Raised()) return 0;
        const auto left = deadline - steady_clock::now();
        uint32_t remaining = 0;
        if (left > steady_clock::duration::zero()) {
            // Round up so that a wait never ends before its time.
            remaining = static_cast<uint32_t>(
                std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        if (adapter.ReadFrame(frame, remaining, 1) != 1) return 0;
        if (match.Matches(frame)) return 1;
        // Once the deadline has passed, the read above was made with a timeout of 0. A
        // non-matching frame from that read ends the wait.
        if (remaining == 0) return 0;
    }
}

int ReceiveReplyAmong(CanAdapter& adapter, CanFrame& frame, const ReplyMatch& match,
                      uint32_t timeoutMs, uint32_t maximum) {
    // A maximum of 0 returns 0 without reading anything.
    for (uint32_t i = 0; i < maximum; ++i) {
        if (adapter.WaitAbort().Raised()) return 0;
        if (adapter.ReadFrame(frame, timeoutMs, 1) != 1) return 0;
        if (match.Matches(frame)) return 1;
    }
    return 0;
}

}  // namespace trelvin
