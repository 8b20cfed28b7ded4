/*
 * Builds a frameless, always-on-top box that does not take activation, sized from the please-wait
 * template in dialog units of its own font, with a raised frame and one centred label. ShowNow
 * records the window that has the keyboard, centres the box on the screen and paints it at once.
 * If the window system activates the box anyway, event() hands activation back to that recorded
 * window.
 */
#include "ui/qt/PleaseWaitDialog.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include "ui/ControlIds.h"
#include "ui/DialogTemplates.h"
#include "ui/qt/TemplateGeometry.h"

namespace trelvin::ui::qt {

PleaseWaitDialog::PleaseWaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setModal(false);
    setAccessibleName(QStringLiteral("Please wait"));

    const DialogTemplate& layout = PleaseWaitTemplate();
    const DialogBaseUnits units = MeasureBaseUnits(font());
    // Template sizes are in dialog units; converting them through the font's base units keeps the
    // box in proportion to its text.
    setFixedSize(DluToPixelsX(layout.width, units), DluToPixelsY(layout.height, units));

    // The modal frame of the template.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    frame->setGeometry(rect());
    frame->setFocusPolicy(Qt::NoFocus);

    const ControlTemplate* line = layout.Find(ctl::kPleaseWaitText);
    // If the template has no text control, kText is used and the label keeps its default geometry.
    label_ = new QLabel(QString::fromStdString(line ? line->Caption() : std::string(kText)), this);
    label_->setObjectName(QString::number(ctl::kPleaseWaitText));
    label_->setAlignment(Qt::AlignCenter);
    label_->setFocusPolicy(Qt::NoFocus);
    // Plain text keeps the message from being read as rich text.
    label_->setTextFormat(Qt::PlainText);
    if (line) label_->setGeometry(ToQRect(ToPixels(line->rect, units)));
}

void PleaseWaitDialog::ShowNow() {
    // The window that has the keyboard keeps it, also where the window
    // system activates every window it shows.
    keepActive_ = QApplication::activeWindow();
    // The box itself is never the window that activation goes back to.
    if (keepActive_ == this) keepActive_ = nullptr;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
    show();
    // repaint paints at once, so the text shows even if the caller blocks the event loop right
    // afterwards.
    repaint();
}

bool PleaseWaitDialog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && keepActive_ && keepActive_->isVisible()) {
        QPointer<QWidget> back(keepActive_);
        // The call is queued so the activation finishes before it is handed back; the QPointer
        // turns the call into nothing if the window has been destroyed meanwhile.
        QMetaObject::invokeMethod(this, [back] {
            if (back) back->activateWindow();
        }, Qt::QueuedConnection);
    }
    return QDialog::event(e);
}

void PleaseWaitDialog::ShowAndPaint(const std::string& text) {
    label_->setText(QString::fromStdString(text));
    ShowNow();
}

void PleaseWaitDialog::Close() { close(); }

QString PleaseWaitDialog::Text() const { return label_->text(); }

}  // namespace trelvin::ui::qt
