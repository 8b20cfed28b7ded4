#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <deque>
#include <functional>

namespace trelvin::ui::qt {

// The order keeper of the UI thread. Connection results and timer ticks
// reach their windows through the gate. While a fixed wait runs on the UI
// thread the gate is held: deliveries queue up, and once the last wait has
// ended they are handed over from the event loop, oldest first, as the
// window messages queued during a blocking wait would be. Used on the UI
// thread only.
class UiEventGate final : public QObject {
    Q_OBJECT
public:
    explicit UiEventGate(QObject* parent = nullptr);
    ~UiEventGate() override;

    // Runs `delivery` now when the gate is open and nothing is queued;
    // otherwise queues it behind the others. A delivery whose `owner` (when
    // one is given) has been destroyed by the time it is due is dropped.
    void Deliver(QObject* owner, std::function<void()> delivery);

    // A wait begins (waits nest).
    void Hold();
    // A wait ends; when none is left, the queued deliveries run from the
    // event loop, after the handler that waited has returned.
    void Release();
    bool IsHeld() const { return holds_ > 0; }
    std::size_t Queued() const { return queue_.size(); }

    // Holds the gate for its lifetime.
    class Scope {
    public:
        explicit Scope(UiEventGate& gate) : gate_(gate) { gate_.Hold(); }
        ~Scope() { gate_.Release(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        UiEventGate& gate_;
    };

private:
    void ScheduleFlush();
    void Flush();

    int holds_ = 0;
    bool flushScheduled_ = false;
    struct Pending {
        bool owned;
        QPointer<QObject> owner;
        std::function<void()> delivery;
    };
    std::deque<Pending> queue_;
};

}  // namespace trelvin::ui::qt
