// The main test window's logic against recording fakes: opening, the
// protocol, baud, interface, tab and graph-channel handlers, Help, close and
// the settings, events arriving during a UI-thread wait.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsProfile.h"
#include "can/CanAdapter.h"
#include "common/MessageCatalogue.h"
#include "sensor/ConnectionFactory.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeConnection.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"

namespace trelvin::ui {
namespace {

using test::FakeAdapter;
using test::FakeConnection;
using test::FakeVariant;
using test::FakeVariantOf;

// The nine rates in list order; each entry's item data is 1 << index, so "500 kbit/sec" at index 3
// carries code 8 and "250 kbit/sec" at index 4 carries code 16.
const std::vector<std::string> kAllRates = {"1 Mbit/sec",   "800 kbit/sec", "615 kbit/sec",
                                            "500 kbit/sec", "250 kbit/sec", "125 kbit/sec",
                                            "50 kbit/sec",  "20 kbit/sec",  "10 kbit/sec"};
// The interface radios in the order of interface kinds 0 to 3, as the InterfaceChange cases pair
// them.
constexpr int kRadios[] = {ctl::kSystecRadio, ctl::kPeakRadio, ctl::kNiCanRadio, ctl::kSocketCanRadio};

// A window over fakes. Connections come from FakeVariantOf unless a test
// overrides a variant.
class WindowTest : public testing::Test {
protected:
    // Builds the window without opening it, so a test can install hooks before Open runs; a null
    // adapter is passed when withAdapter is false.
    void Make(bool withAdapter = true, int layout = kMainLayoutStandard) {
        window = std::make_unique<MainTestWindow>(ui.view, ui.services, ui.graph,
                                                  withAdapter ? &adapter : nullptr, layout);
        window->SetConnectionMaker([this](int index, CanAdapter& a) -> std::unique_ptr<SensorConnection> {
            // Indices outside 0 to 4 get no connection; every other connection is recorded in
            // `built` and reports stop, destroy and start into connectionEvents, so their order
            // can be checked.
            if (index < 0 || index > 4) return nullptr;
            auto it = variants.find(index);
            FakeVariant variant = it == variants.end() ? FakeVariantOf(index) : it->second;
            variant.events = &connectionEvents;
            auto connection = std::make_unique<FakeConnection>(a, index, variant);
            built.push_back(connection.get());
            return connection;
        });
        window->SetProgramFolder(folder.Path());
    }
    void Open(bool withAdapter = true, int layout = kMainLayoutStandard) {
        Make(withAdapter, layout);
        window->Open();
    }
    // The cast holds because the maker above is the only source of connections in these fixture
    // tests.
    FakeConnection* Connection() const { return static_cast<FakeConnection*>(window->GetConnection()); }
    std::vector<std::string> BaudTexts() const {
        std::vector<std::string> texts;
        for (const auto& e : ui.view.Find(ctl::kBaudList).entries) texts.push_back(e.text);
        return texts;
    }
    std::string SelectedBaudText() const {
        const int sel = ui.view.GetSelection(ctl::kBaudList);
        // A selection of -1 means nothing is selected and reads as an empty string.
        return sel < 0 ? "" : ui.view.ListText(ctl::kBaudList, sel);
    }
    void SelectProtocol(int index) {
        ui.view.Pick(ctl::kProtocolList, index);
        // The protocol list command must report itself handled; ASSERT ends the test at once
        // otherwise.
        ASSERT_TRUE(window->OnCommand(ctl::kProtocolList));
    }
    bool Has(const std::string& entry) const {
        for (const auto& line : ui.journal)
            if (line == entry) return true;
        return false;
    }

    test::FakeUi ui;
    FakeAdapter adapter{kAdapterPeak};
    std::map<int, FakeVariant> variants;
    std::vector<FakeConnection*> built;  // only the last one is alive
    std::vector<std::string> connectionEvents;
    test::TempDir folder;
    std::unique_ptr<MainTestWindow> window;
};

// ---- Opening ------------------------------------------------------------------

TEST_F(WindowTest, OpensWithoutACanSetupSectionInTheDefaultState) {
    Open();
    EXPECT_EQ(ui.view.caption, "VKT Trelvin V2.35");
    EXPECT_EQ(window->GetProtocolIndex(), 0);
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), 0);
    ASSERT_NE(Connection(), nullptr);
    EXPECT_EQ(Connection()->ProtocolIndex(), 0);
    EXPECT_TRUE(Connection()->Started());
    EXPECT_EQ(BaudTexts(), kAllRates);
    // The default 500 kbit/sec sits at index 3, so the adapter gets code 1 << 3 = 8, and only
    // once.
    EXPECT_EQ(SelectedBaudText(), "500 kbit/sec");
    EXPECT_EQ(adapter.baudCalls, std::vector<uint32_t>{8});
    EXPECT_FALSE(ui.view.IsVisible(ctl::kAdapterStatus));  // the rate was set
    EXPECT_EQ(ui.view.GetText(ctl::kNodeIdEdit), "7F");     // the variant's default
    EXPECT_EQ(window->GetUpdatePeriod(), 100);
    EXPECT_EQ(window->GetBaudWait(), 1000);
    EXPECT_TRUE(ui.timers.Running(kTimerStartupCheck));
    EXPECT_EQ(ui.timers.Period(kTimerStartupCheck), 100);
    EXPECT_EQ(window->GetTestState().phase, 3);
    EXPECT_EQ(window->GetTestState().step, 13);
    EXPECT_TRUE(ui.messages.boxes.empty());
}

TEST_F(WindowTest, OpeningSetsCaptionsListsAndDisplays) {
    adapter.description = "PEAK USB CAN Adapter";
    // The placeholder's rectangle must become the chart area unchanged.
    ui.view.At(ctl::kGraphPlaceholder).rect = Rect{10, 20, 300, 200};
    Open();
    const std::map<int, std::string> captions = {
        {ctl::kInterfaceGroup, "CAN Hardware Interface"}, {ctl::kProtocolLabel, "CAN Protocol"},
        {ctl::kBaudLabel, "Baud Rate"},                   {ctl::kNodeIdLabel, "Node ID"},
        {ctl::kNodeIdUnit, "hexadecimal"},                {ctl::kStart, "Start"},
        {ctl::kStop, "Stop"},                             {ctl::kSearchSensor, "Search For Sensor..."},
        {ctl::kPositionLabel, "Position (mm)"},           {ctl::kVelocityLabel, "Velocity (mm/sec)"},
        {ctl::kGraphChannelGroup, "Graph Channel"},       {ctl::kStatusBitGroup, "Status Bits"},
        {ctl::kModifyParameters, "Modify Parameters..."}, {ctl::kSetupGraph, "Setup Graph..."},
        {ctl::kResetGraph, "Reset Graph"},                {ctl::kPrint, "Print..."},
        {ctl::kHelp, "Help..."},                          {ctl::kGraphPosition, "Position"},
        {ctl::kGraphVelocity, "Velocity"},                {ctl::kAdapterDescription, "PEAK USB CAN Adapter"},
    };
    for (const auto& [id, text] : captions) EXPECT_EQ(ui.view.GetText(id), text) << id;
    EXPECT_EQ(ui.view.Find(ctl::kTabs).tabs, (std::vector<std::string>{"Messages", "Communications Log"}));
    EXPECT_EQ(ui.view.Lines(ctl::kProtocolList),
              (std::vector<std::string>{"CANOpen Protocol (Q51)", "J1939 Y63 Version", "J1939 Y64 Version",
                                        "J1939 Y61 Version", "CANOpen Safety (X51)", "Search Sensor Protocol"}));
    EXPECT_EQ(ui.view.GetBackColor(ctl::kPositionDisplay), kBlack);
    EXPECT_EQ(ui.view.GetTextColor(ctl::kPositionDisplay), kGreen);
    EXPECT_EQ(ui.view.GetBackColor(ctl::kVelocityDisplay), kBlack);
    EXPECT_EQ(ui.view.GetTextColor(ctl::kVelocityDisplay), kYellow);
    ASSERT_TRUE(ui.graph.chartArea.has_value());
    EXPECT_EQ(*ui.graph.chartArea, (Rect{10, 20, 300, 200}));
    // The chart exists before the channel change talks to it.
    ASSERT_FALSE(ui.graph.calls.empty());
    EXPECT_EQ(ui.graph.calls.front(), "CreateChart");
    EXPECT_EQ(ui.graph.title, "Position (mm)");
}

// A stored Protocol text and the list index it should open with.
struct StoredProtocolCase {
    const char* stored;
    int index;
};

class StoredProtocol : public WindowTest, public testing::WithParamInterface<StoredProtocolCase> {};

TEST_P(StoredProtocol, ReadsAsAListEntry) {
    ui.settings.Set("CANSetup", "Protocol", GetParam().stored);
    Open();
    EXPECT_EQ(window->GetProtocolIndex(), GetParam().index);
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), GetParam().index);
    ASSERT_NE(Connection(), nullptr);
    EXPECT_EQ(Connection()->ProtocolIndex(), GetParam().index);
}

// Only 0 to 4 open as that variant; 5, out-of-range, negative and non-numeric texts all open at
// index 0.
INSTANTIATE_TEST_SUITE_P(Values, StoredProtocol,
                         testing::Values(StoredProtocolCase{"3", 3}, StoredProtocolCase{"4", 4},
                                         StoredProtocolCase{"5", 0},  // "run detection" is never stored
                                         StoredProtocolCase{"6", 0}, StoredProtocolCase{"99", 0},
                                         StoredProtocolCase{"-2", 0}, StoredProtocolCase{"Y63", 0}));

struct NodeIdCase {
    const char* name;
    int protocol;
    const char* stored;  // nullptr: missing
    const char* shown;
    uint32_t connectionNode;
};

class StoredNodeId : public WindowTest, public testing::WithParamInterface<NodeIdCase> {};

// The edit shows the node as two upper-case hex digits, and the connection and the window hold the
// same number.
TEST_P(StoredNodeId, IsTheVariantDefaultOrClampedIntoItsRange) {
    const NodeIdCase& c = GetParam();
    ui.settings.Set("CANSetup", "Protocol", std::to_string(c.protocol));
    if (c.stored) ui.settings.Set("CANSetup", "NodeID", c.stored);
    Open();
    EXPECT_EQ(ui.view.GetText(ctl::kNodeIdEdit), c.shown);
    EXPECT_EQ(Connection()->GetNodeId(), c.connectionNode);
    EXPECT_EQ(window->GetNodeId(), static_cast<int>(c.connectionNode));
}

// Worked cases: a missing, zero, negative or non-numeric CANopen value takes the default 0x7F; 5
// shows "05"; 200 is clamped to 127, "7F"; J1939 defaults to 0xF7, 171 shows "AB", and 300 and
// 2147483647 are clamped to 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredNodeId,
    testing::Values(NodeIdCase{"CanOpenMissing", 0, nullptr, "7F", 0x7F},
                    NodeIdCase{"CanOpenZero", 0, "0", "7F", 0x7F},
                    NodeIdCase{"CanOpenNegative", 0, "-5", "7F", 0x7F},
                    NodeIdCase{"CanOpenInRange", 0, "5", "05", 5},
                    NodeIdCase{"CanOpenHighest", 0, "127", "7F", 127},
                    NodeIdCase{"CanOpenAboveRange", 0, "200", "7F", 127},
                    NodeIdCase{"CanOpenGarbage", 0, "x12", "7F", 0x7F},
                    NodeIdCase{"J1939Zero", 1, "0", "F7", 0xF7},
                    NodeIdCase{"J1939InRange", 2, "171", "AB", 0xAB},
                    NodeIdCase{"J1939AboveRange", 3, "300", "FF", 0xFF},
                    NodeIdCase{"J1939Huge", 3, "2147483647", "FF", 0xFF}),
    [](const testing::TestParamInfo<NodeIdCase>& info) { return std::string(info.param.name); });

// A stored 3 lies below the variant's lowest address 0x10, so it is raised to 0x10 and shown as
// "10".
TEST_F(WindowTest, NodeIdBelowTheLowestAddressIsRaised) {
    FakeVariant v = FakeVariantOf(0);
    v.lowest = 0x10;
    variants[0] = v;
    ui.settings.Set("CANSetup", "NodeID", "3");
    Open();
    EXPECT_EQ(ui.view.GetText(ctl::kNodeIdEdit), "10");
}

// ---- Baud list ------------------------------------------------------------------

TEST_F(WindowTest, J1939FirstProtocolKeepsItsOneEntryBaudList) {
    // With J1939 variant 1 first, the list holds only 250 kbit/sec, with the same item data 16
    // that index 4 has in the full list.
    ui.settings.Set("CANSetup", "Protocol", "1");
    ui.settings.Set("CANSetup", "BaudRate", "16");
    Open();
    EXPECT_EQ(BaudTexts(), std::vector<std::string>{"250 kbit/sec"});
    EXPECT_EQ(ui.view.ListItemData(ctl::kBaudList, 0), 16);
    EXPECT_EQ(SelectedBaudText(), "250 kbit/sec");
    EXPECT_EQ(adapter.baudCalls, std::vector<uint32_t>{16});

    // A CANopen variant chosen later does not refill the list.
    SelectProtocol(0);
    EXPECT_EQ(Connection()->ProtocolIndex(), 0);
    EXPECT_EQ(BaudTexts(), std::vector<std::string>{"250 kbit/sec"});
    EXPECT_EQ(adapter.baudCalls, (std::vector<uint32_t>{16, 16}));
}

TEST_F(WindowTest, CanOpenFirstProtocolKeepsAllNineRatesForJ1939) {
    Open();
    // The list is filled once, from the variant chosen at opening, so switching to J1939 variant 2
    // keeps all nine entries.
    SelectProtocol(2);
    EXPECT_EQ(Connection()->ProtocolIndex(), 2);
    EXPECT_EQ(BaudTexts(), kAllRates);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ui.view.ListItemData(ctl::kBaudList, i), 1 << i);
}

struct StoredBaudCase {
    const char* stored;
    const char* selected;
};

class StoredBaud : public WindowTest, public testing::WithParamInterface<StoredBaudCase> {};

// The stored code is matched against the item data: 256 = 1 << 8 selects "10 kbit/sec" and 32 = 1
// << 5 selects "125 kbit/sec", while 3 (two bits set), 512 (past the list), negative and
// non-numeric texts fall back to 500 kbit/sec.
TEST_P(StoredBaud, SelectsAndAppliesTheStoredRate) {
    ui.settings.Set("CANSetup", "BaudRate", GetParam().stored);
    Open();
    EXPECT_EQ(SelectedBaudText(), GetParam().selected);
    ASSERT_EQ(adapter.baudCalls.size(), 1u);
    EXPECT_EQ(window->GetBaudCode(), static_cast<int>(adapter.baudCalls[0]));
    EXPECT_FALSE(ui.view.IsVisible(ctl::kAdapterStatus));
}

// Codes that are no single rate read as 500 kbit/s.
INSTANTIATE_TEST_SUITE_P(Values, StoredBaud,
                         testing::Values(StoredBaudCase{"1", "1 Mbit/sec"}, StoredBaudCase{"256", "10 kbit/sec"},
                                         StoredBaudCase{"32", "125 kbit/sec"}, StoredBaudCase{"3", "500 kbit/sec"},
                                         StoredBaudCase{"-9", "500 kbit/sec"}, StoredBaudCase{"512", "500 kbit/sec"},
                                         StoredBaudCase{"fast", "500 kbit/sec"}));

TEST_F(WindowTest, StoredRateTheVariantLacksLeavesTheListUnselectedAndTheAdapterAlone) {
    // The default 500 kbit/s with a J1939 variant, and a code that is no rate.
    for (const char* stored : {"8", "3"}) {
        adapter.baudCalls.clear();
        ui.settings.Set("CANSetup", "Protocol", "1");
        ui.settings.Set("CANSetup", "BaudRate", stored);
        Open();
        EXPECT_EQ(BaudTexts(), std::vector<std::string>{"250 kbit/sec"}) << stored;
        EXPECT_EQ(ui.view.GetSelection(ctl::kBaudList), -1) << stored;
        EXPECT_TRUE(adapter.baudCalls.empty()) << stored;
        // The fake view outlives the window, so the old window is destroyed and the baud list
        // emptied to start each round from a blank control.
        window.reset();
        ui.view.At(ctl::kBaudList) = {};
    }
}

TEST_F(WindowTest, BaudChangeSetsTheAdapterRate) {
    Open();
    // Index 4 carries code 16, which goes straight to the adapter.
    ui.view.Pick(ctl::kBaudList, 4);  // 250 kbit/s
    window->OnCommand(ctl::kBaudList);
    EXPECT_EQ(adapter.baudCalls.back(), 16u);
    EXPECT_EQ(window->GetBaudCode(), 16);
    EXPECT_FALSE(ui.view.IsVisible(ctl::kAdapterStatus));
}

struct BaudFailureCase {
    const char* interfaceValue;
    const char* text;
};

class BaudFailure : public WindowTest, public testing::WithParamInterface<BaudFailureCase> {};

TEST_P(BaudFailure, ShowsTheAdapterErrorAndKeepsTheChosenCode) {
    if (GetParam().interfaceValue) ui.settings.Set("CANSetup", "Interface", GetParam().interfaceValue);
    Open();
    // A zero result from the adapter's rate call counts as a failure; the window still keeps code
    // 32 (index 5) and shows the status in red on silver.
    adapter.baudResult = 0;
    ui.view.Pick(ctl::kBaudList, 5);  // 125 kbit/s
    window->OnCommand(ctl::kBaudList);
    EXPECT_EQ(window->GetBaudCode(), 32);
    EXPECT_TRUE(ui.view.IsVisible(ctl::kAdapterStatus));
    EXPECT_EQ(ui.view.GetBackColor(ctl::kAdapterStatus), kSilver);
    EXPECT_EQ(ui.view.GetTextColor(ctl::kAdapterStatus), kRed);
    EXPECT_EQ(ui.view.GetText(ctl::kAdapterStatus), GetParam().text);
}

// The status text follows the stored Interface: missing or "1" gives the USB error, "2" its board
// text, and "0" and "3" an empty text.
INSTANTIATE_TEST_SUITE_P(Interface, BaudFailure,
                         testing::Values(BaudFailureCase{nullptr, "USB Device Error"},
                                         BaudFailureCase{"1", "USB Device Error"},
                                         BaudFailureCase{"2", "National Instruments CAN Board not found"},
                                         BaudFailureCase{"0", ""}, BaudFailureCase{"3", ""}));

// ---- No adapter ------------------------------------------------------------------

struct NoAdapterCase {
    const char* name;
    const char* interfaceValue;
    const char* text;
    int checkedRadio;
};

class NoAdapter : public WindowTest, public testing::WithParamInterface<NoAdapterCase> {};

TEST_P(NoAdapter, OpensInTheAdapterErrorState) {
    const NoAdapterCase& c = GetParam();
    if (c.interfaceValue) ui.settings.Set("CANSetup", "Interface", c.interfaceValue);
    // Opening without an adapter builds no connection, yet fills the protocol list; the baud list
    // stays empty.
    Open(false);
    EXPECT_EQ(window->GetConnection(), nullptr);
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(ui.view.ListCount(ctl::kProtocolList), 6);
    EXPECT_EQ(ui.view.ListCount(ctl::kBaudList), 0);
    EXPECT_TRUE(ui.view.IsVisible(ctl::kAdapterStatus));
    EXPECT_EQ(ui.view.GetBackColor(ctl::kAdapterStatus), kSilver);
    EXPECT_EQ(ui.view.GetTextColor(ctl::kAdapterStatus), kRed);
    EXPECT_EQ(ui.view.GetText(ctl::kAdapterStatus), c.text);
    // Exactly one radio is checked, the one the case names.
    for (int radio : kRadios) EXPECT_EQ(ui.view.IsChecked(radio), radio == c.checkedRadio) << radio;
    EXPECT_EQ(ui.view.GetText(c.checkedRadio).empty(), false);

    // Timer 2 tells the operator, once.
    window->OnTimer(kTimerStartupCheck);
    // The startup timer stops itself, so the operator sees the no-hardware box once.
    EXPECT_FALSE(ui.timers.Running(kTimerStartupCheck));
    EXPECT_EQ(ui.messages.Texts(), std::vector<std::string>{kNoHardwareText});
}

// Non-numeric "usb" behaves like a missing value, while "7" checks kPeakRadio and leaves the
// status text empty.
INSTANTIATE_TEST_SUITE_P(
    Interface, NoAdapter,
    testing::Values(NoAdapterCase{"Missing", nullptr, "USB Device Error", ctl::kSystecRadio},
                    NoAdapterCase{"Peak", "1", "USB Device Error", ctl::kPeakRadio},
                    NoAdapterCase{"NiCan", "2", "National Instruments CAN Board not found", ctl::kNiCanRadio},
                    NoAdapterCase{"Systec", "0", "", ctl::kSystecRadio},
                    NoAdapterCase{"SocketCan", "3", "", ctl::kSocketCanRadio},
                    NoAdapterCase{"Seven", "7", "", ctl::kPeakRadio},
                    NoAdapterCase{"Garbage", "usb", "USB Device Error", ctl::kSystecRadio}),
    [](const testing::TestParamInfo<NoAdapterCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, NiCanRadioReadsNiCanWhenItIsTheStoredKind) {
    ui.settings.Set("CANSetup", "Interface", "2");
    Open(false);
    EXPECT_EQ(ui.view.GetText(ctl::kNiCanRadio), "NI CAN");
    EXPECT_TRUE(ui.view.IsChecked(ctl::kNiCanRadio));
    EXPECT_TRUE(ui.view.IsVisible(ctl::kNiCanRadio));
}

// Without an adapter, the protocol list still changes the index, and the detection entry falls
// back to 0; the baud list, tabs and buttons are handled but build no connection and show no log.
TEST_F(WindowTest, WithoutAnAdapterTheListsAndTabsTouchNothing) {
    ui.settings.Set("CANSetup", "Protocol", "2");
    Open(false);
    SelectProtocol(3);
    EXPECT_EQ(window->GetProtocolIndex(), 3);
    SelectProtocol(kProtocolDetectEntry);  // nothing to detect with
    EXPECT_EQ(window->GetProtocolIndex(), 0);
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), 0);
    window->OnCommand(ctl::kBaudList);
    ui.view.PickTab(ctl::kTabs, 1);
    window->OnCommand(ctl::kTabs);
    EXPECT_EQ(ui.view.ListCount(ctl::kLineList), 0);
    for (int id : {ctl::kStart, ctl::kStop, ctl::kSearchSensor, ctl::kDetectProtocol, ctl::kModifyParameters,
                   ctl::kSetupGraph, ctl::kPrint, ctl::kPrintPdf})
        EXPECT_TRUE(window->OnCommand(id));
    EXPECT_TRUE(built.empty());
}

// ---- Protocol change and connection rebuild ----------------------------------------------

TEST_F(WindowTest, ProtocolChangeRebuildsTheConnection) {
    Open();
    // The timer calls are cleared and syncCountdown is made non-zero, so the checks below show
    // that the rebuild resets both.
    ui.timers.calls.clear();
    window->GetTestState().syncCountdown = 7;
    connectionEvents.clear();
    SelectProtocol(2);
    // The old one is stopped and destroyed before the new one starts.
    EXPECT_EQ(connectionEvents, (std::vector<std::string>{"stop 0", "destroy 0", "start 2"}));
    EXPECT_EQ(Connection()->ProtocolIndex(), 2);
    EXPECT_TRUE(Connection()->Started());
    // The rebuild zeroes syncCountdown and starts the startup check timer again.
    EXPECT_EQ(window->GetTestState().syncCountdown, 0);
    EXPECT_TRUE(ui.timers.Running(kTimerStartupCheck));
    EXPECT_EQ(window->GetProtocolIndex(), 2);
}

TEST_F(WindowTest, SafetyVariantAsksForItsSafetyParameterWrite) {
    ui.settings.Set("CANSetup", "Protocol", "4");
    Open();
    // Variant 4 sets parameter 19 to 1 on its connection; variant 0 leaves it at 0.
    EXPECT_EQ(Connection()->GetParameter(19), 1u);
    SelectProtocol(0);  // the CANopen variant without it
    EXPECT_EQ(Connection()->GetParameter(19), 0u);
}

TEST_F(WindowTest, StatusBitLabelsComeFromTheConnectionOnYellow) {
    ui.settings.Set("CANSetup", "Protocol", "3");
    Open();
    for (int i = 0; i < 10; ++i) {
        // The fake connection names bit i of protocol 3 "B3" followed by i, so these labels come
        // from the connection, not from the window.
        EXPECT_EQ(ui.view.GetText(ctl::kStatusBits[i]), "B3" + std::to_string(i));
        EXPECT_EQ(ui.view.GetBackColor(ctl::kStatusBits[i]), kYellow);
    }
}

struct StatusBitsCase {
    int layout;
    int protocol;
    bool visible;
};

class StatusBits : public WindowTest, public testing::WithParamInterface<StatusBitsCase> {};

TEST_P(StatusBits, GroupShownOnlyForJ1939InTheStandardLayout) {
    // Under layout 102 the group shows for protocols 1 to 3 and hides for 0 and 4; under layout
    // 107 it stays hidden for every protocol tried.
    Open(true, GetParam().layout);
    SelectProtocol(GetParam().protocol);
    EXPECT_EQ(ui.view.IsVisible(ctl::kStatusBitGroup), GetParam().visible);
    for (int id : ctl::kStatusBits) EXPECT_EQ(ui.view.IsVisible(id), GetParam().visible) << id;
}

INSTANTIATE_TEST_SUITE_P(
    LayoutAndProtocol, StatusBits,
    testing::Values(StatusBitsCase{102, 0, false}, StatusBitsCase{102, 1, true}, StatusBitsCase{102, 2, true},
                    StatusBitsCase{102, 3, true}, StatusBitsCase{102, 4, false}, StatusBitsCase{107, 0, false},
                    StatusBitsCase{107, 1, false}, StatusBitsCase{107, 2, false}, StatusBitsCase{107, 3, false}));

TEST_F(WindowTest, DetectionEntryTakesTheDetectedProtocol) {
    ui.settings.Set("CANSetup", "Protocol", "3");
    Make();
    int detections = 0;
    window->GetHooks().determineProtocol = [&](MainTestWindow& w) {
        ++detections;
        // Detection works on the connection of the first variant.
        EXPECT_EQ(static_cast<FakeConnection*>(w.GetConnection())->ProtocolIndex(), 0);
        return 2;
    };
    window->Open();
    connectionEvents.clear();
    // Choosing the detection entry first rebuilds onto variant 0, runs determineProtocol once,
    // then rebuilds onto the protocol it returns, so the events show two full stop, destroy and
    // start rounds.
    SelectProtocol(kProtocolDetectEntry);
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(window->GetProtocolIndex(), 2);
    EXPECT_EQ(connectionEvents,
              (std::vector<std::string>{"stop 3", "destroy 3", "start 0", "stop 0", "destroy 0", "start 2"}));
    EXPECT_EQ(Connection()->ProtocolIndex(), 2);
}

TEST_F(WindowTest, DetectionThatFindsNothingKeepsTheFirstVariantsConnection) {
    Make();
    // The hook returns kProtocolUndetermined, so detection ends without a second rebuild.
    window->GetHooks().determineProtocol = [](MainTestWindow&) { return kProtocolUndetermined; };
    window->Open();
    ui.timers.calls.clear();
    SelectProtocol(kProtocolDetectEntry);
    EXPECT_EQ(window->GetProtocolIndex(), kProtocolUndetermined);
    EXPECT_EQ(Connection()->ProtocolIndex(), 0);
    // No timer call at all shows the window does not restart the startup check when detection
    // finds nothing.
    EXPECT_TRUE(ui.timers.calls.empty());  // it stops there
}

TEST_F(WindowTest, FailedWorkerStartClosesTheWindow) {
    FakeVariant v = FakeVariantOf(0);
    // A start result of 0 from the connection makes the window ask for its own close once.
    v.startResult = 0;
    variants[0] = v;
    Open();
    EXPECT_EQ(ui.view.closeRequests, 1);
}

// ---- Graph channel ------------------------------------------------------------------------

TEST_F(WindowTest, VariantWithoutVelocityForcesThePositionChannel) {
    // Variant 1 offers no velocity, so the stored channel 1 is overridden to position and the
    // velocity radio is disabled.
    ui.settings.Set("CANSetup", "Protocol", "1");  // no velocity
    ui.settings.Set("GraphSetup", "GraphChannel", "1");
    Open();
    EXPECT_FALSE(ui.view.IsEnabled(ctl::kGraphVelocity));
    EXPECT_TRUE(ui.view.IsChecked(ctl::kGraphPosition));
    EXPECT_FALSE(ui.view.IsChecked(ctl::kGraphVelocity));
    EXPECT_EQ(window->GetGraphChannel(), 0);
    EXPECT_EQ(ui.graph.title, "Position (mm)");

    // Back to a variant with velocity: the radio is enabled again.
    SelectProtocol(2);
    EXPECT_TRUE(ui.view.IsEnabled(ctl::kGraphVelocity));
}

TEST_F(WindowTest, SwitchingToAVariantWithoutVelocityMovesTheChartToPosition) {
    ui.settings.Set("GraphSetup", "GraphChannel", "1");
    Open();
    EXPECT_EQ(window->GetGraphChannel(), 1);
    EXPECT_EQ(ui.graph.title, "Velocity (mm/sec)");
    SelectProtocol(1);
    EXPECT_EQ(window->GetGraphChannel(), 0);
    EXPECT_EQ(ui.graph.title, "Position (mm)");
    // The forced move to position is also written back to the profile.
    EXPECT_EQ(ui.settings.Get("GraphSetup", "GraphChannel"), "0");
}

TEST_F(WindowTest, GraphChannelChangeStoresTheChannelAndResetsTheChart) {
    Open();
    ui.graph.calls.clear();
    ui.settings.writes.clear();
    ui.view.CheckRadio(ctl::kGraphVelocity, {ctl::kGraphPosition, ctl::kGraphVelocity});
    window->OnCommand(ctl::kGraphVelocity);
    EXPECT_EQ(window->GetGraphChannel(), 1);
    // A channel change sets the title, resets the chart and sets its scale in that order, and
    // stores the channel with a single write.
    EXPECT_EQ(ui.graph.calls, (std::vector<std::string>{"SetYTitle Velocity (mm/sec)", "Reset", "SetScale 99"}));
    EXPECT_EQ(ui.settings.writes, (std::vector<test::MemorySettings::Write>{{"GraphSetup", "GraphChannel", "1"}}));

    ui.view.CheckRadio(ctl::kGraphPosition, {ctl::kGraphPosition, ctl::kGraphVelocity});
    window->OnCommand(ctl::kGraphPosition);
    EXPECT_EQ(window->GetGraphChannel(), 0);
    EXPECT_EQ(ui.graph.title, "Position (mm)");

    ui.graph.calls.clear();
    window->OnCommand(ctl::kResetGraph);
    // Reset Graph only resets the chart: no title, scale or settings call.
    EXPECT_EQ(ui.graph.calls, std::vector<std::string>{"Reset"});
}

// ---- Tabs and messages --------------------------------------------------------------------

TEST_F(WindowTest, TabSwitchingRebuildsTheMessagesInOrderAndShowsALogSnapshot) {
    Open();
    adapter.GetLog().Append("L1");
    adapter.GetLog().Append("L2");
    for (const char* line : {"A", "B", "C"}) window->AddMessage(line);
    // Each added message is selected as it arrives, so after three the selection is index 2.
    EXPECT_EQ(ui.view.GetSelection(ctl::kLineList), 2);
    EXPECT_EQ(window->GetShownLines(), 3);

    ui.view.PickTab(ctl::kTabs, 1);
    window->OnCommand(ctl::kTabs);
    EXPECT_EQ(window->GetCurrentTab(), 1);
    EXPECT_EQ(ui.view.Lines(ctl::kLineList), (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(window->GetShownLines(), 2);
    EXPECT_EQ(ui.view.GetSelection(ctl::kLineList), 1);  // the last line
    // The journal entry records how many log lines the snapshot held.
    EXPECT_TRUE(Has("log 2"));

    // Logged later: not shown until the tab is selected again. A message
    // added meanwhile goes below the log and into the store.
    adapter.GetLog().Append("L3");
    window->AddMessage("D");
    EXPECT_EQ(ui.view.Lines(ctl::kLineList), (std::vector<std::string>{"L1", "L2", "D"}));

    ui.view.PickTab(ctl::kTabs, 0);
    window->OnCommand(ctl::kTabs);
    // The Messages tab is rebuilt from the message store, which also holds "D", added while the
    // log tab was showing.
    EXPECT_EQ(ui.view.Lines(ctl::kLineList), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(window->GetMessageStore(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(window->GetShownLines(), 4);
    EXPECT_EQ(ui.view.GetSelection(ctl::kLineList), 3);

    // Back and forth once more: same order, nothing doubled.
    ui.view.PickTab(ctl::kTabs, 1);
    window->OnCommand(ctl::kTabs);
    // Each visit to the log tab reads the adapter's log again, so "L3" appears now and the earlier
    // "D" does not.
    EXPECT_EQ(ui.view.Lines(ctl::kLineList), (std::vector<std::string>{"L1", "L2", "L3"}));
    ui.view.PickTab(ctl::kTabs, 0);
    window->OnCommand(ctl::kTabs);
    EXPECT_EQ(ui.view.Lines(ctl::kLineList), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(WindowTest, SelectingTheCurrentTabChangesNothing) {
    // Sending the tab command while tab 0 is still selected leaves the list and the count as they
    // were.
    Open();
    window->AddMessage("A");
    window->OnCommand(ctl::kTabs);  // still tab 0
    EXPECT_EQ(ui.view.Lines(ctl::kLineList), std::vector<std::string>{"A"});
    EXPECT_EQ(window->GetShownLines(), 1);
}

TEST_F(WindowTest, EmptyLogSelectsNothing) {
    Open();
    ui.view.PickTab(ctl::kTabs, 1);
    window->OnCommand(ctl::kTabs);
    EXPECT_EQ(window->GetShownLines(), 0);
    // An empty log leaves the selection at -1 rather than selecting a last line.
    EXPECT_EQ(ui.view.GetSelection(ctl::kLineList), -1);
}

// ---- Interface change ---------------------------------------------------------------------

struct InterfaceCase {
    int radio;
    int kind;
};

class InterfaceChange : public WindowTest, public testing::WithParamInterface<InterfaceCase> {};

TEST_P(InterfaceChange, WritesTheKindShowsString105AndCloses) {
    Open();
    ui.journal.clear();
    ui.view.CheckRadio(GetParam().radio,
                       {ctl::kSystecRadio, ctl::kPeakRadio, ctl::kNiCanRadio, ctl::kSocketCanRadio});
    // The radio's kind is written to Interface, and then the box and the close request follow, in
    // that order.
    window->OnCommand(GetParam().radio);
    EXPECT_EQ(ui.settings.Get("CANSetup", "Interface"), std::to_string(GetParam().kind));
    EXPECT_EQ(ui.journal,
              (test::Journal{"box The application must close to finish this action.", "close"}));
}

INSTANTIATE_TEST_SUITE_P(Radios, InterfaceChange,
                         testing::Values(InterfaceCase{ctl::kSystecRadio, 0}, InterfaceCase{ctl::kPeakRadio, 1},
                                         InterfaceCase{ctl::kNiCanRadio, 2},
                                         InterfaceCase{ctl::kSocketCanRadio, 3}));

TEST_F(WindowTest, InterfaceRadiosOfferEveryKindAndCheckTheAdaptersOwn) {
    // Open replaces the window each round, so each adapter kind is checked against a fresh window.
    for (int kind : {0, 1, 2, 3}) {
        adapter.SetKind(kind);
        Open();
        for (int radio : kRadios) {
            EXPECT_TRUE(ui.view.IsVisible(radio)) << radio;
            EXPECT_EQ(ui.view.IsChecked(radio), MainTestWindow::InterfaceKindOfRadio(radio) == kind) << kind;
        }
    }
}

TEST_F(WindowTest, DisplayOnlyLayoutKeepsTheInterfaceRadiosHidden) {
    Open(true, kMainLayoutDisplayOnly);
    // The display-only layout hides the radios but still checks the adapter's own kind, kind 1 for
    // kAdapterPeak.
    for (int radio : kRadios) EXPECT_FALSE(ui.view.IsVisible(radio)) << radio;
    EXPECT_TRUE(ui.view.IsChecked(ctl::kPeakRadio));
}

TEST_F(WindowTest, UnsavedInterfaceChoiceKeepsTheWindowOpen) {
    Open();
    // When the profile refuses writes, the window stays open, explains itself, and the radios
    // return to the kind in use.
    ui.settings.failWrites = true;
    ui.view.CheckRadio(ctl::kSystecRadio, {ctl::kSystecRadio, ctl::kPeakRadio});
    window->OnCommand(ctl::kSystecRadio);
    EXPECT_EQ(ui.view.closeRequests, 0);
    EXPECT_EQ(ui.messages.Texts(), std::vector<std::string>{MainTestWindow::kInterfaceNotSavedText});
    EXPECT_TRUE(ui.view.IsChecked(ctl::kPeakRadio));  // the radio shows the kind in use again
    EXPECT_FALSE(ui.view.IsChecked(ctl::kSystecRadio));
}

// ---- Help ---------------------------------------------------------------------------------

TEST_F(WindowTest, HelpOpensTheManualBesideTheProgram) {
    Open();
    // The manual is looked up in the program folder set by Make and handed to the shell when the
    // file exists.
    const std::string manual = folder.File(kManualFileName);
    test::WriteFile(manual, "%PDF-1.4\n");
    window->OnCommand(ctl::kHelp);
    EXPECT_EQ(ui.shell.opened, std::vector<std::string>{manual});
    EXPECT_TRUE(ui.messages.boxes.empty());
}

TEST_F(WindowTest, HelpExplainsAMissingManualOrViewer) {
    Open();
    const std::string manual = folder.File(kManualFileName);
    // With no manual file, the shell is never asked and a box names the missing path.
    window->OnCommand(ctl::kHelp);
    EXPECT_TRUE(ui.shell.opened.empty());
    EXPECT_EQ(ui.messages.Texts(), std::vector<std::string>{MainTestWindow::ManualMissingText(manual)});

    test::WriteFile(manual, "%PDF-1.4\n");
    ui.shell.failure = "no application is registered for PDF files";
    window->OnCommand(ctl::kHelp);
    EXPECT_EQ(ui.messages.Texts().back(),
              MainTestWindow::ManualViewerFailedText(manual, "no application is registered for PDF files"));

    // An empty program folder gets its own message, whatever the file or the shell would do.
    window->SetProgramFolder("");
    window->OnCommand(ctl::kHelp);
    EXPECT_EQ(ui.messages.Texts().back(), kNoWorkingFolderText);
}

// ---- Close and settings -------------------------------------------------------------------

TEST_F(WindowTest, CloseAndDestructionWriteTheWindowsSettings) {
    // A stored period of 250 is kept as it is and written back unchanged.
    ui.settings.Set("CANSetup", "UpdateTimerPeriod", "250");
    Open();
    SelectProtocol(4);
    ui.view.Pick(ctl::kBaudList, 5);  // picked but not applied: close takes the selection
    // The writes from OnClose are cleared, so the list below holds only what destruction writes:
    // the picked code 32 and the default node 127.
    window->OnClose();
    ui.settings.writes.clear();
    window.reset();
    EXPECT_EQ(ui.settings.writes, (std::vector<test::MemorySettings::Write>{{"CANSetup", "Protocol", "4"},
                                                                           {"CANSetup", "BaudRate", "32"},
                                                                           {"CANSetup", "NodeID", "127"},
                                                                           {"CANSetup", "UpdateTimerPeriod", "250"}}));
}

TEST_F(WindowTest, WindowWritesOnlyItsOwnKeys) {
    Open();
    window->OnClose();
    window.reset();
    std::vector<std::string> keys;
    for (const auto& w : ui.settings.writes) keys.push_back(w.section + "/" + w.key);
    // Only the graph channel and four CANSetup keys are written, in this order; Interface and
    // BaudRateWaitTime are never written.
    EXPECT_EQ(keys, (std::vector<std::string>{"GraphSetup/GraphChannel", "CANSetup/Protocol", "CANSetup/BaudRate",
                                              "CANSetup/NodeID", "CANSetup/UpdateTimerPeriod"}));
}

struct PeriodCase {
    const char* stored;
    int period;
};

class StoredPeriod : public WindowTest, public testing::WithParamInterface<PeriodCase> {};

TEST_P(StoredPeriod, UnusableValuesReadAsTheDefault) {
    ui.settings.Set("CANSetup", "UpdateTimerPeriod", GetParam().stored);
    Open();
    EXPECT_EQ(window->GetUpdatePeriod(), GetParam().period);
}

// Leading digits are taken, so "25ms" reads as 25, while zero, negative and non-numeric values
// read as the default 100.
INSTANTIATE_TEST_SUITE_P(Values, StoredPeriod,
                         testing::Values(PeriodCase{"50", 50}, PeriodCase{"0", 100}, PeriodCase{"-20", 100},
                                         PeriodCase{"fast", 100}, PeriodCase{"25ms", 25}));

TEST_F(WindowTest, UnwritableProfileNeverStopsTheWindow) {
    // Every write fails, yet opening, a protocol change, a channel change, close and destruction
    // all go on, and only one box appears.
    ui.settings.failWrites = true;
    Open();
    SelectProtocol(2);
    ui.view.CheckRadio(ctl::kGraphVelocity, {ctl::kGraphPosition, ctl::kGraphVelocity});
    window->OnCommand(ctl::kGraphVelocity);
    window->OnClose();
    window.reset();
    EXPECT_TRUE(ui.settings.writes.empty());
    EXPECT_EQ(ui.view.closeRequests, 0);
    // The operator is told once, with the profile's reason.
    ASSERT_EQ(ui.messages.boxes.size(), 1u);
    EXPECT_NE(ui.messages.boxes[0].text.find("could not be saved"), std::string::npos);
    EXPECT_NE(ui.messages.boxes[0].text.find("Read-only file system"), std::string::npos);
}

// ---- Events during a UI-thread wait -------------------------------------------------------

TEST_F(WindowTest, TickAndResultArrivingDuringAWaitAreHandledAfterItInOrder) {
    Make();
    test::Journal& j = ui.journal;
    MainTestWindow::Hooks& hooks = window->GetHooks();
    // Hooks must be set before Open; this check waits 500 ms, and ui.wait.during injects events
    // while it waits.
    hooks.startupCheck = [&](MainTestWindow& w) {
        j.push_back("check begins");
        w.Services().wait.WaitMs(500);
        j.push_back("check ends");
    };
    hooks.updateTimer = [&](MainTestWindow&) { j.push_back("timer 1"); };
    hooks.searchTimer = [&](MainTestWindow&) { j.push_back("timer 4"); };
    hooks.connectionResult = [&](MainTestWindow&, uintptr_t result) { j.push_back("result " + std::to_string(result)); };
    hooks.start = [&](MainTestWindow&) { j.push_back("start"); };
    window->Open();

    ui.wait.during = [&](uint32_t) {
        // What the window system lets through while the check waits.
        window->OnTimer(kTimerUpdate);
        window->OnMessage(kMsgConnectionResult, 1, 0);
        window->OnMessage(kMsgConnectionResult, 0, 0);
        // Input is dropped during a wait rather than queued, so "start" never reaches the journal.
        window->OnCommand(ctl::kStart);  // input is not taken during a wait
        window->OnTimer(kTimerSearch);
    };
    j.clear();
    window->OnTimer(kTimerStartupCheck);
    // The startup timer stops before the check runs; the tick, both results and the search tick
    // that arrive during the wait run after it ends, in arrival order.
    EXPECT_EQ(j, (test::Journal{"stop timer 2", "check begins", "wait 500", "wait end", "check ends", "timer 1",
                                "result 1", "result 0", "timer 4"}));
    // The fake clock shows that the wait did take its full 500 ms.
    EXPECT_EQ(ui.clock.SleptMs(), 500u);
}

TEST_F(WindowTest, EventsQueuedByADeferredHandlerStillRunInArrivalOrder) {
    Make();
    test::Journal& j = ui.journal;
    bool waited = false;
    window->GetHooks().updateTimer = [&](MainTestWindow& w) {
        j.push_back("timer 1");
        if (!waited) {
            waited = true;
            // Only the first tick waits; the result that arrives during its wait runs after that
            // tick and before the second one.
            ui.wait.during = [&](uint32_t) { window->OnMessage(kMsgConnectionResult, 7, 0); };
            w.Services().wait.WaitMs(50);
            // Clearing `during` keeps the second tick's handling free of injected events.
            ui.wait.during = nullptr;
        }
    };
    window->GetHooks().connectionResult = [&](MainTestWindow&, uintptr_t r) { j.push_back("result " + std::to_string(r)); };
    window->Open();
    j.clear();
    window->OnTimer(kTimerUpdate);
    window->OnTimer(kTimerUpdate);
    EXPECT_EQ(j, (test::Journal{"timer 1", "wait 50", "wait end", "result 7", "timer 1"}));
}

TEST_F(WindowTest, ResultsReachTheTestSequenceOnlyForTheResultMessage) {
    Make();
    std::vector<uintptr_t> results;
    window->GetHooks().connectionResult = [&](MainTestWindow&, uintptr_t r) { results.push_back(r); };
    window->Open();
    window->OnMessage(kMsgConnectionResult, 1, 0);
    window->OnMessage(kMsgDialogResult, 1, 0);
    // Only kMsgConnectionResult reaches the connectionResult hook; the dialog result message with
    // the same value does not.
    EXPECT_EQ(results, std::vector<uintptr_t>{1});
}

TEST_F(WindowTest, ButtonsOfLaterWorkCallTheirHooks) {
    Make();
    std::vector<std::string> called;
    MainTestWindow::Hooks& h = window->GetHooks();
    h.start = [&](MainTestWindow&) { called.push_back("start"); };
    h.stop = [&](MainTestWindow&) { called.push_back("stop"); };
    h.searchSensor = [&](MainTestWindow&) { called.push_back("search"); };
    h.detectProtocol = [&](MainTestWindow&) { called.push_back("detect"); };
    h.modifyParameters = [&](MainTestWindow&) { called.push_back("modify"); };
    h.setupGraph = [&](MainTestWindow&) { called.push_back("setup graph"); };
    h.print = [&](MainTestWindow&) { called.push_back("print"); };
    h.printPdf = [&](MainTestWindow&) { called.push_back("pdf"); };
    window->Open();
    for (int id : {ctl::kStart, ctl::kStop, ctl::kSearchSensor, ctl::kDetectProtocol, ctl::kModifyParameters,
                   ctl::kSetupGraph, ctl::kPrint, ctl::kPrintPdf})
        EXPECT_TRUE(window->OnCommand(id));
    EXPECT_EQ(called, (std::vector<std::string>{"start", "stop", "search", "detect", "modify", "setup graph", "print",
                                                "pdf"}));
    // The logo is not handled, so OnCommand returns false for it.
    EXPECT_FALSE(window->OnCommand(ctl::kLogo));
}

// ---- The real connections ---------------------------------------------------------------

TEST(WindowWithRealConnections, BaudListsOfTheVariants) {
    struct Case {
        int protocol;
        std::vector<std::string> rates;
    };
    const std::vector<Case> cases = {{0, kAllRates},
                                     {1, {"250 kbit/sec"}},
                                     {2, {"250 kbit/sec"}},
                                     {3, {"250 kbit/sec"}},
                                     {4, kAllRates}};
    for (const Case& c : cases) {
        test::FakeUi ui;
        ui.settings.Set("CANSetup", "Protocol", std::to_string(c.protocol));
        FakeAdapter adapter;
        {
            MainTestWindow window(ui.view, ui.services, ui.graph, &adapter, kMainLayoutStandard);
            window.Open();
            ASSERT_NE(window.GetConnection(), nullptr) << c.protocol;
            std::vector<std::string> texts;
            for (const auto& e : ui.view.Find(ctl::kBaudList).entries) texts.push_back(e.text);
            EXPECT_EQ(texts, c.rates) << c.protocol;
            EXPECT_EQ(ui.view.IsEnabled(ctl::kGraphVelocity), c.protocol != 1) << c.protocol;
            window.OnClose();
        }
        // OnClose writes the protocol back, so the profile holds the index the window opened with.
        EXPECT_EQ(ui.settings.Get("CANSetup", "Protocol"), std::to_string(c.protocol));
    }
}

}  // namespace
}  // namespace trelvin::ui

namespace trelvin::ui {
namespace {

// The window over the program's own INI profile.
struct ProfileRun {
    // Runs one open and close of the window over a real SettingsProfile at `path`, with the other
    // services from FakeUi.
    explicit ProfileRun(const std::string& path) : profile(path) {}
    void OpenAndClose(CanAdapter* adapter) {
        // The services are rebuilt so that the settings slot is the real profile instead of the
        // fake one.
        UiServices services{ui.timers, ui.wait, ui.cursor, ui.files, ui.shell, ui.messages, profile};
        MainTestWindow window(ui.view, services, ui.graph, adapter, kMainLayoutStandard);
        window.Open();
        protocol = window.GetProtocolIndex();
        baud = window.GetBaudCode();
        node = window.GetNodeId();
        period = window.GetUpdatePeriod();
        // The values are read before OnClose, so they show what opening produced.
        window.OnClose();
    }
    test::FakeUi ui;
    SettingsProfile profile;
    // -1 marks a value that was never read.
    int protocol = -1, baud = -1, node = -1, period = -1;
};

// Neither the file nor its config folder exists, so opening uses the defaults and the close
// creates both, with the four keys the window writes.
TEST(WindowWithRealProfile, MissingProfileGivesDefaultsAndTheCloseCreatesIt) {
    test::TempDir dir;
    const std::string path = dir.File("config/Trelvin.ini");
    FakeAdapter adapter;
    ProfileRun run(path);
    run.OpenAndClose(&adapter);
    EXPECT_EQ(run.protocol, 0);
    EXPECT_EQ(run.baud, 8);
    EXPECT_EQ(run.period, 100);
    SettingsProfile reread(path);
    EXPECT_EQ(reread.ReadInt("CANSetup", "Protocol", -1), 0);
    EXPECT_EQ(reread.ReadInt("CANSetup", "BaudRate", -1), 8);
    EXPECT_EQ(reread.ReadInt("CANSetup", "NodeID", -1), 127);  // the Q51 default
    EXPECT_EQ(reread.ReadInt("CANSetup", "UpdateTimerPeriod", -1), 100);
    // Keys the program only reads are not created.
    EXPECT_EQ(reread.ReadInt("CANSetup", "Interface", -1), -1);
    EXPECT_EQ(reread.ReadInt("CANSetup", "BaudRateWaitTime", -1), -1);
}

TEST(WindowWithRealProfile, GarbageValuesOpenInTheDefaultStateAndKeepTheOperatorsOtherLines) {
    test::TempDir dir;
    const std::string path = dir.File("Trelvin.ini");
    test::WriteFile(path,
                    "; operator's notes\n[CANSetup]\nProtocol=banana\nBaudRate=-9\nNodeID=zz\n"
                    "UpdateTimerPeriod=0\nInterface=\nShowFactory=1\n[GraphSetup]\nGraphChannel=x\n");
    FakeAdapter adapter;
    ProfileRun run(path);
    run.OpenAndClose(&adapter);
    EXPECT_EQ(run.protocol, 0);
    EXPECT_EQ(run.baud, 8);
    EXPECT_EQ(run.node, 127);
    EXPECT_EQ(run.period, 100);
    // Unusable stored values are replaced quietly, without a message box.
    EXPECT_TRUE(run.ui.messages.boxes.empty());
    const std::string text = test::ReadFile(path);
    EXPECT_NE(text.find("; operator's notes\n"), std::string::npos);
    EXPECT_NE(text.find("ShowFactory=1\n"), std::string::npos);
    EXPECT_NE(text.find("Protocol=0\n"), std::string::npos);
    EXPECT_NE(text.find("BaudRate=8\n"), std::string::npos);
}

TEST(WindowWithRealProfile, UnwritableProfileLeavesTheWindowWorkingAndTheFileAsItWas) {
    test::TempDir dir;
    // The profile's folder is a regular file: nothing can be written there.
    test::WriteFile(dir.File("blocked"), "x");
    // The parent of the profile path is a regular file, so no write can succeed; with a null
    // adapter and no Interface stored, the USB error text is shown.
    ProfileRun blocked(dir.File("blocked/Trelvin.ini"));
    blocked.OpenAndClose(nullptr);
    EXPECT_EQ(blocked.protocol, 0);
    EXPECT_EQ(test::ReadFile(dir.File("blocked")), "x");
    EXPECT_EQ(blocked.ui.view.GetText(ctl::kAdapterStatus), "USB Device Error");
}

}  // namespace
}  // namespace trelvin::ui
