/*
 * Pause yields the processor during the first kSpinPhase after construction, then sleeps in
 * doubling steps capped at kLongestPause and clipped to the time left.
 */
#include "can/PollBackoff.h"

#include <sched.h>

#include <algorithm>

#include "common/CancelSignal.h"

namespace trelvin {

bool PollBackoff::Pause(Clock::time_point deadline, const CancelSignal& abort) {
    if (abort.Raised()) return false;
    const Clock::time_point now = Clock::now();
    // At or past the deadline it returns true without pausing; ending the wait is left to the
    // caller.
    if (now >= deadline) return true;
    if (now - start_ < kSpinPhase) {
        ::sched_yield();
        return !abort.Raised();
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
    const auto pause = std::min(pause_, left);
    // Pauses run 20, 40, 80, 160, 320, 640, then 1000 µs each.
    pause_ = std::min(pause_ * 2, kLongestPause);
    return !abort.WaitFor(pause);
}

}  // namespace trelvin
