#include "ui/qt/UiEventGate.h"

#include <QMetaObject>

#include <utility>

namespace trelvin::ui::qt {

UiEventGate::UiEventGate(QObject* parent) : QObject(parent) {}

UiEventGate::~UiEventGate() = default;

void UiEventGate::Deliver(QObject* owner, std::function<void()> delivery) {
    if (holds_ == 0 && queue_.empty()) {
        delivery();
        return;
    }
    queue_.push_back(Pending{owner != nullptr, QPointer<QObject>(owner), std::move(delivery)});
    if (holds_ == 0) ScheduleFlush();
}

void UiEventGate::Hold() { ++holds_; }

void UiEventGate::Release() {
    if (holds_ > 0) --holds_;
    if (holds_ == 0 && !queue_.empty()) ScheduleFlush();
}

void UiEventGate::ScheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
}

void UiEventGate::Flush() {
    flushScheduled_ = false;
    // A delivery may itself wait (holding the gate again); what arrives
    // meanwhile joins the end of the queue and keeps its turn.
    while (holds_ == 0 && !queue_.empty()) {
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        if (!next.owned || next.owner) next.delivery();
    }
}

}  // namespace trelvin::ui::qt
