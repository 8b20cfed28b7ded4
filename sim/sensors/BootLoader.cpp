/*
 * Carries one segmented SDO download at a time. Initiate opens a transfer, entering the boot
 * loader itself when entry is not required. Segment appends each segment's bytes to pending_ and
 * checks the toggle bit and the announced size. Complete copies pending_ into image_. open_ marks
 * a transfer in progress, and any refusal clears it, so the client must initiate again.
 */
#include "sim/sensors/BootLoader.h"

#include <cstring>

#include "sim/sensors/SdoCodes.h"
#include "sim/sensors/SimFrames.h"

namespace trelvin::sim {

uint32_t BootLoader::Initiate(const uint8_t request[8], uint8_t reply[8]) {
    // A transfer in progress is dropped even when this initiate is then refused.
    open_ = false;
    if (!active_) {
        if (entryRequired_) return sdo::kDeviceState;
        active_ = true;
    }
    const uint8_t command = request[0];
    if (command & 0x02) return sdo::kUnsupportedAccess;  // expedited: an image never fits
    // -1 means no size was announced, and segments are then checked only for their toggle bit.
    announced_ = (command & 0x01) ? static_cast<int64_t>(GetU32(request + 4)) : -1;
    pending_.clear();
    toggle_ = 0;
    std::memset(reply, 0, 8);
    reply[0] = sdo::kDownloadReply;
    // The confirmation echoes the request's bytes 1-3.
    std::memcpy(reply + 1, request + 1, 3);
    if (announced_ == 0) {
        Complete();
    } else {
        open_ = true;
    }
    return 0;
}

uint32_t BootLoader::Segment(const uint8_t request[8], uint8_t reply[8]) {
    if (!open_) return sdo::kCommandInvalid;
    ++segments_;
    const uint8_t command = request[0];
    const uint8_t toggle = (command >> 4) & 1;
    if (toggle != toggle_) {
        open_ = false;
        return sdo::kToggleNotAlternated;
    }
    const bool last = (command & 0x01) != 0;
    // Bits 1-3 give the unused bytes; for example command 0Bh is the last segment with 7 - 5 = 2
    // bytes.
    const int count = 7 - ((command >> 1) & 0x07);
    pending_.insert(pending_.end(), request + 1, request + 1 + count);
    // The size is checked after appending, so BytesReceived also counts the bytes that overflowed.
    if (announced_ >= 0 && static_cast<int64_t>(pending_.size()) > announced_) {
        open_ = false;
        return sdo::kLengthTooHigh;
    }
    if (last && announced_ >= 0 && static_cast<int64_t>(pending_.size()) < announced_) {
        open_ = false;
        return sdo::kLengthTooLow;
    }
    std::memset(reply, 0, 8);
    reply[0] = static_cast<uint8_t>(sdo::kSegmentReply | toggle << 4);
    // The expected toggle flips only for an accepted segment.
    toggle_ ^= 1;
    if (last) Complete();
    return 0;
}

void BootLoader::Abort() { open_ = false; }

void BootLoader::Restart() {
    open_ = false;
    active_ = false;
}

void BootLoader::Complete() {
    open_ = false;
    image_ = pending_;
    ++completed_;
}

}  // namespace trelvin::sim
