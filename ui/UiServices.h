#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace trelvin {
class Clock;
class MessageService;
class Settings;
}  // namespace trelvin

namespace trelvin::ui {

// Window timers by identifier. A tick is delivered to the window that
// started the timer, on the UI thread, as OnTimer(id).
class TimerService {
public:
    virtual ~TimerService() = default;
    // Starts (or restarts with the new period) timer `id`.
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer(int id) = 0;
};

// A fixed wait on the UI thread (search, detection, the start-up check). In
// the program the window stays painted and takes no input meanwhile, and
// connection results and timer ticks that arrive during the wait are
// delivered after it, in order. Tests advance a virtual clock.
class UiWait {
public:
    virtual ~UiWait() = default;
    virtual void WaitMs(uint32_t ms) = 0;
    // Milliseconds since an arbitrary start (wraps like a 32-bit tick count).
    virtual uint32_t TickMs() = 0;
};

// The wait cursor over the whole program.
class WaitCursor {
public:
    virtual ~WaitCursor() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
};

// File dialogs. `filter` uses the Windows form "Text (*.x)|*.x||"; the
// answer is the chosen path, or nothing when the operator cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                                const std::string& initialPath) = 0;
    virtual std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                                const std::string& proposedName) = 0;
};

// The desktop shell: open a document with its default viewer, print a text
// file. Each answers an empty string on success, else what went wrong.
class Shell {
public:
    virtual ~Shell() = default;
    virtual std::string OpenDocument(const std::string& path) = 0;
    virtual std::string PrintFile(const std::string& path) = 0;
    // The number that goes with the last failed PrintFile: the print
    // program's exit status, or an errno value when it could not run to its
    // end. -1 when there is none to give.
    virtual int LastPrintError() const { return -1; }
};

// Keyboard state at a dialog's opening.
struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// Everything a window's logic is handed besides its view. All references
// outlive the windows that use them.
struct UiServices {
    TimerService& timers;
    UiWait& wait;
    WaitCursor& waitCursor;
    FileDialogs& files;
    Shell& shell;
    MessageService& messages;
    Settings& settings;
    std::function<KeyModifiers()> modifiers = [] { return KeyModifiers{}; };
};

}  // namespace trelvin::ui
