#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTimer>
#include <QtTest/QTest>

#include <thread>

#include "QtTestSupport.h"
#include "common/Clock.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

using test::Drain;

class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The window goes on painting during a wait, takes no key or mouse input, and
// the wait lasts as long as asked.
TEST(QtUiWait, KeepsPaintingTakesNoInputAndLasts) {
    UiEventGate gate;
    QtUiWait wait(gate);
    PaintCounter window;
    window.resize(200, 100);
    auto* field = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Drain();

    int paintsDuringWait = -1;
    bool heldDuringWait = false;
    QTimer::singleShot(30, [&] {
        heldDuringWait = gate.IsHeld();
        paintsDuringWait = window.paints;
        window.update();
        QTest::keyClicks(field, "abc");
        QTest::mouseClick(field, Qt::LeftButton);
    });
    QTimer::singleShot(120, [&] { paintsDuringWait = window.paints - paintsDuringWait; });
    QElapsedTimer clock;
    clock.start();
    wait.WaitMs(250);
    EXPECT_GE(clock.elapsed(), 245);
    EXPECT_TRUE(heldDuringWait);
    EXPECT_FALSE(gate.IsHeld());
    EXPECT_GT(paintsDuringWait, 0) << "the window was not repainted during the wait";
    EXPECT_EQ(field->text(), "") << "input reached the window during the wait";

    QTest::keyClicks(field, "ok");
    EXPECT_EQ(field->text(), "ok") << "input is taken again after the wait";
}

TEST(QtUiWait, ZeroWaitStillHoldsTheGateWhileItRuns) {
    UiEventGate gate;
    QtUiWait wait(gate);
    bool held = false;
    QMetaObject::invokeMethod(qApp, [&] { held = gate.IsHeld(); }, Qt::QueuedConnection);
    wait.WaitMs(0);
    EXPECT_TRUE(held);
    EXPECT_FALSE(gate.IsHeld());
}

// Off the UI thread a wait is the clock's sleep, and the tick is the clock's.
TEST(QtUiWait, OffTheUiThreadItSleepsOnTheClock) {
    UiEventGate gate;
    VirtualClock clock(1000);
    QtUiWait wait(gate, clock);
    std::thread worker([&] { wait.WaitMs(5000); });
    worker.join();
    EXPECT_EQ(clock.SleptMs(), 5000u);
    EXPECT_EQ(wait.TickMs(), 6000u);
    EXPECT_FALSE(gate.IsHeld());
}

}  // namespace
}  // namespace trelvin::ui::qt
