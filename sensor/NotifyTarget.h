#pragma once

#include <cstdint>
#include <memory>

namespace trelvin {

// Message numbers of the windows that receive connection results.
constexpr uint32_t kWmUser = 0x0400;
// Main test window and firmware download dialog (WM_USER+0x32, 1074).
constexpr uint32_t kMsgConnectionResult = kWmUser + 0x32;
// Parameter dialog and sensor search dialog (WM_USER+10, 1034).
constexpr uint32_t kMsgDialogResult = kWmUser + 10;

// Where a sensor connection delivers the result of each request: the Linux
// stand-in for a window that receives posted messages. Post is called on the
// connection's worker thread; an implementation only queues the message
// (the Qt program posts an event onto the UI thread) and never blocks on the
// UI. wParam carries the operation's result (1 success), lParam is 0.
class NotifyTarget {
public:
    virtual ~NotifyTarget() = default;
    virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// A target together with the message number posted to it. The target is
// held weakly: once its owner (a window, a dialog) has gone, it receives
// nothing more. An empty binding means "no target".
struct NotifyBinding {
    std::weak_ptr<NotifyTarget> target;
    uint32_t message = 0;
};

}  // namespace trelvin
