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

#include <cmath>

namespace trelvin::ui::qt {

namespace {

// Dialog units of the box's template, converted with the font's dialog base
// units (a quarter of the average character width, an eighth of the height).
struct Dlu {
    double x, y;
};

Dlu BaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double average = metrics.horizontalAdvance(sample) / 52.0;
    return {std::round(average) / 4.0, metrics.height() / 8.0};
}

QRect FromDlu(const Dlu& units, int left, int top, int width, int height) {
    return QRect(static_cast<int>(std::lround(left * units.x)),
                 static_cast<int>(std::lround(top * units.y)),
                 static_cast<int>(std::lround(width * units.x)),
                 static_cast<int>(std::lround(height * units.y)));
}

}  // namespace

PleaseWaitDialog::PleaseWaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setModal(false);
    setAccessibleName(QStringLiteral("Please wait"));

    const Dlu units = BaseUnits(font());
    setFixedSize(FromDlu(units, 0, 0, 346, 46).size());

    // The modal frame of the template.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    frame->setGeometry(rect());
    frame->setFocusPolicy(Qt::NoFocus);

    label_ = new QLabel(QString::fromLatin1(kText), this);
    label_->setObjectName(QStringLiteral("1024"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setFocusPolicy(Qt::NoFocus);
    label_->setGeometry(FromDlu(units, 28, 19, 295, 14));
}

void PleaseWaitDialog::ShowNow() {
    // The window that has the keyboard keeps it, also where the window
    // system activates every window it shows.
    keepActive_ = QApplication::activeWindow();
    if (keepActive_ == this) keepActive_ = nullptr;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
    show();
    repaint();
}

bool PleaseWaitDialog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && keepActive_ && keepActive_->isVisible()) {
        QPointer<QWidget> back(keepActive_);
        QMetaObject::invokeMethod(this, [back] {
            if (back) back->activateWindow();
        }, Qt::QueuedConnection);
    }
    return QDialog::event(e);
}

QString PleaseWaitDialog::Text() const { return label_->text(); }

}  // namespace trelvin::ui::qt
