#pragma once

#include <string>

#include "ui/Graph.h"

namespace trelvin::ui {

// The caption-less "please wait" box that protocol detection shows while it
// works: dialog 109, 346 x 46 dialog units, one centred label (1024, at 28,
// 19, 295, 14 dialog units), no buttons, centred on the screen, modal frame.
// It never takes the keyboard focus; the program closes it.
struct PleaseWaitTemplate {
    static constexpr int kDialogId = 109;
    static constexpr int kWidthDu = 346;
    static constexpr int kHeightDu = 46;
    static constexpr int kLabelId = 1024;
    static constexpr Rect kLabelDu{28, 19, 28 + 295, 19 + 14};
    static constexpr const char* kText = "Please wait while we try to determine your protocol...";
    static constexpr bool kTakesFocus = false;
};

// What the logic sees of the box. The Qt widget implements it.
class PleaseWaitView {
public:
    virtual ~PleaseWaitView() = default;
    // Shows the box (without giving it the focus) and paints it at once, so
    // that it is on the screen before the caller starts its blocking work.
    virtual void ShowAndPaint(const std::string& text) = 0;
    virtual void Close() = 0;
};

// Shows the box for the lifetime of the object: shown and painted at once
// when constructed, closed when destroyed (whichever way the caller leaves).
class PleaseWaitBox {
public:
    explicit PleaseWaitBox(PleaseWaitView& view, const std::string& text = PleaseWaitTemplate::kText);
    ~PleaseWaitBox();
    PleaseWaitBox(const PleaseWaitBox&) = delete;
    PleaseWaitBox& operator=(const PleaseWaitBox&) = delete;

    // Closes early; the destructor then does nothing more.
    void Close();

private:
    PleaseWaitView& view_;
    bool open_ = true;
};

}  // namespace trelvin::ui
