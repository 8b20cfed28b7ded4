#pragma once

#include <cstdint>

#include "can/CanAdapter.h"
#include "can/CanFrame.h"

namespace trelvin {

// Waits for the frame a request is answered with. Reads frames (log flag 1,
// so every frame seen stays in the communications log) until one with
// `identifier` in the given format (standard or extended) arrives: 1 with
// that frame in `frame`. Frames with other identifiers are passed over; the
// wait as a whole ends after `timeoutMs` of real time (0), when a read fails
// (0), or at once when the adapter's wait-abort signal is raised (0). A bus
// flooded with foreign frames therefore cannot stretch the wait.
int ReceiveReply(CanAdapter& adapter, CanFrame& frame, uint32_t identifier, bool extended,
                 uint32_t timeoutMs);

}  // namespace trelvin
