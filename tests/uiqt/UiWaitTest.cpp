#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTimer>
#include <QtTest/QTest>

#include <string>
#include <thread>

#include "QtTestSupport.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "ui/qt/QtTimerService.h"
#include "ui/qt/QtUiServices.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/QtWaitCursor.h"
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

// Work run aside runs on another thread while the UI thread keeps handling
// its timers with the gate held and takes no input; it returns once the
// work has ended. Off the UI thread the work simply runs there.
TEST(QtUiWait, RunAsideRunsOffTheUiThreadWhileTheLoopGoesOn) {
    UiEventGate gate;
    QtUiWait wait(gate);
    QLineEdit field;
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    std::thread::id workThread;
    int ticks = 0;
    bool held = true;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        held = held && gate.IsHeld();
        QTest::keyClicks(&field, "x");
    });
    tick.start();
    wait.RunAside([&] {
        workThread = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    tick.stop();
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_GE(ticks, 5) << "the UI thread stood still while the work ran";
    EXPECT_TRUE(held);
    EXPECT_FALSE(gate.IsHeld());
    EXPECT_EQ(field.text(), "") << "input reached the window during the work";

    // Quick work ends the wait as well, and off the UI thread it runs inline.
    wait.RunAside([] {});
    std::thread other([&] { wait.RunAside([&] { workThread = std::this_thread::get_id(); }); });
    const std::thread::id otherId = other.get_id();
    other.join();
    EXPECT_EQ(workThread, otherId);
}

}  // namespace
}  // namespace trelvin::ui::qt

namespace trelvin::ui::qt {
namespace {

// Begin and End nest; an End too many does nothing.
TEST(QtWaitCursor, NestsAndRestores) {
    {
        QtWaitCursor cursor;
        cursor.End();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        cursor.Begin();
        cursor.Begin();
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        cursor.End();
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "restored by the inner End";
        cursor.End();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        cursor.Begin();
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "left on after the service went";
}

// The bundle hands a window's logic the program's services and the window's
// own timers.
TEST(QtUiServices, ForAWindow) {
    struct NoSettings final : Settings {
        int ReadInt(const std::string&, const std::string&, int d) const override { return d; }
        std::string ReadString(const std::string&, const std::string&, const std::string& d) const override {
            return d;
        }
        bool WriteInt(const std::string&, const std::string&, int) override { return false; }
        bool WriteString(const std::string&, const std::string&, const std::string&) override { return false; }
    } settings;
    QtUiServices program(settings);
    QtTimerService timers(program.Gate(), [](int) {});
    const UiServices services = program.For(timers);
    EXPECT_EQ(&services.timers, &timers);
    EXPECT_EQ(&services.wait, &program.Wait());
    EXPECT_EQ(&services.waitCursor, &program.Cursor());
    EXPECT_EQ(&services.files, &program.Files());
    EXPECT_EQ(&services.shell, &program.Shell());
    EXPECT_EQ(&services.messages, &program.Messages());
    EXPECT_EQ(&services.settings, &settings);
    const KeyModifiers keys = services.modifiers();
    EXPECT_FALSE(keys.ctrl || keys.shift || keys.alt) << "no key is held in the test";
    // The wait holds the bundle's gate, which the window's timers go through.
    bool held = false;
    QMetaObject::invokeMethod(qApp, [&] { held = program.Gate().IsHeld(); }, Qt::QueuedConnection);
    services.wait.WaitMs(1);
    EXPECT_TRUE(held);
}

}  // namespace
}  // namespace trelvin::ui::qt
