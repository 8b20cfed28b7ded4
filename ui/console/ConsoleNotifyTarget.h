#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sensor/NotifyTarget.h"

namespace trelvin::ui::console {

class ConsoleEventLoop;

// The notify target of a window run on the console: each result a
// connection posts (on its worker thread) is queued on the event loop and
// handed to the handler on the loop thread, in the order posted. Once
// closed, nothing more reaches the handler, results already queued included.
class ConsoleNotifyTarget final : public NotifyTarget {
public:
    using Handler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    // The loop outlives every connection that posts to the target.
    static std::shared_ptr<ConsoleNotifyTarget> Create(ConsoleEventLoop& loop, Handler handler);
    ~ConsoleNotifyTarget() override;

    // Any thread; never blocks on the loop's work.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Any thread.
    void Close();
    bool IsOpen() const;

    struct Link;  // shared with the queued deliveries

private:
    ConsoleNotifyTarget(ConsoleEventLoop& loop, std::shared_ptr<Link> link);
    ConsoleEventLoop& loop_;
    std::shared_ptr<Link> link_;
};

}  // namespace trelvin::ui::console
