#pragma once

#include <cstdint>
#include <functional>

#include "ui/UiServices.h"

namespace trelvin {
class Clock;
}

namespace trelvin::ui::qt {

class UiEventGate;

// Fixed waits on the UI thread for the program. During WaitMs the event
// loop keeps running for everything but user input, so windows stay painted;
// keyboard and mouse input from the window system stays queued until the
// wait is over (input sent to a widget directly is dropped), and the gate
// is held, so connection results and timer ticks that arrive meanwhile are
// handled after the waiting handler has returned, in the order they came.
// Called off the UI thread (or without a Qt application) it simply sleeps.
class QtUiWait final : public UiWait {
public:
    explicit QtUiWait(UiEventGate& gate);
    QtUiWait(UiEventGate& gate, Clock& clock);

    void WaitMs(uint32_t ms) override;
    uint32_t TickMs() override;

    // Runs `work` on a thread of its own and waits for it as WaitMs waits:
    // the windows stay painted, take no input, and results and ticks queue
    // until `work` has ended. For blocking work that may take long (the
    // checksum tool's run). Off the UI thread it simply runs `work`.
    void RunAside(const std::function<void()>& work);

private:
    UiEventGate& gate_;
    Clock& clock_;
};

}  // namespace trelvin::ui::qt
