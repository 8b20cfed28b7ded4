/*
 * Implements the colour indicator's state. The setters change a colour and go through Repaint,
 * which counts each request and calls the widget's callback when one was given. The change helpers
 * skip equal colours.
 */
#include "ui/ColorIndicatorState.h"

#include <utility>

namespace trelvin::ui {

ColorIndicatorState::ColorIndicatorState(std::function<void()> repaint) : repaint_(std::move(repaint)) {}

void ColorIndicatorState::SetBackColor(Rgb colour) {
    // The brush is rebuilt on every call, unchanged colour or not.
    brush_ = Brush{colour, brush_.generation + 1};
    Repaint();
}

void ColorIndicatorState::SetTextColor(Rgb colour) {
    text_ = colour;
    Repaint();
}

bool ColorIndicatorState::ChangeBackColor(Rgb colour) {
    // Comparing first spares both the generation bump and the repaint.
    if (brush_.colour == colour) return false;
    SetBackColor(colour);
    return true;
}

void ColorIndicatorState::Repaint() {
    ++repaints_;
    if (repaint_) repaint_();
}

bool ChangeBackColor(WindowView& view, int id, Rgb colour) {
    if (view.GetBackColor(id) == colour) return false;
    view.SetBackColor(id, colour);
    return true;
}

}  // namespace trelvin::ui
