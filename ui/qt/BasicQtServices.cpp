/*
 * Implements the UI services over Qt. Timers are QTimers keyed by id and parented to an owner, and
 * fixed waits run a nested event loop. The wait cursor is Qt's override cursor, and dialogs and
 * message boxes come from QFileDialog and QMessageBox. The shell runs xdg-open and lp, and posted
 * results become queued calls on a receiver object.
 */
#include "ui/qt/BasicQtServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include "common/Clock.h"

namespace trelvin::ui::qt {

// ---- Timers ------------------------------------------------------------------

QtTimerService::QtTimerService(QObject* owner, std::function<void(int id)> tick)
    : owner_(owner), tick_(std::move(tick)) {}

QtTimerService::~QtTimerService() {
    for (auto& [id, timer] : timers_) {
        delete timer;
    }
}

void QtTimerService::StartTimer(int id, int periodMs) {
    // operator[] inserts a null pointer for a new id, so each id gets one QTimer, created on its
    // first start and reused after that.
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
        timer = new QTimer(owner_);
        QObject::connect(timer, &QTimer::timeout, owner_, [this, id] {
            if (tick_) tick_(id);
        });
    }
    // Starting a running QTimer restarts it with the new period; a negative period is clamped to
    // 0, which fires whenever the event queue is empty.
    timer->start(std::max(periodMs, 0));
}

void QtTimerService::StopTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second->stop();
    }
}

// ---- Waits and cursor --------------------------------------------------------

void QtUiWait::WaitMs(uint32_t ms) {
    // The nested loop keeps handling timers and other queued events until the single shot quits it
    // after ms, but it skips user input, so the operator cannot click during the wait.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

uint32_t QtUiWait::TickMs() { return SystemClock().TickMs(); }

// Qt stacks override cursors, so each Begin needs its own End to bring back the previous cursor.
void QtWaitCursor::Begin() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void QtWaitCursor::End() { QApplication::restoreOverrideCursor(); }

// ---- File dialogs ------------------------------------------------------------

QString QtFileDialogs::QtFilter(const std::string& windowsFilter) {
    // A filter such as "Text|*.txt;*.csv|All|*.*" splits into description and pattern pairs and
    // becomes "Text (*.txt *.csv);;All (*.*)".
    const QStringList parts = QString::fromStdString(windowsFilter).split(QLatin1Char('|'));
    QStringList filters;
    // An odd trailing part or an empty description ends the list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString description = parts[i];
        // A description that already contains a parenthesis is used as it stands, without the
        // patterns appended.
        filters << (description.contains(QLatin1Char('(')) ? description : description + " (" + patterns + ")");
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtFileDialogs::OpenFile(const std::string& title, const std::string& filter,
                                                   const std::string& initialPath) {
    const QString path = QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                                      QString::fromStdString(initialPath), QtFilter(filter));
    // Qt answers an empty path when the operator cancels, and that becomes nullopt.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtFileDialogs::SaveFile(const std::string& title, const std::string& filter,
                                                   const std::string& proposedName) {
    const QString path = QFileDialog::getSaveFileName(parent_, QString::fromStdString(title),
                                                      QString::fromStdString(proposedName), QtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

// ---- Shell -------------------------------------------------------------------

std::string DesktopShell::OpenDocument(const std::string& path) {
    // startDetached does not wait for the viewer; the empty string returned below means the viewer
    // was started.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)})) {
        return "the desktop's document viewer (xdg-open) could not be started";
    }
    return {};
}

std::string DesktopShell::PrintFile(const std::string& path) {
    QProcess lp;
    lp.start(QStringLiteral("lp"), {QString::fromStdString(path)});
    // Waits at most 5 s for lp to start and 30 s for it to finish; after the second timeout it is
    // killed and given 1 s to exit.
    if (!lp.waitForStarted(5000)) return "the print command (lp) could not be started";
    if (!lp.waitForFinished(30000)) {
        lp.kill();
        lp.waitForFinished(1000);
        return "the print command (lp) did not finish";
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        // When lp wrote anything to stderr, that text, read in the local encoding, becomes the
        // message.
        const QString why = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        return why.isEmpty() ? std::string("the print command (lp) failed") : why.toStdString();
    }
    return {};
}

// ---- Message boxes -------------------------------------------------------------

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MessageAnswer FromQt(int button) {
    switch (button) {
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Retry: return MessageAnswer::Retry;
    // Ok and any button not listed read as Ok.
    default: return MessageAnswer::Ok;
    }
}

// Turns CR LF and lone CR into LF; CR LF is replaced first so that it gives one line break rather
// than two.
QString BoxText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace

MessageAnswer QtMessageService::Show(const std::string& text, const std::string& caption, MessageIcon icon,
                                     MessageButtons buttons) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        // With no Qt application, the message goes to the stderr service instead.
        return StderrMessageService().Show(text, caption, icon, buttons);
    }
    // Text and caption are converted now and captured by value, so the lambda can also run later
    // on the application's thread.
    auto show = [text = BoxText(text), caption = QString::fromStdString(caption), icon, buttons] {
        QMessageBox box(ToQtIcon(icon), caption, text, ToQtButtons(buttons), QApplication::activeWindow());
        return box.exec();
    };
    if (QThread::currentThread() == app->thread()) {
        return FromQt(show());
    }
    // Off the GUI thread the box is queued to the application's thread and not waited for, so the
    // caller gets Ok whatever the operator clicks.
    QMetaObject::invokeMethod(app, [show] { show(); }, Qt::QueuedConnection);
    return MessageAnswer::Ok;
}

// ---- Posted results ------------------------------------------------------------

PostedNotifyTarget::PostedNotifyTarget(QObject* receiver,
                                       std::function<void(uint32_t, uintptr_t, intptr_t)> deliver)
    : receiver_(receiver), shared_(std::make_shared<Shared>()) {
    shared_->deliver = std::move(deliver);
}

void PostedNotifyTarget::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The lock makes the open check and the queuing one step against Close, so nothing is queued
    // once Close has returned.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->open) {
        return;
    }
    // The receiver is the call's context: should it go before the event is
    // delivered, Qt drops the call.
    std::shared_ptr<Shared> shared = shared_;
    QMetaObject::invokeMethod(
        receiver_,
        [shared, message, wParam, lParam] {
            std::function<void(uint32_t, uintptr_t, intptr_t)> deliver;
            {
                // open is checked again on the receiver's thread, so a Close between posting and
                // delivery drops the result; deliver is copied and called outside the lock, so the
                // handler may post or close without deadlocking.
                std::lock_guard<std::mutex> inner(shared->mutex);
                if (!shared->open) return;
                deliver = shared->deliver;
            }
            if (deliver) deliver(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

void PostedNotifyTarget::Close() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->open = false;
    shared_->deliver = nullptr;
}

}  // namespace trelvin::ui::qt
