#include "ui/qt/ColorIndicatorWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace trelvin::ui::qt {

namespace {
QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }
}  // namespace

ColorIndicatorWidget::ColorIndicatorWidget(QWidget* parent)
    : QLabel(parent), state_([this] { update(); }) {
    ApplyPalette();
}

void ColorIndicatorWidget::SetBackColor(Rgb colour) {
    state_.SetBackColor(colour);  // repaints through the state
    ApplyPalette();
}

void ColorIndicatorWidget::SetTextColor(Rgb colour) {
    state_.SetTextColor(colour);
    ApplyPalette();
}

void ColorIndicatorWidget::ApplyPalette() {
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetBackColor()));
    p.setColor(QPalette::WindowText, ToQColor(GetTextColor()));
    p.setColor(QPalette::Text, ToQColor(GetTextColor()));
    setPalette(p);
}

void ColorIndicatorWidget::paintEvent(QPaintEvent* event) {
    // The whole field in the background colour, whatever the style does with
    // a label's background; then the label draws its frame and text.
    {
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(state_.GetBrush().colour));
    }
    QLabel::paintEvent(event);
}

}  // namespace trelvin::ui::qt
