#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "can/CanAdapter.h"
#include "common/Clock.h"
#include "common/MessageService.h"
#include "common/Settings.h"
#include "ui/LiveGraph.h"
#include "ui/MainTestWindow.h"
#include "ui/UiServices.h"
#include "ui/console/ConsoleDesktop.h"
#include "ui/console/ConsoleEventLoop.h"
#include "ui/console/ConsoleNotifyTarget.h"
#include "ui/console/ConsoleUiWait.h"
#include "ui/console/ConsoleWaitCursor.h"
#include "ui/console/ConsoleWindowView.h"
#include "ui/console/SessionSettings.h"

namespace trelvin::ui::console {

// The main test window run without a window system, on the calling thread:
// the console view (the Messages lines go to `messageLine`), timers and
// connection results on the console event loop, fixed waits on the clock,
// settings of the profile that the run may change but never writes back.
//
//   ConsoleWindowHost host(profile, messages, [](const std::string& l) { puts(l.c_str()); });
//   host.Settings().WriteInt("CANSetup", "Protocol", 2);   // before Create
//   MainTestWindow& window = host.Create(adapter);          // attach hooks here
//   host.Open();
//   host.Press(ctl::kStart);
//   host.RunUntil([&] { return finished; });
//   host.Close();
class ConsoleWindowHost {
public:
    ConsoleWindowHost(const trelvin::Settings& profile, MessageService& messages,
                      ConsoleWindowView::LineSink messageLine, Clock& clock = SystemClock());
    // Closes the window if it is still open.
    ~ConsoleWindowHost();
    ConsoleWindowHost(const ConsoleWindowHost&) = delete;
    ConsoleWindowHost& operator=(const ConsoleWindowHost&) = delete;

    // Builds the window logic over `adapter` (borrowed; nullptr: none), not
    // yet opened: hooks and the connection maker may be set now.
    MainTestWindow& Create(CanAdapter* adapter);
    // The window's opening steps (builds and starts the connection, starts
    // timer 2). Create first.
    void Open();
    // The operator clicks control `id`; false when the window has no handler
    // for it (or no window exists).
    bool Press(int controlId);
    // Runs the loop until `done` holds, the loop is told to quit or
    // `timeoutMs` of the clock have passed; true when `done` held.
    bool RunUntil(const std::function<bool()>& done,
                  uint32_t timeoutMs = ConsoleEventLoop::kNoTimeout);
    // The operator closes the window: its closing steps run, no result or
    // tick reaches it any more, its timers stop and it is destroyed
    // (stopping the connection). Nothing when no window exists.
    void Close();

    MainTestWindow* Window() const { return window_.get(); }
    ConsoleEventLoop& Loop() { return loop_; }
    ConsoleWindowView& View() { return view_; }
    ConsoleWaitCursor& Cursor() { return cursor_; }
    SessionSettings& Settings() { return settings_; }
    UiServices& Services() { return services_; }
    Graph& GetGraph() { return graph_; }

private:
    ConsoleEventLoop loop_;
    ConsoleUiWait wait_;
    ConsoleWaitCursor cursor_;
    ConsoleDesktop desktop_;
    SessionSettings settings_;
    ConsoleWindowView view_;
    UiServices services_;
    LiveGraph graph_;
    std::shared_ptr<ConsoleNotifyTarget> target_;
    std::unique_ptr<MainTestWindow> window_;
};

}  // namespace trelvin::ui::console
