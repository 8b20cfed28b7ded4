#pragma once

#include <functional>

namespace trelvin {
class CanAdapter;
}  // namespace trelvin

namespace trelvin::ui {
class MainTestWindow;
}  // namespace trelvin::ui

namespace trelvin::ui::qt {

class QtMainTestWindow;
class QtUiServices;

// Runs the main test window of the program: the Qt window built from the
// layout's template, the window logic over it (MainTestWindow), its live
// graph, its timers and its notify target, wired to the program's UI
// services. Used as the application object's window runner.
class MainWindowRunner {
public:
    explicit MainWindowRunner(QtUiServices& services);

    // Runs the window modally until it closes, then destroys the logic (which
    // writes the window's settings). Answers true once the window has run.
    bool Run(CanAdapter* adapter, int layout);

    // Called with the window after it is built and before it opens (the
    // start-up benchmark hooks its first paint here).
    void SetWindowCreated(std::function<void(QtMainTestWindow&)> created) { created_ = std::move(created); }
    // Called with the window logic once its hooks are wired, just before it
    // opens (tests stand in for parts not wired yet).
    void SetLogicCreated(std::function<void(MainTestWindow&)> created) { logicCreated_ = std::move(created); }

private:
    QtUiServices& services_;
    std::function<void(QtMainTestWindow&)> created_;
    std::function<void(MainTestWindow&)> logicCreated_;
};

}  // namespace trelvin::ui::qt
