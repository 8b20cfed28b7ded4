#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "sensor/NotifyTarget.h"

namespace trelvin::ui::qt {

class UiEventGate;

// The notify target of a Qt window: each result a connection posts (from its
// worker thread) becomes a Qt event for the window's thread, and is handed
// to the window's handler there through the UI thread's event gate, so
// results never overtake each other or arrive during a fixed wait.
//
// Once the target is closed - Close(), its owner object destroyed, or the
// target itself destroyed - its window receives nothing more, including
// results posted before that were still on their way.
//
//   auto target = QtNotifyTarget::Create(windowWidget, gate,
//       [this](uint32_t msg, uintptr_t w, intptr_t l) { logic.OnMessage(msg, w, l); });
//   connection->SetNotifyTarget(target, kMsgConnectionResult);
//   ...
//   target->Close();  // when the window closes
class QtNotifyTarget final : public NotifyTarget {
public:
    using Handler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    // `owner` (may be null) lives on the UI thread; results are handed to
    // `handler` on its thread. Call on the UI thread.
    static std::shared_ptr<QtNotifyTarget> Create(QObject* owner, UiEventGate& gate,
                                                  Handler handler);
    ~QtNotifyTarget() override;

    // Any thread; never blocks on the UI.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Stops every delivery from now on. Any thread.
    void Close();
    bool IsOpen() const;

    struct Link;  // shared with the receiving object on the UI thread

private:
    explicit QtNotifyTarget(std::shared_ptr<Link> link);
    std::shared_ptr<Link> link_;
};

}  // namespace trelvin::ui::qt
