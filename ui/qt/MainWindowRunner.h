#pragma once

#include <functional>

namespace trelvin {
class CanAdapter;
class MessageService;
class Settings;
}  // namespace trelvin

namespace trelvin::ui::qt {

class QtMainTestWindow;

// Runs the main test window of the program: the Qt window built from the
// layout's template, the window logic over it (MainTestWindow), its live
// graph and the desktop services, wired together. Used as the application
// object's window runner.
class MainWindowRunner {
public:
    MainWindowRunner(Settings& settings, MessageService& messages);

    // Runs the window modally until it closes, then destroys the logic (which
    // writes the window's settings). Answers true once the window has run.
    bool Run(CanAdapter* adapter, int layout);

    // Called with the window after it is built and before it opens (the
    // start-up benchmark hooks its first paint here).
    void SetWindowCreated(std::function<void(QtMainTestWindow&)> created) { created_ = std::move(created); }

private:
    Settings& settings_;
    MessageService& messages_;
    std::function<void(QtMainTestWindow&)> created_;
};

}  // namespace trelvin::ui::qt
