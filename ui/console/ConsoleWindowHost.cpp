/*
 * Builds the console pieces around one MainTestWindow and drives its lifetime. Create builds the
 * window and a notify target whose handler passes results to it, and timer ticks reach it through
 * the loop's handler. Close runs the window's closing steps, then cuts off results and timers and
 * destroys it.
 */
#include "ui/console/ConsoleWindowHost.h"

#include <utility>

namespace trelvin::ui::console {

ConsoleWindowHost::ConsoleWindowHost(const trelvin::Settings& profile, MessageService& messages,
                                     ConsoleWindowView::LineSink messageLine, Clock& clock)
    : loop_(clock),
      wait_(clock),
      settings_(profile),
      view_(std::move(messageLine)),
      services_{loop_, wait_, cursor_, desktop_, desktop_, messages, settings_},
      graph_(settings_, nullptr) {
    // Ticks that arrive while no window exists are dropped.
    loop_.SetTimerHandler([this](int id) {
        if (window_) window_->OnTimer(id);
    });
}

ConsoleWindowHost::~ConsoleWindowHost() { Close(); }

MainTestWindow& ConsoleWindowHost::Create(CanAdapter* adapter) {
    // A second Create first closes the window already built, so at most one window and one target
    // exist at a time.
    Close();
    window_ = std::make_unique<MainTestWindow>(view_, services_, graph_, adapter, kMainLayoutStandard);
    target_ = ConsoleNotifyTarget::Create(loop_, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (window_) window_->OnMessage(message, wParam, lParam);
    });
    window_->SetNotifyTarget(target_);
    return *window_;
}

void ConsoleWindowHost::Open() {
    if (window_) window_->Open();
}

bool ConsoleWindowHost::Press(int controlId) { return window_ && window_->OnCommand(controlId); }

bool ConsoleWindowHost::RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    return loop_.RunUntil(done, timeoutMs);
}

void ConsoleWindowHost::Close() {
    if (!window_) return;
    window_->OnClose();
    // Closing the target drops results already queued on the loop instead of handing them on.
    if (target_) target_->Close();
    for (int id : {kTimerUpdate, kTimerStartupCheck, kTimerSearch}) loop_.StopTimer(id);
    window_.reset();
    target_.reset();
}

}  // namespace trelvin::ui::console
