#pragma once

#include "ui/UiServices.h"

namespace trelvin::ui::qt {

// The wait cursor over the whole program. Begin and End nest: the normal
// cursor returns with the End that matches the first Begin; an End without a
// Begin does nothing.
class QtWaitCursor final : public WaitCursor {
public:
    ~QtWaitCursor() override;
    void Begin() override;
    void End() override;
    int Depth() const { return depth_; }

private:
    int depth_ = 0;
};

}  // namespace trelvin::ui::qt
