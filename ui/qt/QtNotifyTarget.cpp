#include "ui/qt/QtNotifyTarget.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <mutex>
#include <utility>

#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {

namespace {

const QEvent::Type kResultEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class ResultEvent final : public QEvent {
public:
    ResultEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(kResultEvent), message(message), wParam(wParam), lParam(lParam) {}
    const uint32_t message;
    const uintptr_t wParam;
    const intptr_t lParam;
};

class Receiver;

}  // namespace

struct QtNotifyTarget::Link {
    std::mutex mutex;
    Receiver* receiver = nullptr;  // guarded by mutex
    std::atomic<bool> open{true};
};

namespace {

// Lives on the UI thread, a child of the window's object; takes the posted
// events and hands them on through the gate.
class Receiver final : public QObject {
public:
    Receiver(QObject* owner, UiEventGate& gate, QtNotifyTarget::Handler handler,
             std::shared_ptr<QtNotifyTarget::Link> link)
        : QObject(owner), gate_(gate), handler_(std::move(handler)), link_(std::move(link)) {}

    ~Receiver() override {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->receiver = nullptr;
        link_->open = false;
    }

    bool event(QEvent* e) override {
        if (e->type() != kResultEvent) return QObject::event(e);
        if (!link_->open) return true;
        const auto* result = static_cast<const ResultEvent*>(e);
        gate_.Deliver(this, [this, message = result->message, wParam = result->wParam,
                             lParam = result->lParam] {
            // Closed while it waited in the gate: dropped.
            if (link_->open) handler_(message, wParam, lParam);
        });
        return true;
    }

private:
    UiEventGate& gate_;
    QtNotifyTarget::Handler handler_;
    std::shared_ptr<QtNotifyTarget::Link> link_;
};

}  // namespace

std::shared_ptr<QtNotifyTarget> QtNotifyTarget::Create(QObject* owner, UiEventGate& gate,
                                                       Handler handler) {
    auto link = std::make_shared<Link>();
    link->receiver = new Receiver(owner, gate, std::move(handler), link);
    return std::shared_ptr<QtNotifyTarget>(new QtNotifyTarget(std::move(link)));
}

QtNotifyTarget::QtNotifyTarget(std::shared_ptr<Link> link) : link_(std::move(link)) {}

QtNotifyTarget::~QtNotifyTarget() { Close(); }

void QtNotifyTarget::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(link_->mutex);
    if (!link_->open || !link_->receiver) return;
    QCoreApplication::postEvent(link_->receiver, new ResultEvent(message, wParam, lParam));
}

void QtNotifyTarget::Close() {
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->open = false;
    // The receiver belongs to the UI thread: it is deleted there (this may run
    // on the worker that held the last reference). Events still queued for
    // it go with it.
    if (link_->receiver) {
        link_->receiver->deleteLater();
        link_->receiver = nullptr;
    }
}

bool QtNotifyTarget::IsOpen() const { return link_->open; }

}  // namespace trelvin::ui::qt
