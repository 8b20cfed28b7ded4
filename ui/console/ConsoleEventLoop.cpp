#include "ui/console/ConsoleEventLoop.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace trelvin::ui::console {

namespace {

// Milliseconds from `now` to `due` on a wrapping 32-bit tick count; 0 when
// `due` has passed.
uint32_t Until(uint32_t now, uint32_t due) {
    const auto diff = static_cast<int32_t>(due - now);
    return diff > 0 ? static_cast<uint32_t>(diff) : 0;
}

// The longest single idle wait: a quit raised without a post is seen
// within this time even when no timer runs.
constexpr uint32_t kIdleSliceMs = 200;

}  // namespace

ConsoleEventLoop::ConsoleEventLoop(Clock& clock) : clock_(clock) {}

ConsoleEventLoop::~ConsoleEventLoop() = default;

void ConsoleEventLoop::StartTimer(int id, int periodMs) {
    Timer& timer = timers_[id];
    timer.periodMs = static_cast<uint32_t>(std::max(periodMs, 1));
    timer.dueMs = clock_.TickMs() + timer.periodMs;
}

void ConsoleEventLoop::StopTimer(int id) { timers_.erase(id); }

void ConsoleEventLoop::Post(std::function<void()> event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(event));
    }
    wake_.Raise();
    posted_.notify_all();
}

void ConsoleEventLoop::Quit() {
    quit_.Raise();
    wake_.Raise();
    posted_.notify_all();
}

bool ConsoleEventLoop::UntilNextTick(uint32_t now, uint32_t& ms) const {
    if (timers_.empty()) return false;
    ms = UINT32_MAX;
    for (const auto& [id, timer] : timers_) ms = std::min(ms, Until(now, timer.dueMs));
    return true;
}

bool ConsoleEventLoop::RunOne() {
    std::function<void()> event;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_.empty()) {
            event = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    if (event) {
        event();
        return true;
    }
    // The timer whose tick is the most overdue goes first.
    const uint32_t now = clock_.TickMs();
    int dueId = 0;
    bool found = false;
    int32_t latest = 0;
    for (const auto& [id, timer] : timers_) {
        const auto late = static_cast<int32_t>(now - timer.dueMs);
        if (late >= 0 && (!found || late > latest)) {
            found = true;
            latest = late;
            dueId = id;
        }
    }
    if (!found) return false;
    Timer& timer = timers_[dueId];
    timer.dueMs = now + timer.periodMs;
    if (onTick_) onTick_(dueId);
    return true;
}

void ConsoleEventLoop::RunPending() {
    while (!quit_.Raised() && RunOne()) {
    }
}

bool ConsoleEventLoop::RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    const uint32_t start = clock_.TickMs();
    for (;;) {
        if (done && done()) return true;
        if (quit_.Raised()) return false;
        // Cleared before looking, so that a post from now on ends the wait.
        wake_.Reset();
        if (RunOne()) continue;
        const uint32_t now = clock_.TickMs();
        uint32_t wait = kIdleSliceMs;
        bool timed = false;
        if (timeoutMs != kNoTimeout) {
            const uint32_t elapsed = now - start;
            if (elapsed >= timeoutMs) return false;
            wait = timeoutMs - elapsed;
            timed = true;
        }
        uint32_t tick = 0;
        if (UntilNextTick(now, tick)) {
            wait = std::min(wait, tick);
            timed = true;
        }
        if (timed) {
            // The clock's own wait: virtual time moves on at once.
            clock_.Sleep(wait, &wake_);
        } else {
            // Nothing is due at any time: wait for a post in real time.
            std::unique_lock<std::mutex> lock(mutex_);
            posted_.wait_for(lock, std::chrono::milliseconds(wait),
                             [this] { return !queue_.empty() || quit_.Raised(); });
        }
    }
}

}  // namespace trelvin::ui::console
