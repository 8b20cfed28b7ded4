#include "sensor/ReplyWait.h"

#include <chrono>

namespace trelvin {

int ReceiveReply(CanAdapter& adapter, CanFrame& frame, uint32_t identifier, bool extended,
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
        if (frame.identifier == identifier && frame.IsExtended() == extended) return 1;
        if (remaining == 0) return 0;
    }
}

}  // namespace trelvin
