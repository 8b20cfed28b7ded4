#include <gtest/gtest.h>

#include <QTimer>
#include <QtTest/QTest>

#include <string>
#include <thread>
#include <vector>

#include "QtTestSupport.h"
#include "ui/qt/QtNotifyTarget.h"
#include "ui/qt/QtTimerService.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

using test::Drain;
using test::SpinUntil;

TEST(QtTimerService, TicksByIdUntilStopped) {
    UiEventGate gate;
    std::vector<int> ticks;
    QtTimerService timers(gate, [&](int id) { ticks.push_back(id); });
    timers.StartTimer(1, 5);
    EXPECT_TRUE(timers.IsRunning(1));
    EXPECT_FALSE(timers.IsRunning(2));
    ASSERT_TRUE(SpinUntil([&] { return ticks.size() >= 3; }));
    for (int id : ticks) EXPECT_EQ(id, 1);
    timers.StopTimer(1);
    EXPECT_FALSE(timers.IsRunning(1));
    const size_t stoppedAt = ticks.size();
    QTest::qWait(50);
    EXPECT_EQ(ticks.size(), stoppedAt) << "a stopped timer ticked";
    timers.StopTimer(7);  // never started: nothing happens
}

// Timers and connection results that arrive during a fixed wait are handled
// after it, in the order they arrived; a timer that came due several times
// during the wait ticks once, as a window timer does.
TEST(QtTimerService, TicksAndResultsDuringAWaitComeAfterItInOrder) {
    UiEventGate gate;
    QtUiWait wait(gate);
    std::vector<std::string> got;
    QtTimerService timers(gate, [&](int id) {
        got.push_back("tick " + std::to_string(id));
        timers.StopTimer(id);  // a one-shot window timer
    });
    QObject window;
    auto target = QtNotifyTarget::Create(&window, gate, [&](uint32_t, uintptr_t w, intptr_t) {
        got.push_back("result " + std::to_string(w));
    });
    auto postFromWorker = [&](uintptr_t result) {
        std::thread worker([&] { target->Post(kMsgConnectionResult, result, 0); });
        worker.join();
    };

    // During the wait, a script: result 1, then timer 4 comes due (several
    // times), then result 0.
    int step = 0;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (step == 0) {
            postFromWorker(1);
            step = 1;
        } else if (step == 1 && gate.Queued() == 1) {
            timers.StartTimer(4, 5);
            step = 2;
        } else if (step == 2 && gate.Queued() == 2) {
            postFromWorker(0);
            step = 3;
        } else if (step == 3 && gate.Queued() == 3) {
            step = 4;
        }
    });
    script.start(10);
    wait.WaitMs(600);
    script.stop();
    ASSERT_EQ(step, 4) << "the script did not run to its end during the wait";
    EXPECT_TRUE(got.empty()) << "something was handled during the wait";
    Drain();
    EXPECT_EQ(got, (std::vector<std::string>{"result 1", "tick 4", "result 0"}));
}

// Stopping or restarting a timer drops the tick it had waiting.
TEST(QtTimerService, StopAndRestartDropTheWaitingTick) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "stop");
        UiEventGate gate;
        std::vector<int> ticks;
        QtTimerService timers(gate, [&](int id) { ticks.push_back(id); });
        gate.Hold();
        timers.StartTimer(2, 5);
        ASSERT_TRUE(SpinUntil([&] { return gate.Queued() == 1; }));
        if (restart)
            timers.StartTimer(2, 100000);
        else
            timers.StopTimer(2);
        gate.Release();
        Drain();
        EXPECT_TRUE(ticks.empty());
        timers.StopTimer(2);
    }
}

}  // namespace
}  // namespace trelvin::ui::qt
