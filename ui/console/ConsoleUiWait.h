#pragma once

#include <cstdint>

#include "common/Clock.h"
#include "ui/UiServices.h"

namespace trelvin::ui::console {

// Fixed waits on the console loop's thread: the thread sleeps on the clock
// and runs nothing meanwhile, so connection results and timer ticks that
// arrive during the wait stay queued on the loop and are handled after the
// waiting handler has returned, in order. With a virtual clock a wait
// returns at once, the clock moved on.
class ConsoleUiWait final : public UiWait {
public:
    explicit ConsoleUiWait(Clock& clock = SystemClock()) : clock_(clock) {}
    void WaitMs(uint32_t ms) override;
    uint32_t TickMs() override { return clock_.TickMs(); }

private:
    Clock& clock_;
};

}  // namespace trelvin::ui::console
