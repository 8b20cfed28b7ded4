#pragma once

#include <cstdint>
#include <mutex>

namespace trelvin {

class CancelSignal;

// The one source of time for protocol waits. The program uses the steady
// clock; tests use VirtualClock, where a sleep advances time at once.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual uint32_t TickMs() = 0;

    // Sleeps `ms` milliseconds. Returns false when `cancel` was raised before
    // the time had passed (the sleep then ends early), true otherwise.
    virtual bool Sleep(uint32_t ms, const CancelSignal* cancel = nullptr) = 0;
};

class SteadyClock final : public Clock {
public:
    uint32_t TickMs() override;
    bool Sleep(uint32_t ms, const CancelSignal* cancel = nullptr) override;
};

// Virtual time: Sleep adds to the current time and returns at once.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint32_t startMs = 0) : now_(startMs) {}
    uint32_t TickMs() override;
    bool Sleep(uint32_t ms, const CancelSignal* cancel = nullptr) override;
    void Advance(uint32_t ms);
    // Sum of all sleeps so far.
    uint64_t SleptMs();

private:
    std::mutex mutex_;
    uint32_t now_;
    uint64_t slept_ = 0;
};

// The process-wide steady clock.
Clock& SystemClock();

}  // namespace trelvin
