#pragma once

#include <QLabel>

#include "ui/WindowView.h"

namespace trelvin::ui::qt {

// A text field whose text and background colours the program sets: the
// position and velocity displays, the adapter status field, the status-bit
// fields and the search dialog's status field. A fresh indicator shows black
// text on yellow. Every SetBackColor and SetTextColor repaints the whole
// field, even with the colour it already has (callers that only want a
// repaint on change compare with GetBackColor first). Text, font, alignment
// and frame are the label's own; the current text is what assistive tools
// read.
class ColorIndicatorWidget final : public QLabel {
    Q_OBJECT
public:
    explicit ColorIndicatorWidget(QWidget* parent = nullptr);

    void SetBackColor(Rgb colour);
    void SetTextColor(Rgb colour);
    Rgb GetBackColor() const { return back_; }
    Rgb GetTextColor() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyPalette();

    Rgb back_ = kYellow;
    Rgb text_ = kBlack;
};

}  // namespace trelvin::ui::qt
