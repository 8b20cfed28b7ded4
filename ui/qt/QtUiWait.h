#pragma once

#include <cstdint>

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

private:
    UiEventGate& gate_;
    Clock& clock_;
};

}  // namespace trelvin::ui::qt
