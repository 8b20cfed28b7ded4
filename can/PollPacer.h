#pragma once

#include <chrono>
#include <cstdint>

namespace trelvin {

class CancelSignal;

// Paces a wait that can only poll (a vendor read call that never blocks).
// A reply usually follows a request within a few tens of microseconds, so
// the first tries come close together (yielding the processor between
// them); after that the pauses grow toward a millisecond, so a long wait on
// a silent bus costs next to no processor time. The wait ends at the
// timeout or as soon as the abort signal is raised.
//
//   if (!TryOnce()) { PollPacer pacer(timeoutMs, abort); while (pacer.Pause()) if (TryOnce()) break; }
class PollPacer {
public:
    PollPacer(uint32_t timeoutMs, const CancelSignal& abort);

    // Pauses before the next try. False when the timeout has passed or the
    // abort signal is raised: stop polling. After the last pause before the
    // deadline one more try is always allowed.
    bool Pause();

    // Tuning (also used by the benchmarks): close tries for this long, then
    // sleeps that start at kFirstSleep and grow by half up to kLongestSleep.
    static constexpr std::chrono::microseconds kCloseTries{150};
    static constexpr std::chrono::microseconds kFirstSleep{20};
    static constexpr std::chrono::microseconds kLongestSleep{1000};

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    SteadyTime start_;
    SteadyTime deadline_;
    std::chrono::microseconds sleep_ = kFirstSleep;
    const CancelSignal& abort_;
};

}  // namespace trelvin
