#pragma once

#include <QObject>

#include <functional>
#include <map>

#include "ui/UiServices.h"

class QTimerEvent;

namespace trelvin::ui::qt {

class UiEventGate;

// Window timers by identifier for one window. Each tick is handed to the
// window's handler on the UI thread through the event gate, so no tick is
// handled during a fixed wait. As with window timers, ticks do not pile up:
// while one tick of a timer is waiting to be handled, further ticks of that
// timer are dropped; stopping or restarting a timer drops its waiting tick.
//
//   QtTimerService timers(gate, [this](int id) { logic.OnTimer(id); }, window);
//   timers.StartTimer(1, 100);
class QtTimerService final : public QObject, public TimerService {
    Q_OBJECT
public:
    using Handler = std::function<void(int id)>;

    QtTimerService(UiEventGate& gate, Handler onTimer, QObject* parent = nullptr);
    ~QtTimerService() override;

    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    bool IsRunning(int id) const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Timer {
        int qtId = 0;          // 0 while stopped
        unsigned generation = 0;  // changes on every start and stop
        bool tickWaiting = false;
    };

    UiEventGate& gate_;
    Handler onTimer_;
    std::map<int, Timer> timers_;
};

}  // namespace trelvin::ui::qt
