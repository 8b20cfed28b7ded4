#pragma once

#include <cstdint>
#include <functional>

#include "ui/WindowView.h"

namespace trelvin::ui {

// The state of a colour indicator: a text field whose text and background
// colours the program sets at run time (the position and velocity displays,
// the adapter status field, the status bits, the search dialog's status).
// The widget keeps one of these, paints its text in TextColor() over a
// background filled with the current brush, and repaints the whole control
// (background included) whenever the state asks for it.
//
// - A fresh indicator shows black text on yellow.
// - SetBackColor always rebuilds the brush and repaints, even with the colour
//   it already has; callers that want to spare the repaint compare with
//   GetBackColor first.
// - SetTextColor repaints and keeps the brush.
class ColorIndicatorState {
public:
    // The solid brush the background is painted with. Each rebuild gives a
    // new generation, so a widget can tell that its cached brush is stale.
    struct Brush {
        Rgb colour;
        uint32_t generation = 0;
    };

    // `repaint` asks the widget to invalidate the whole control with
    // background erase; it may be empty.
    explicit ColorIndicatorState(std::function<void()> repaint = {});

    void SetBackColor(Rgb colour);
    void SetTextColor(Rgb colour);
    Rgb GetBackColor() const { return brush_.colour; }
    Rgb GetTextColor() const { return text_; }
    const Brush& GetBrush() const { return brush_; }
    // Repaint requests so far.
    uint32_t RepaintCount() const { return repaints_; }

    // Sets the background only when it differs (one repaint per change of
    // state, as the status bits are recoloured). Answers true when it changed.
    bool ChangeBackColor(Rgb colour);

private:
    void Repaint();

    std::function<void()> repaint_;
    Rgb text_ = kBlack;
    Brush brush_{kYellow, 1};
    uint32_t repaints_ = 0;
};

// Sets an indicator's background through a window view only when it differs,
// so that a field is repainted only when its state changes. Answers true when
// it changed.
bool ChangeBackColor(WindowView& view, int id, Rgb colour);

}  // namespace trelvin::ui
