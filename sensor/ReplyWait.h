#pragma once

#include <cstdint>

#include "can/CanAdapter.h"
#include "can/CanFrame.h"
#include "sensor/ProtocolFrames.h"

namespace trelvin {

// Which frame answers a request: its identifier and format and, for SDO
// replies, the object (bytes 1-3 echo the request's index and sub-index).
// A reply that does not echo the object is a late answer to an earlier
// request and is passed over like a foreign frame.
struct ReplyMatch {
    uint32_t identifier = 0;
    bool extended = false;
    bool checkObject = false;
    frames::SdoObject object;

    static ReplyMatch Frame(uint32_t identifier, bool extended = false) {
        return {identifier, extended, false, {}};
    }
    static ReplyMatch Sdo(uint32_t identifier, frames::SdoObject object) {
        return {identifier, false, true, object};
    }
    bool Matches(const CanFrame& frame) const;
};

// Waits for the frame a request is answered with. Reads frames (log flag 1,
// so every frame seen stays in the communications log) until one matches:
// 1 with that frame in `frame`. Other frames are passed over; the wait as a
// whole ends after `timeoutMs` of real time (0), when a read fails (0), or
// at once when the adapter's wait-abort signal is raised (0). A bus flooded
// with foreign frames therefore cannot stretch the wait.
int ReceiveReply(CanAdapter& adapter, CanFrame& frame, const ReplyMatch& match,
                 uint32_t timeoutMs);

// The same with the timeout applied to each frame: up to `maximum` frames
// of up to `timeoutMs` each. Ends with 0 at the first read that fails, after
// `maximum` other frames, or when the wait-abort signal is raised.
int ReceiveReplyAmong(CanAdapter& adapter, CanFrame& frame, const ReplyMatch& match,
                      uint32_t timeoutMs, uint32_t maximum);

// The result of an SDO exchange: the wait's result, or 0 when the sensor
// answered with an abort.
inline int SdoResult(int waitResult, const CanFrame& reply) {
    if (waitResult != 1) return waitResult;
    return frames::IsSdoAbort(reply) ? 0 : 1;
}

}  // namespace trelvin
