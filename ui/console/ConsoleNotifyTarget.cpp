/*
 * Carries connection results from worker threads onto the console event loop through a Link shared
 * by the target and every queued delivery. Post checks the open flag and queues a closure holding
 * its own reference to the link. The closure checks the flag again on the loop thread, so a Close
 * made after posting still keeps the result from the handler.
 */
#include "ui/console/ConsoleNotifyTarget.h"

#include <atomic>
#include <utility>

#include "ui/console/ConsoleEventLoop.h"

namespace trelvin::ui::console {

struct ConsoleNotifyTarget::Link {
    explicit Link(Handler h) : handler(std::move(h)) {}
    const Handler handler;
    std::atomic<bool> open{true};
};

std::shared_ptr<ConsoleNotifyTarget> ConsoleNotifyTarget::Create(ConsoleEventLoop& loop,
                                                                 Handler handler) {
    auto link = std::make_shared<Link>(std::move(handler));
    return std::shared_ptr<ConsoleNotifyTarget>(new ConsoleNotifyTarget(loop, std::move(link)));
}

ConsoleNotifyTarget::ConsoleNotifyTarget(ConsoleEventLoop& loop, std::shared_ptr<Link> link)
    : loop_(loop), link_(std::move(link)) {}

ConsoleNotifyTarget::~ConsoleNotifyTarget() { Close(); }

void ConsoleNotifyTarget::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!link_->open.load()) return;
    loop_.Post([link = link_, message, wParam, lParam] {
        if (link->open.load() && link->handler) link->handler(message, wParam, lParam);
    });
}

void ConsoleNotifyTarget::Close() { link_->open.store(false); }

bool ConsoleNotifyTarget::IsOpen() const { return link_->open.load(); }

}  // namespace trelvin::ui::console
