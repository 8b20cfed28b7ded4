// The Qt window with the real window logic over it, offscreen: what the
// operator's actions do to the widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include "app/SettingsProfile.h"
#include "ui/ControlIds.h"
#include "ui/LiveGraph.h"
#include "ui/MainTestWindow.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/QtMainTestWindow.h"
#include "ui/qt/QtTimerService.h"
#include "ui/qt/QtUiServices.h"
#include "tests/support/ScriptedAdapter.h"
#include "tests/support/TestSupport.h"

namespace trelvin::ui::qt {
namespace {

// The main window as the program wires it, over a scripted adapter and a
// profile in a scratch folder; message boxes are recorded, not shown.
struct WiredWindow {
    // Members are initialised in declaration order, not in list order: settings and uiServices
    // come before window, and window comes before timers, services, chartHost and graph, which
    // need it or earlier members. The timer callback checks logic because logic is only created in
    // the body.
    explicit WiredWindow(int layout)
        : settings(scratch.File("Trelvin.ini")),
          uiServices(settings),
          window(layout),
          timers(uiServices.Gate(), [this](int id) { if (logic) logic->OnTimer(id); }, &window),
          // Boxes are recorded, never shown.
          services{timers, uiServices.Wait(), uiServices.Cursor(), uiServices.Files(), uiServices.Shell(), messages,
                   settings},
          chartHost(&window),
          graph(settings, &chartHost) {
        // Built in the body, after the window, services, graph and adapter it is given already
        // exist.
        logic = std::make_unique<MainTestWindow>(window, services, graph, &adapter, layout);
        // Commands are forwarded only while logic exists, so a command during teardown is dropped.
        window.SetCommandHandler([this](int id) { if (logic) logic->OnCommand(id); });
        logic->Open();
        window.show();
    }
    // logic goes first: members die in reverse order, so otherwise graph, services and timers
    // would be destroyed while logic still refers to them.
    ~WiredWindow() {
        logic.reset();
    }
    // The operator picks protocol list entry `index`.
    void ChooseProtocol(int index) {
        // setCurrentIndex alone is not an operator action; emitting activated is what the window
        // forwards to the command handler.
        auto* combo = qobject_cast<QComboBox*>(window.Control(ctl::kProtocolList));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    test::TempDir scratch;
    SettingsProfile settings;
    QtUiServices uiServices;
    test::ScriptedAdapter adapter;
    QtMainTestWindow window;
    std::unique_ptr<MainTestWindow> logic;
    test::RecordingMessageService messages;
    QtTimerService timers;
    UiServices services;
    ChartWidgetHost chartHost;
    LiveGraph graph;
};

TEST(WiredMainWindow, OpensWithTheLogicsCaptionsListsAndNodeId) {
    WiredWindow w(kStandardLayout);
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("VKT Trelvin V2.35"));
    EXPECT_EQ(w.window.GetText(ctl::kInterfaceGroup), "CAN Hardware Interface");
    EXPECT_EQ(w.window.ListCount(ctl::kProtocolList), 6);
    EXPECT_EQ(w.window.GetSelection(ctl::kProtocolList), 0);
    EXPECT_EQ(w.window.ListCount(ctl::kBaudList), 9);  // a CANopen variant: every rate
    EXPECT_EQ(w.window.GetText(ctl::kBaudList), "500 kbit/sec");
    EXPECT_EQ(w.window.GetText(ctl::kNodeIdEdit), "7F");
    EXPECT_TRUE(w.window.IsChecked(ctl::kPeakRadio));
    EXPECT_FALSE(w.window.IsVisible(ctl::kAdapterStatus));  // the baud rate was set
    EXPECT_EQ(w.window.GetBackColor(ctl::kPositionDisplay), kBlack);
    EXPECT_EQ(w.window.GetTextColor(ctl::kPositionDisplay), kGreen);
    EXPECT_EQ(w.window.GetTextColor(ctl::kVelocityDisplay), kYellow);
    EXPECT_TRUE(w.graph.HasChart());
    EXPECT_TRUE(w.messages.boxes.empty());
}

struct StatusBitsCase {
    int layout;
    int protocol;
    bool shown;
};

class StatusBitGroup : public ::testing::TestWithParam<StatusBitsCase> {};

// Protocol indices 1 to 3 show the status bits in the standard layout; the display-only layout
// keeps them hidden for every protocol.
TEST_P(StatusBitGroup, IsShownOnlyForJ1939InTheStandardLayout) {
    const StatusBitsCase k = GetParam();
    WiredWindow w(k.layout);
    w.ChooseProtocol(k.protocol);
    EXPECT_EQ(w.logic->GetProtocolIndex(), k.protocol);
    EXPECT_EQ(w.window.Control(ctl::kStatusBitGroup)->isVisible(), k.shown);
    for (int id : ctl::kStatusBits) {
        EXPECT_EQ(w.window.Control(id)->isVisible(), k.shown) << id;
    }
    // Back to the CANopen variant: hidden again.
    w.ChooseProtocol(0);
    EXPECT_FALSE(w.window.Control(ctl::kStatusBitGroup)->isVisible());
}

// Each case pairs a layout and a protocol index with whether the status bits should show.
INSTANTIATE_TEST_SUITE_P(Layouts, StatusBitGroup,
                         ::testing::Values(StatusBitsCase{kStandardLayout, 1, true},
                                           StatusBitsCase{kStandardLayout, 2, true},
                                           StatusBitsCase{kStandardLayout, 3, true},
                                           StatusBitsCase{kDisplayOnlyLayout, 1, false},
                                           StatusBitsCase{kDisplayOnlyLayout, 2, false},
                                           StatusBitsCase{kDisplayOnlyLayout, 3, false}));

// The display-only layout hides the interface, protocol and node controls and the tabs, while
// keeping start, both displays and the graph controls visible.
TEST(WiredMainWindow, TheDisplayOnlyLayoutKeepsItsHiddenControlsHidden) {
    WiredWindow w(kDisplayOnlyLayout);
    for (int id : {ctl::kInterfaceGroup, ctl::kPeakRadio, ctl::kSystecRadio, ctl::kNiCanRadio,
                   ctl::kSocketCanRadio, ctl::kProtocolList, ctl::kBaudList, ctl::kNodeIdEdit, ctl::kLineList,
                   ctl::kTabs, ctl::kModifyParameters}) {
        EXPECT_FALSE(w.window.Control(id)->isVisible()) << id;
    }
    for (int id : {ctl::kStart, ctl::kPositionDisplay, ctl::kVelocityDisplay, ctl::kGraphPosition,
                   ctl::kSetupGraph}) {
        EXPECT_TRUE(w.window.Control(id)->isVisible()) << id;
    }
}

TEST(WiredMainWindow, TabSwitchesShowTheLogThenTheMessagesAgain) {
    WiredWindow w(kStandardLayout);
    w.logic->AddMessage("first");
    w.logic->AddMessage("second");
    w.adapter.GetLog().Append("RX<- 123");
    auto* tabs = w.window.Control(ctl::kTabs);
    ASSERT_NE(tabs, nullptr);
    // The expected count is read from the log itself rather than taken as one.
    const int logLines = static_cast<int>(w.adapter.GetLog().Size());
    // Tab 1 fills the line list from the adapter's log and selects its last line.
    qobject_cast<QTabWidget*>(tabs)->setCurrentIndex(1);
    EXPECT_EQ(w.window.ListCount(ctl::kLineList), logLines);
    EXPECT_EQ(w.window.GetSelection(ctl::kLineList), logLines - 1);
    // Back on tab 0 the list is rebuilt from the added messages, in order.
    qobject_cast<QTabWidget*>(tabs)->setCurrentIndex(0);
    ASSERT_EQ(w.window.ListCount(ctl::kLineList), 2);
    EXPECT_EQ(w.window.ListText(ctl::kLineList, 0), "first");
    EXPECT_EQ(w.window.ListText(ctl::kLineList, 1), "second");
}

}  // namespace
}  // namespace trelvin::ui::qt
