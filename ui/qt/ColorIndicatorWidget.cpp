#include "ui/qt/ColorIndicatorWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace trelvin::ui::qt {

namespace {
QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }
}  // namespace

ColorIndicatorWidget::ColorIndicatorWidget(QWidget* parent) : QLabel(parent) {
    ApplyPalette();
}

void ColorIndicatorWidget::SetBackColor(Rgb colour) {
    back_ = colour;
    ApplyPalette();
    update();
}

void ColorIndicatorWidget::SetTextColor(Rgb colour) {
    text_ = colour;
    ApplyPalette();
    update();
}

void ColorIndicatorWidget::ApplyPalette() {
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(back_));
    p.setColor(QPalette::WindowText, ToQColor(text_));
    p.setColor(QPalette::Text, ToQColor(text_));
    setPalette(p);
}

void ColorIndicatorWidget::paintEvent(QPaintEvent* event) {
    // The whole field in the background colour, whatever the style does with
    // a label's background; then the label draws its frame and text.
    {
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(back_));
    }
    QLabel::paintEvent(event);
}

}  // namespace trelvin::ui::qt
