/*
 * A nesting count sets the application override cursor on the first Begin and restores it when the
 * count returns to zero.
 */
#include "ui/qt/QtWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace trelvin::ui::qt {

// Any Begins still unmatched are ended, so no override cursor outlives this object.
QtWaitCursor::~QtWaitCursor() {
    while (depth_ > 0) End();
}

void QtWaitCursor::Begin() {
    if (depth_++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtWaitCursor::End() {
    if (depth_ == 0) return;
    if (--depth_ == 0) QGuiApplication::restoreOverrideCursor();
}

}  // namespace trelvin::ui::qt
