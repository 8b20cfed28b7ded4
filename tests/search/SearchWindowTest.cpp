// The Search For Sensor dialog's Qt window over its logic, offscreen: a real
// worker answering from simulated sensors, results through the event gate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "tests/search/SearchBus.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/MainTestWindow.h"
#include "ui/qt/ColorIndicatorWidget.h"
#include "ui/qt/SearchWiring.h"
#include "ui/qt/SensorSearchWindow.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

namespace id = ctl::search;

class SearchWindowTest : public testing::Test {
protected:
    void Make(std::vector<test::BusSensor> sensors, int protocolIndex = 0, int preset = -1) {
        // The second argument is the flag the dialog tests pass as `j1939`. Protocol indices 1 to
        // 3 set it, while indices 0 and 4 leave the bus non-J1939.
        connection = std::make_unique<test::SearchConnection>(adapter, protocolIndex >= 1 && protocolIndex <= 3,
                                                              std::move(sensors));
        // The worker thread must be running before the window is built, and `StartWorker` is
        // expected to return 1 here.
        ASSERT_EQ(connection->StartWorker(), 1);
        // The gate carries each worker result back to the window's thread. The null parent makes
        // the dialog a top-level window.
        window = std::make_unique<SensorSearchWindow>(nullptr, gate, wait, adapter, *connection, protocolIndex,
                                                      preset);
        window->show();
    }
    void TearDown() override {
        // The window is destroyed while the worker still runs, and the worker is stopped
        // afterwards. If `Make` never ran, `connection` is null and the stop is skipped.
        window.reset();
        if (connection) connection->StopWorker();
    }
    template <typename W>
    W* Widget(int control) const {
        // `qobject_cast` yields null when the control is not a `W`, so a wrong type shows up as a
        // crash in the calling test rather than a silent pass.
        return qobject_cast<W*>(window->Control(control));
    }
    QString Status() const { return Widget<QLabel>(id::kStatus)->text(); }
    // Lets the event loop run until the search is over (at most 10 s).
    bool RunToEnd() {
        // `qWait` runs the Qt event loop, which is what lets the gate deliver the worker's
        // results. 2000 rounds of 5 ms gives the 10 s limit. It returns false if the search is
        // still running after that.
        for (int i = 0; i < 2000 && window->Logic().IsSearching(); ++i) QTest::qWait(5);
        return !window->Logic().IsSearching();
    }

    // Declaration order matters: `wait` is built from `clock`, and members are destroyed in
    // reverse, so `window` and `connection` go before the objects they reference.
    UiEventGate gate;
    VirtualClock clock;
    test::FakeUiWait wait{clock};
    test::SearchAdapter adapter;
    std::unique_ptr<test::SearchConnection> connection;
    std::unique_ptr<SensorSearchWindow> window;
};

// Nine rate entries means "All Baud Rates" plus eight rates. Entry 3 carries rate code 32, the 125
// kbit/sec entry of the dialog's list.
TEST_F(SearchWindowTest, ShowsTheLogicsCaptionsRatesAndNamesEveryControl) {
    Make({});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Search For Sensor..."));
    EXPECT_EQ(Widget<QPushButton>(id::kClose)->text(), QStringLiteral("Close"));
    EXPECT_EQ(Widget<QPushButton>(id::kStart)->text(), QStringLiteral("Start Search"));
    EXPECT_EQ(Widget<QPushButton>(id::kStop)->text(), QStringLiteral("Stop Search"));
    EXPECT_FALSE(Widget<QPushButton>(id::kStop)->isEnabled());
    EXPECT_EQ(Widget<QLabel>(id::kRateLabel)->text(), QStringLiteral("Search Baud Rate"));
    auto* rates = Widget<QComboBox>(id::kRateList);
    ASSERT_EQ(rates->count(), 9);
    EXPECT_EQ(rates->itemText(0), QStringLiteral("All Baud Rates"));
    EXPECT_EQ(rates->itemText(1), QStringLiteral("250 kbit/sec"));
    EXPECT_EQ(rates->itemData(3).toInt(), 32);
    EXPECT_EQ(rates->currentIndex(), 0);
    // A maximum of 126 is the span of node addresses 1 to 127, as in the non-J1939 dialog tests.
    EXPECT_EQ(Widget<QProgressBar>(id::kProgress)->maximum(), 126);
    // These controls have no caption, so only their accessible name identifies them.
    for (int control : {id::kRateList, id::kProgress, id::kStatus})
        EXPECT_FALSE(window->Control(control)->accessibleName().isEmpty()) << control;
}

TEST_F(SearchWindowTest, AClickedSearchFindsTheSensorAndPaintsTheStatusGreen) {
    // The sensor answers at rate code 16 (250 kbit/sec) as node 3. Protocol index 2 is J1939, so
    // the list preselects 250 kbit/sec at index 1.
    Make({{16, 3, ""}}, 2);
    EXPECT_EQ(Widget<QComboBox>(id::kRateList)->currentIndex(), 1);
    QTest::mouseClick(Widget<QPushButton>(id::kStart), Qt::LeftButton);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(window->Logic().WasFound());
    EXPECT_EQ(Status(), QStringLiteral("Sensor found at baud rate 250 kbit/sec, node ID 03h"));
    EXPECT_EQ(qobject_cast<ColorIndicatorWidget*>(window->Control(id::kStatus))->GetBackColor(), kGreen);
    // J1939 addresses start at 0, so the progress bar holds node 3 minus lowest address 0, which
    // is 3.
    EXPECT_EQ(Widget<QProgressBar>(id::kProgress)->value(), 3);
    EXPECT_TRUE(Widget<QPushButton>(id::kStart)->isEnabled());
    EXPECT_TRUE(Widget<QPushButton>(id::kClose)->isEnabled());
    EXPECT_FALSE(Widget<QPushButton>(id::kStop)->isEnabled());
    // `Close` accepts the dialog, which both hides it and sets the result.
    QTest::mouseClick(Widget<QPushButton>(id::kClose), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(SearchWindowTest, CannotBeClosedWhileSearchingAndStopSearchAbortsAtTheNextResult) {
    Make({});
    // Index 2 is 500 kbit/sec, and with no sensors the search can only end by being stopped.
    Widget<QComboBox>(id::kRateList)->setCurrentIndex(2);
    Widget<QPushButton>(id::kStart)->click();
    ASSERT_TRUE(window->Logic().IsSearching());
    EXPECT_FALSE(Widget<QPushButton>(id::kClose)->isEnabled());
    // While searching, Close is disabled and a reject (what Escape triggers) is ignored.
    window->reject();  // Escape
    EXPECT_TRUE(window->isVisible());
    Widget<QPushButton>(id::kStop)->click();
    // Stop only takes effect when the outstanding probe's result arrives, so the event loop must
    // still run.
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Status(), QStringLiteral("Sensor search aborted"));
    EXPECT_FALSE(window->Logic().WasFound());
    window->reject();
    EXPECT_FALSE(window->isVisible());
}

TEST(SearchWiring, FillsTheWindowsSearchAndDetectionHooks) {
    test::FakeUi ui;
    MainTestWindow logic(ui.view, ui.services, ui.graph, nullptr, kMainLayoutStandard);
    QWidget parent;
    UiEventGate gate;
    // `AttachSearchWindows` installs the dialog factories into the main window's logic. Each hook
    // tests true once it has been filled.
    AttachSearchWindows(logic, &parent, gate);
    MainTestWindow::Hooks& hooks = logic.GetHooks();
    EXPECT_TRUE(hooks.searchSensor);
    EXPECT_TRUE(hooks.detectProtocol);
    EXPECT_TRUE(hooks.determineProtocol);
    EXPECT_TRUE(hooks.startupCheck);
    EXPECT_TRUE(hooks.searchTimer);
}

}  // namespace
}  // namespace trelvin::ui::qt
