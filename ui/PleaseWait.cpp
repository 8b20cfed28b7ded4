/*
 * Ties the please-wait box to an object's lifetime: it is shown on construction and closed once,
 * by Close or the destructor.
 */
#include "ui/PleaseWait.h"

namespace trelvin::ui {

PleaseWaitBox::PleaseWaitBox(PleaseWaitView& view, const std::string& text) : view_(view) {
    view_.ShowAndPaint(text);
}

PleaseWaitBox::~PleaseWaitBox() { Close(); }

void PleaseWaitBox::Close() {
    if (!open_) return;
    open_ = false;
    view_.Close();
}

}  // namespace trelvin::ui
