#pragma once

#include "ui/UiServices.h"

namespace trelvin::ui::console {

// The wait cursor of a program without a pointer: only counted, so a caller
// can tell whether the window logic still shows it.
class ConsoleWaitCursor final : public WaitCursor {
public:
    void Begin() override { ++depth_; }
    void End() override;
    bool Shown() const { return depth_ > 0; }
    int Depth() const { return depth_; }

private:
    int depth_ = 0;
};

}  // namespace trelvin::ui::console
