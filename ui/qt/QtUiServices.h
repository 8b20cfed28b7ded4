#pragma once

#include <QObject>

#include "common/MessageService.h"
#include "ui/UiServices.h"
#include "ui/qt/QtFileDialogs.h"
#include "ui/qt/QtMessageService.h"
#include "ui/qt/QtShell.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/QtWaitCursor.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {

// The program's services of the UI thread in one place: one event gate, the
// fixed waits, the wait cursor, file dialogs, the shell and the message
// boxes. Each window adds its own timers (QtTimerService) and notify target
// (QtNotifyTarget), both on Gate():
//
//   QtUiServices services(settings);          // after the QApplication
//   QtTimerService timers(services.Gate(), [&](int id) { logic.OnTimer(id); }, window);
//   MainTestWindow logic(view, services.For(timers), ...);
//
// Create and use it on the UI thread (the message service alone may also be
// called from workers).
class QtUiServices final {
public:
    explicit QtUiServices(Settings& settings);

    UiEventGate& Gate() { return gate_; }
    QtUiWait& Wait() { return wait_; }
    QtWaitCursor& Cursor() { return cursor_; }
    QtFileDialogs& Files() { return files_; }
    QtShell& Shell() { return shell_; }
    QtMessageService& Messages() { return messages_; }

    // The services handed to a window's logic whose timers are `timers`.
    UiServices For(TimerService& timers);

    // Ctrl, Shift and Alt as they are now.
    static KeyModifiers CurrentModifiers();

private:
    Settings& settings_;
    UiEventGate gate_;
    QtUiWait wait_;
    QtWaitCursor cursor_;
    QtFileDialogs files_;
    QtShell shell_;
    QtMessageService messages_;
};

}  // namespace trelvin::ui::qt
