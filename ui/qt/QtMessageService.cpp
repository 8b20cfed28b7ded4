/*
 * Turns the program's message requests into Qt message boxes. Show takes one of three paths. With
 * no QApplication, the request goes to standard error. On the UI thread, it builds a box, runs it
 * modally and maps the pressed button back to an answer. On any other thread, it queues ShowQueued
 * to this object's thread and at once returns the fixed answer from QueuedAnswer. Queued boxes do
 * not block, delete themselves when closed, and are counted in openQueued_ while they exist. They
 * pass through the event gate when one was given.
 */
#include "ui/qt/QtMessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok: return QMessageBox::Ok;
        case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MessageAnswer FromQt(int answer, MessageButtons buttons) {
    switch (answer) {
        case QMessageBox::Ok: return MessageAnswer::Ok;
        case QMessageBox::Yes: return MessageAnswer::Yes;
        case QMessageBox::No: return MessageAnswer::No;
        case QMessageBox::Retry: return MessageAnswer::Retry;
        case QMessageBox::Cancel: return MessageAnswer::Cancel;
        default: break;
    }
    // Closed by the window manager or Escape without a matching button.
    return QtMessageService::QueuedAnswer(buttons);
}

QMessageBox* MakeBox(const std::string& text, const std::string& caption, MessageIcon icon,
                     MessageButtons buttons) {
    QString body = QString::fromStdString(text);
    // "\r\n" is collapsed first so that it becomes one break rather than two. Lone "\r" then
    // becomes "\n", so "a\r\nb\rc" ends up as "a\nb\nc".
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto* box = new QMessageBox(ToQt(icon), QString::fromStdString(caption), body,
                                ToQt(buttons), QApplication::activeWindow());
    // Plain text shows markup-like characters in the message exactly as written.
    box->setTextFormat(Qt::PlainText);
    box->setAccessibleName(QString::fromStdString(caption));
    return box;
}

bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // True only when an application object exists and the caller runs on the thread that owns it.
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

QtMessageService::QtMessageService(UiEventGate* gate, QObject* parent)
    : QObject(parent), gate_(gate) {}

MessageAnswer QtMessageService::QueuedAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok: return MessageAnswer::Ok;
        case MessageButtons::YesNo: return MessageAnswer::No;
        default: return MessageAnswer::Cancel;
    }
}

MessageAnswer QtMessageService::Show(const std::string& text, const std::string& caption,
                                     MessageIcon icon, MessageButtons buttons) {
    // A QCoreApplication without widgets also takes this path, since message boxes need a
    // QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return StderrMessageService().Show(text, caption, icon, buttons);
    if (OnUiThread()) {
        QMessageBox* box = MakeBox(text, caption, icon, buttons);
        // The guard becomes null if something deletes the box while exec runs, so the delete below
        // is then a no-op instead of a second delete.
        QPointer<QMessageBox> guard(box);
        const int answer = box->exec();
        delete guard.data();
        return FromQt(answer, buttons);
    }
    // Another thread: hand the box to the UI thread and go on.
    QMetaObject::invokeMethod(
        this, [this, text, caption, icon, buttons] { ShowQueued(text, caption, icon, buttons); },
        Qt::QueuedConnection);
    return QueuedAnswer(buttons);
}

void QtMessageService::ShowQueued(const std::string& text, const std::string& caption,
                                  MessageIcon icon, MessageButtons buttons) {
    auto show = [this, text, caption, icon, buttons] {
        QMessageBox* box = MakeBox(text, caption, icon, buttons);
        // Deletion on close fires destroyed, which lowers the count again, so OpenQueuedBoxes
        // counts boxes shown and not yet destroyed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        ++openQueued_;
        connect(box, &QObject::destroyed, this, [this] { --openQueued_; });
        // show() rather than exec() keeps the UI thread's event loop running while the box is up.
        box->show();
    };
    // With a gate, the box waits its turn in Deliver, with this object as context. Without a gate,
    // it appears at once.
    if (gate_)
        gate_->Deliver(this, show);
    else
        show();
}

}  // namespace trelvin::ui::qt
