/*
 * Maps caller timer identifiers to Qt object timers and passes each tick to the handler through
 * the event gate. StartTimer and StopTimer both bump a timer's generation and clear tickWaiting.
 * timerEvent drops a tick while an earlier one still waits, and tags the callback it delivers with
 * the current generation, which the callback checks before calling the handler.
 */
#include "ui/qt/QtTimerService.h"

#include <QTimerEvent>

#include <algorithm>
#include <utility>

#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {

QtTimerService::QtTimerService(UiEventGate& gate, Handler onTimer, QObject* parent)
    : QObject(parent), gate_(gate), onTimer_(std::move(onTimer)) {}

QtTimerService::~QtTimerService() {
    for (auto& [id, timer] : timers_)
        if (timer.qtId != 0) killTimer(timer.qtId);
}

void QtTimerService::StartTimer(int id, int periodMs) {
    Timer& timer = timers_[id];
    if (timer.qtId != 0) killTimer(timer.qtId);
    ++timer.generation;
    timer.tickWaiting = false;
    // A period of 0 would spin; a window timer's shortest period is a few ms.
    timer.qtId = startTimer(std::max(periodMs, 1), Qt::PreciseTimer);
}

void QtTimerService::StopTimer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    Timer& timer = it->second;
    if (timer.qtId != 0) killTimer(timer.qtId);
    timer.qtId = 0;
    ++timer.generation;
    timer.tickWaiting = false;
}

bool QtTimerService::IsRunning(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second.qtId != 0;
}

void QtTimerService::timerEvent(QTimerEvent* event) {
    // The search is linear because the map is keyed by caller identifier, not by Qt's timer id.
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [event](const auto& entry) { return entry.second.qtId == event->timerId(); });
    // Timer ids not started here go to the base class.
    if (it == timers_.end()) return QObject::timerEvent(event);
    const int id = it->first;
    Timer& timer = it->second;
    if (timer.tickWaiting) return;
    timer.tickWaiting = true;
    const unsigned generation = timer.generation;
    gate_.Deliver(this, [this, id, generation] {
        Timer& t = timers_[id];
        if (t.generation != generation) return;  // stopped or restarted meanwhile
        t.tickWaiting = false;
        onTimer_(id);
    });
}

}  // namespace trelvin::ui::qt
