#include "ui/console/ConsoleWaitCursor.h"

namespace trelvin::ui::console {

// An End without a Begin (the window logic ends the cursor also where none
// is shown) leaves the count at 0, as the system cursor would.
void ConsoleWaitCursor::End() {
    if (depth_ > 0) --depth_;
}

}  // namespace trelvin::ui::console
