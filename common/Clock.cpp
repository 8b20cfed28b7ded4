/*
 * Provides two clocks behind one interface: SteadyClock reads and sleeps on real steady time,
 * while VirtualClock keeps time in a mutex-guarded counter that each sleep only advances.
 */
#include "common/Clock.h"

#include <chrono>
#include <thread>

#include "common/CancelSignal.h"

namespace trelvin {

uint32_t SteadyClock::TickMs() {
    using namespace std::chrono;
    // Truncation to 32 bits makes the tick wrap after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool SteadyClock::Sleep(uint32_t ms, const CancelSignal* cancel) {
    if (cancel) return !cancel->WaitFor(std::chrono::milliseconds(ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

uint32_t VirtualClock::TickMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

bool VirtualClock::Sleep(uint32_t ms, const CancelSignal* cancel) {
    // A raised signal is seen only before the sleep, since virtual time passes at once.
    if (cancel && cancel->Raised()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
    slept_ += ms;
    return true;
}

void VirtualClock::Advance(uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
}

uint64_t VirtualClock::SleptMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return slept_;
}

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace trelvin
