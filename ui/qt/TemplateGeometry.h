#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <string>

#include "ui/DialogTemplates.h"

namespace trelvin::ui::qt {

// What every window built from a dialog template needs to place its
// controls on screen.

// A carriage return (alone or before a line feed) is a line break on screen.
QString ScreenText(const std::string& text);

// A template rectangle already in pixels.
QRect ToQRect(const Rect& r);

// The template's face and size, resolved by the platform to the closest
// font it has.
QFont DialogFont(const DialogTemplate& t);

// The dialog base units of `font`, measured on its own metrics.
DialogBaseUnits MeasureBaseUnits(const QFont& font);

}  // namespace trelvin::ui::qt
