/*
 * Waits by sleeping the clock; the loop runs nothing meanwhile.
 */
#include "ui/console/ConsoleUiWait.h"

namespace trelvin::ui::console {

void ConsoleUiWait::WaitMs(uint32_t ms) { clock_.Sleep(ms); }

}  // namespace trelvin::ui::console
