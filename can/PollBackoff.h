#pragma once

#include <chrono>

namespace trelvin {

class CancelSignal;

// Paces a loop that polls a driver library for a frame when the library has
// no call that blocks. The first tries of a wait follow each other at once
// (giving the processor away between them), so a reply that comes within a
// few hundred microseconds is seen without delay; after that the pauses
// grow toward about a millisecond, so a long wait on a silent bus costs
// only a small part of one core. One object serves one wait.
class PollBackoff {
public:
    using Clock = std::chrono::steady_clock;

    PollBackoff() : start_(Clock::now()) {}

    // Pauses before the next try, never past `deadline`. Returns false when
    // `abort` is raised (before or during the pause): the wait should end.
    bool Pause(Clock::time_point deadline, const CancelSignal& abort);

    // Spinning phase and pause limits.
    static constexpr std::chrono::microseconds kSpinPhase{200};
    static constexpr std::chrono::microseconds kFirstPause{20};
    static constexpr std::chrono::microseconds kLongestPause{1000};

private:
    Clock::time_point start_;
    std::chrono::microseconds pause_ = kFirstPause;
};

}  // namespace trelvin
