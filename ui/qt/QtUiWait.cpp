/*
 * Implements fixed waits and side work for the UI thread while painting goes on. On the
 * application's thread, WaitMs and RunAside hold the event gate, install an application-wide input
 * filter and run a local event loop that excludes user input, then remove the filter. On any other
 * thread they just sleep or run the work directly.
 */
#include "ui/qt/QtUiWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

#include <QEvent>

#include "common/Clock.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {

namespace {

// Swallows keyboard, mouse, wheel and touch input that still reaches an
// object while a wait runs (input sent directly rather than through the
// window system's queue, which the wait's event loop leaves alone).
class InputBlocker final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::ContextMenu:
                // Returning true consumes the event, so the object never sees it.
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

QtUiWait::QtUiWait(UiEventGate& gate) : QtUiWait(gate, SystemClock()) {}

QtUiWait::QtUiWait(UiEventGate& gate, Clock& clock) : gate_(gate), clock_(clock) {}

void QtUiWait::WaitMs(uint32_t ms) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        clock_.Sleep(ms);
        return;
    }
    UiEventGate::Scope hold(gate_);
    InputBlocker blocker;
    app->installEventFilter(&blocker);
    // A wait of 0 handles the pending events once and returns.
    if (ms == 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // QTimer takes an int, so the wait is capped at 0x7fffffff ms, about 24.8 days.
        deadline.start(static_cast<int>(std::min<uint32_t>(ms, 0x7fffffff)));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    app->removeEventFilter(&blocker);
}

uint32_t QtUiWait::TickMs() { return clock_.TickMs(); }

void QtUiWait::RunAside(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    UiEventGate::Scope hold(gate_);
    InputBlocker blocker;
    app->installEventFilter(&blocker);
    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::thread aside([&] {
        work();
        finished = true;
        // Queued: the loop quits from its own thread, once it runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The quit is queued, so work that ends between this check and exec still stops the loop.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The join comes after the loop so the thread's references to loop, finished and work stay
    // valid until it has ended.
    aside.join();
    app->removeEventFilter(&blocker);
}

}  // namespace trelvin::ui::qt
