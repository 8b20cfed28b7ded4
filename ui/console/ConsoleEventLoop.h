#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "common/CancelSignal.h"
#include "common/Clock.h"
#include "ui/UiServices.h"

namespace trelvin::ui::console {

// The UI thread of a program without a window system: one thread runs
// posted events (connection results from worker threads) and timer ticks,
// one at a time, in the order they became due. Time comes from the clock
// given; with a virtual clock an idle loop with a running timer moves the
// clock on to that timer's next tick at once.
//
// Timers behave as window timers: ticks never pile up (however late the
// loop gets to a timer, it handles one tick, and the next is due one period
// after that one), and starting a running timer again restarts it with the
// new period.
//
//   ConsoleEventLoop loop;
//   loop.SetTimerHandler([&](int id) { logic.OnTimer(id); });
//   target = ConsoleNotifyTarget::Create(loop, handler);  // results, any thread
//   loop.RunUntil([&] { return finished; });
class ConsoleEventLoop final : public TimerService {
public:
    using TickHandler = std::function<void(int id)>;

    explicit ConsoleEventLoop(Clock& clock = SystemClock());
    ~ConsoleEventLoop() override;
    ConsoleEventLoop(const ConsoleEventLoop&) = delete;
    ConsoleEventLoop& operator=(const ConsoleEventLoop&) = delete;

    Clock& GetClock() const { return clock_; }
    // Where ticks go (loop thread).
    void SetTimerHandler(TickHandler handler) { onTick_ = std::move(handler); }

    // TimerService; on the loop thread.
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    bool IsTimerRunning(int id) const { return timers_.count(id) != 0; }

    // Queues an event for the loop thread. Any thread; never blocks on the
    // loop's work.
    void Post(std::function<void()> event);
    // Ends the current RunUntil after the event that runs now. Any thread;
    // also raised by a signal handler through the interrupt signal.
    void Quit();
    bool QuitRequested() const { return quit_.Raised(); }
    // Runs events and ticks until `done` holds (checked before every event),
    // Quit is called, or `timeoutMs` of the clock have passed. Answers true
    // when `done` held.
    bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs = kNoTimeout);
    // Runs everything that is due now (posted events and due ticks), then
    // returns.
    void RunPending();

    static constexpr uint32_t kNoTimeout = UINT32_MAX;

private:
    struct Timer {
        uint32_t periodMs = 0;
        uint32_t dueMs = 0;
    };
    // Runs one posted event or one due tick; false when nothing was due.
    bool RunOne();
    // The milliseconds until the earliest tick (false: no timer runs).
    bool UntilNextTick(uint32_t now, uint32_t& ms) const;

    Clock& clock_;
    TickHandler onTick_;
    std::map<int, Timer> timers_;  // loop thread only
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    CancelSignal wake_;                        // raised by Post and Quit
    CancelSignal quit_;
};

}  // namespace trelvin::ui::console
