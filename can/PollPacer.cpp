/*
 * Pause yields during the first kCloseTries after construction, then sleeps for sleep_ or the time
 * left, whichever is shorter; the deadline or a raised abort ends it.
 */
#include "can/PollPacer.h"

#include <sched.h>

#include <algorithm>

#include "common/CancelSignal.h"

namespace trelvin {

PollPacer::PollPacer(uint32_t timeoutMs, const CancelSignal& abort)
    : start_(std::chrono::steady_clock::now()),
      deadline_(start_ + std::chrono::milliseconds(timeoutMs)),
      abort_(abort) {}

bool PollPacer::Pause() {
    if (abort_.Raised()) return false;
    const SteadyTime now = std::chrono::steady_clock::now();
    if (now >= deadline_) return false;
    if (now - start_ < kCloseTries) {
        ::sched_yield();
        return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - now);
    const auto pause = std::min(sleep_, left);
    // Growth by half in whole microseconds: 20, 30, 45, 67, 100, 150, 225, 337, 505, 757, then
    // 1000.
    sleep_ = std::min(sleep_ + sleep_ / 2, kLongestSleep);
    return !abort_.WaitFor(pause);
}

}  // namespace trelvin
