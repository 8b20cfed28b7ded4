#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "common/MessageService.h"
#include "sensor/NotifyTarget.h"
#include "ui/UiServices.h"

class QTimer;
class QWidget;

namespace trelvin::ui::qt {

// The desktop services the main window's logic is handed, in their plain Qt
// form: timers, UI-thread waits, the wait cursor, file dialogs, the shell,
// message boxes and posted connection results.

// Window timers: one QTimer per identifier; each tick calls `tick(id)` on
// the UI thread.
class QtTimerService final : public TimerService {
public:
    QtTimerService(QObject* owner, std::function<void(int id)> tick);
    ~QtTimerService() override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;

private:
    QObject* owner_;
    std::function<void(int)> tick_;
    std::map<int, QTimer*> timers_;
};

// A fixed wait on the UI thread: a local event loop that keeps painting and
// takes no user input until the time has passed.
class QtUiWait final : public UiWait {
public:
    void WaitMs(uint32_t ms) override;
    uint32_t TickMs() override;
};

class QtWaitCursor final : public WaitCursor {
public:
    void Begin() override;
    void End() override;
};

// Qt's file dialogs; the Windows filter form ("Text (*.txt)|*.txt||") is
// turned into Qt's.
class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                        const std::string& initialPath) override;
    std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                        const std::string& proposedName) override;
    // "Text (*.txt)|*.txt|All (*.*)|*.*||" -> "Text (*.txt);;All (*.*)".
    static QString QtFilter(const std::string& windowsFilter);

private:
    QPointer<QWidget> parent_;
};

// Documents open with the desktop's viewer (xdg-open); files print with lp.
class DesktopShell final : public Shell {
public:
    std::string OpenDocument(const std::string& path) override;
    std::string PrintFile(const std::string& path) override;
};

// Message boxes. On the UI thread a box is modal and answers the button
// pressed; asked for on any other thread it is queued to the UI thread and
// the caller is answered Ok at once, so a worker never waits for the
// operator.
class QtMessageService final : public MessageService {
public:
    MessageAnswer Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
};

// Connection results as posted events: Post (on the worker thread) queues
// the call of `deliver` on the receiver's (the UI) thread. Close must be
// called on the UI thread before the receiver goes; from then on nothing
// more is posted or delivered.
class PostedNotifyTarget final : public NotifyTarget {
public:
    PostedNotifyTarget(QObject* receiver, std::function<void(uint32_t, uintptr_t, intptr_t)> deliver);
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void Close();

private:
    struct Shared {
        std::mutex mutex;
        bool open = true;
        std::function<void(uint32_t, uintptr_t, intptr_t)> deliver;
    };
    QObject* receiver_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace trelvin::ui::qt
