// Protocol detection, the start-up protocol check and the sensor search as
// the main test window runs them: recording fakes of the window, a real
// worker thread answering from simulated sensors, waits in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sensor/ConnectionFactory.h"
#include "tests/search/SearchBus.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/PartNumbers.h"
#include "ui/PleaseWait.h"
#include "ui/ProtocolDetection.h"
#include "ui/SearchAndDetection.h"
#include "ui/StartupProtocolCheck.h"

namespace trelvin::ui {
namespace {

using test::BusSensor;

// Each show and close becomes a journal line, so tests can order the please-wait box against the
// waits and message boxes recorded in the same journal.
class JournalPleaseWait final : public PleaseWaitView {
public:
    explicit JournalPleaseWait(test::Journal& journal) : journal_(journal) {}
    void ShowAndPaint(const std::string& text) override { journal_.push_back("please wait " + text); }
    void Close() override { journal_.push_back("please wait closed"); }

private:
    test::Journal& journal_;
};

// The Q51 case in DetectionNames shows that part number 731417 gives index 0, and this revision
// text contains it.
std::string Q51Revision() { return "0731417B"; }

class WindowSearchTest : public testing::Test {
protected:
    void SetUp() override {
        // A baud wait unlike the revision wait, so each wait says what it is.
        ui.settings.Set("CANSetup", "BaudRateWaitTime", "1200");
        // Runs on every virtual wait. On a revision wait it blocks until the worker has recorded
        // one more revision read than at the previous revision wait, so the revision text read
        // after the wait is the one the worker has just set.
        ui.wait.during = [this](uint32_t ms) {
            // The revision text is taken after the wait: the worker has
            // answered by then.
            if (ms == kRevisionWaitMs) {
                // Pre-incrementing makes each revision wait expect exactly one new read. If the
                // read does not come within 5 s, a fatal failure is recorded and the rest of this
                // lambda is skipped.
                ASSERT_TRUE(adapter.WaitRevisionReads(++revisionReads));
            }
        };
    }
    // The window was given &adapter, so resetting it here destroys it while the adapter and
    // sensors_ still exist.
    void TearDown() override { window.reset(); }

    // Protocol and baud code are written to the settings before the window is built, so Open
    // starts from them. The defaults are protocol 0 and baud code 8.
    void Open(std::vector<BusSensor> sensors, int protocol = 0, int baud = 8) {
        sensors_ = std::move(sensors);
        ui.settings.Set("CANSetup", "Protocol", std::to_string(protocol));
        ui.settings.Set("CANSetup", "BaudRate", std::to_string(baud));
        window = std::make_unique<MainTestWindow>(ui.view, ui.services, ui.graph, &adapter, kMainLayoutStandard);
        // An index outside 0 to kProtocolCount-1 gets no connection. Indices 1 to 3 build J1939
        // fakes and the others CANopen fakes. Each built index is appended to built, so tests can
        // see which connections the window asked for.
        window->SetConnectionMaker([this](int index, CanAdapter&) -> std::unique_ptr<SensorConnection> {
            if (index < 0 || index >= kProtocolCount) return nullptr;
            built.push_back(index);
            // The connection copies sensors_ when it is built, so a later change to sensors_
            // reaches only connections built after that change.
            auto connection = std::make_unique<test::SearchConnection>(adapter, index >= 1 && index <= 3, sensors_);
            if (index == kProtocolX51) connection->SetSafetyVariant(1);
            return connection;
        });
        AttachSearchAndDetection(
            *window,
            [this](MainTestWindow&, CanAdapter& a, SensorConnection& c, int protocolIndex, int preset) {
                dialogRuns.push_back({protocolIndex, preset});
                if (!searchFinds) return false;
                a.SetBaudRate(foundBaud);
                c.SetNodeId(foundNode);
                return true;
            },
            pleaseWait);
        window->Open();
    }
    // The static_cast holds only because the maker builds nothing but SearchConnections.
    test::SearchConnection& Connection() { return static_cast<test::SearchConnection&>(*window->GetConnection()); }
    // The adapter's calls from `from` on.
    std::vector<std::string> CallsFrom(std::size_t from) const {
        const auto calls = adapter.Calls();
        // A start index past the end is clamped, so it yields an empty list instead of an
        // out-of-range iterator.
        return {calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())), calls.end()};
    }
    // Waits (at most 5 s) until the connection has made a read of `item`.
    bool ReadOf(uint32_t item) {
        // The trailing space stops item 1 from matching a read of item 17, such as "read 17 @8
        // ...". The loop polls for 5 s in real time because the reads are made on the worker
        // thread.
        const std::string prefix = "read " + std::to_string(item) + " ";
        for (int i = 0; i < 500; ++i) {
            for (const std::string& r : Connection().Reads())
                if (r.rfind(prefix, 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::string> Boxes() const { return ui.messages.Texts(); }
    std::string SelectedBaudText() const {
        const int sel = ui.view.GetSelection(ctl::kBaudList);
        // Gives an empty string when the baud list has no selection (-1).
        return sel < 0 ? "" : ui.view.ListText(ctl::kBaudList, sel);
    }
    void PickDetectionEntry() {
        // Selecting the detection entry and then sending the list's command is the operator's path
        // into detection. The assertion checks that the window handled the command.
        ui.view.Pick(ctl::kProtocolList, kProtocolDetectEntry);
        ASSERT_TRUE(window->OnCommand(ctl::kProtocolList));
    }

    test::FakeUi ui;
    test::SearchAdapter adapter;
    JournalPleaseWait pleaseWait{ui.journal};
    std::vector<BusSensor> sensors_;
    std::vector<int> built;
    // The count the wait hook expects at the next revision wait; it grows by one on each revision
    // wait.
    std::size_t revisionReads = 0;
    struct DialogRun {
        int protocolIndex, preset;
        // The defaulted comparison lets whole vectors of runs be compared in one check.
        bool operator==(const DialogRun&) const = default;
    };
    std::vector<DialogRun> dialogRuns;
    bool searchFinds = false;
    uint32_t foundBaud = 32;
    uint32_t foundNode = 0x22;
    std::unique_ptr<MainTestWindow> window;
};

// ---- Protocol detection ----------------------------------------------------

TEST_F(WindowSearchTest, DetectionTriesEveryFasterRateBeforeA125kSensor) {
    // The sensor talks only at code 32. The window starts on protocol 2 at code 16, so the scan
    // makes six attempts (codes 1, 2, 4, 8, 16, 32) and the sixth is answered.
    Open({{32, 0x7F, Q51Revision()}}, 2, 16);
    const std::size_t before = adapter.Calls().size();
    ui.messages.answer = MessageAnswer::No;
    PickDetectionEntry();

    std::vector<std::string> calls;
    // Each attempt is a reset, a rate change and another reset, in that order.
    for (uint32_t code : {1u, 2u, 4u, 8u, 16u, 32u}) {
        calls.push_back("reset");
        calls.push_back("baud " + std::to_string(code));
        calls.push_back("reset");
    }
    std::vector<std::string> after = CallsFrom(before);
    // The list entry's path applies the operator's rate first (the refilled
    // list's entry of the window's baud code), then scans.
    ASSERT_GE(after.size(), 1u);
    EXPECT_EQ(after.front(), "baud 16");
    after.erase(after.begin());
    // Then the protocol change applies the detected rate again.
    ASSERT_GE(after.size(), calls.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(calls.size())),
              calls);
    // The first twelve waits are the six attempts' baud and revision waits. Even positions carry
    // the 1200 ms BaudRateWaitTime set in SetUp.
    std::vector<uint32_t> scanWaits(ui.wait.waits.begin(), ui.wait.waits.begin() + 12);
    for (std::size_t i = 0; i < scanWaits.size(); ++i) EXPECT_EQ(scanWaits[i], i % 2 == 0 ? 1200u : 1000u) << i;

    EXPECT_EQ(window->GetProtocolIndex(), 0);
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), 0);
    // Code 32 is both applied and remembered as detected, and the baud list shows it as 125
    // kbit/sec.
    EXPECT_EQ(window->GetBaudCode(), 32);
    EXPECT_EQ(window->GetDetectedBaud(), 32);
    EXPECT_EQ(SelectedBaudText(), "125 kbit/sec");
    EXPECT_EQ(ui.view.ListCount(ctl::kBaudList), 9);  // refilled from the Q51 connection
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Successfully determined CANOpen Protocol (Q51)\rWould you like to search for the sensor "
                           "Node ID?"});
    EXPECT_EQ(ui.messages.boxes[0].buttons, MessageButtons::YesNo);
    // No: the new protocol stays selected and the search is not opened.
    EXPECT_FALSE(ui.timers.Running(kTimerSearch));
    // The window rebuilt its connection for the variant and prepares again.
    EXPECT_EQ(built.back(), 0);
    EXPECT_TRUE(ui.timers.Running(kTimerStartupCheck));
}

TEST_F(WindowSearchTest, ThePleaseWaitBoxIsShownBeforeTheScanAndClosedBeforeTheQuestion) {
    // The sensor answers at code 1, the first rate tried, so only one attempt happens before the
    // question.
    Open({{1, 0x7F, Q51Revision()}});
    PickDetectionEntry();
    const auto& j = ui.journal;
    // Gives a line's position in the journal, or the journal's size when the line is absent.
    auto at = [&j](const std::string& line) { return std::find(j.begin(), j.end(), line) - j.begin(); };
    const auto shown = at("please wait Please wait while we try to determine your protocol...");
    const auto firstWait = at("wait 1200");
    const auto closed = at("please wait closed");
    const auto box = std::find_if(j.begin(), j.end(), [](const std::string& l) { return l.rfind("box ", 0) == 0; }) -
                     j.begin();
    EXPECT_LT(shown, firstWait);
    EXPECT_LT(firstWait, closed);
    EXPECT_LT(closed, box);
    // Because a missing line gives j.size(), this check together with the chain above proves that
    // all four lines exist and appear in this order.
    EXPECT_LT(box, static_cast<std::ptrdiff_t>(j.size()));
}

struct VariantCase {
    const char* label;
    std::string revision;
    int index;
    std::string name;
};

// Makes gtest print the case's label instead of the raw bytes of the struct.
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.label; }

class DetectionNames : public WindowSearchTest, public testing::WithParamInterface<VariantCase> {};

TEST_P(DetectionNames, ThePartNumberInTheRevisionTextGivesTheVariant) {
    const VariantCase& k = GetParam();
    // The revision texts carry the part number among other characters. The sensor answers at code
    // 16, while the window starts on protocol 0.
    Open({{16, 0x7F, k.revision}}, 0, 16);
    ui.messages.answer = MessageAnswer::Yes;
    // Called directly instead of through the list command, so its return value can be checked.
    const int index = DetermineProtocol(*window, pleaseWait);
    EXPECT_EQ(index, k.index);
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), k.index);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Successfully determined " + k.name +
                                                "\rWould you like to search for the sensor Node ID?"});
    // Yes: the search opens from timer 4, a second later.
    EXPECT_TRUE(ui.timers.Running(kTimerSearch));
    // The search is opened from a timer with a 1000 ms period.
    EXPECT_EQ(ui.timers.Period(kTimerSearch), 1000);
    // The X51 needs the safety flag on the connection in use.
    EXPECT_EQ(window->GetConnection()->IsSafetyVariant(), k.index == kProtocolX51 ? 1u : 0u);
}

// The last two cases put the same two part numbers in both orders and still get Y64. The fixed
// order in which part numbers are tried decides the result, not their position in the text.
INSTANTIATE_TEST_SUITE_P(
    Variants, DetectionNames,
    testing::Values(VariantCase{"Q51", "00731417C", 0, "CANOpen Protocol (Q51)"},
                    VariantCase{"Y63", "731438", 1, "J1939 Y63 Version"},
                    VariantCase{"Y64", "0731406A00", 2, "J1939 Y64 Version"},
                    VariantCase{"Y61", "7314590000", 3, "J1939 Y61 Version"},
                    VariantCase{"X51", "FF731445", 4, "CANOpen Safety (X51)"},
                    // Both Y64 and Q51 numbers: the Y64 is tried first.
                    VariantCase{"Y64BeforeQ51", "731406731417", 2, "J1939 Y64 Version"},
                    VariantCase{"Q51AfterY64", "731417731406", 2, "J1939 Y64 Version"}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.label); });

TEST_F(WindowSearchTest, NobodyAnsweringTriesAllNineRatesAndLeavesNoProtocolSelected) {
    // An empty bus means no attempt is ever answered, so every rate is tried.
    Open({});
    const std::size_t before = adapter.Calls().size();
    const std::size_t timerCalls = ui.timers.calls.size();
    PickDetectionEntry();
    int rates = 0;
    for (const std::string& call : CallsFrom(before)) rates += call.rfind("baud ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(rates, 1 + 9);  // the operator's rate, then the scan
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNotDeterminedText});
    EXPECT_EQ(window->GetProtocolIndex(), kProtocolUndetermined);
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), -1);
    EXPECT_EQ(window->GetDetectedBaud(), -1);
    // The connection built for index 0 stays; the start-up check is not armed.
    EXPECT_EQ(built.back(), 0);
    EXPECT_NE(window->GetConnection(), nullptr);
    // Every timer call made after the pick must be a stop, so detection that found nothing arms no
    // timer.
    for (std::size_t i = timerCalls; i < ui.timers.calls.size(); ++i) EXPECT_FALSE(ui.timers.calls[i].start);
    EXPECT_FALSE(ui.timers.Running(kTimerSearch));
}

TEST_F(WindowSearchTest, AnAnswerWithoutAKnownPartNumberIsNotDetermined) {
    // Part number 731422 is known only to the start-up check (see the PartNumbers test), so
    // detection ignores it.
    Open({{8, 0x7F, "731422"}}, 0, 16);
    // The selection changes with no command sent; detection must leave it as it is.
    ui.view.Pick(ctl::kProtocolList, 1);
    const int index = DetermineProtocol(*window, pleaseWait);
    EXPECT_EQ(index, kProtocolUndetermined);
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNotDeterminedText});
    // The rate answered all the same: the baud list shows it.
    EXPECT_EQ(window->GetDetectedBaud(), 8);
    EXPECT_EQ(SelectedBaudText(), "500 kbit/sec");
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), 1);  // keeps its selection
}

TEST_F(WindowSearchTest, ARateTheAdapterRefusesEndsDetectionWithTheBaudRateError) {
    Open({{32, 0x7F, Q51Revision()}});
    // Code 4 is the third rate tried, so revision reads happen at codes 1 and 2 only. The error
    // box is the last thing journalled, after the please-wait box closed.
    adapter.refused = {4};
    const std::size_t reads = Connection().ReadCount();
    const int index = DetermineProtocol(*window, pleaseWait);
    EXPECT_EQ(index, kProtocolUndetermined);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error Setting Baud rate."});
    EXPECT_EQ(ui.journal.back(), "box Error Setting Baud rate.");
    EXPECT_NE(std::find(ui.journal.begin(), ui.journal.end(), "please wait closed"), ui.journal.end());
    EXPECT_EQ(Connection().ReadCount(), reads + 2);  // 1M and 800k only
}

TEST_F(WindowSearchTest, TheDetectionButtonRebuildsForIndex0ThenForTheVariantFound) {
    // Part number 731459 names the Y61, index 3, which explains the second connection built.
    Open({{16, 0x7F, "731459"}}, 2, 16);
    built.clear();
    ui.messages.answer = MessageAnswer::No;
    ASSERT_TRUE(window->OnCommand(ctl::kDetectProtocol));
    EXPECT_EQ(built, (std::vector<int>{0, 3}));
    EXPECT_EQ(window->GetProtocolIndex(), 3);
    EXPECT_EQ(ui.view.GetSelection(ctl::kProtocolList), 3);
}

TEST_F(WindowSearchTest, TheDetectionButtonFindingNothingKeepsTheIndex0Connection) {
    // With no sensors, detection stops after building the index 0 connection.
    Open({}, 1, 16);
    built.clear();
    ASSERT_TRUE(window->OnCommand(ctl::kDetectProtocol));
    EXPECT_EQ(built, (std::vector<int>{0}));
    EXPECT_EQ(window->GetProtocolIndex(), kProtocolUndetermined);
}

// ---- Start-up protocol check ---------------------------------------------------

struct CheckCase {
    // name labels the instance, and what is printed with each failed check.
    const char* name;
    const char* what;
    int protocol;
    int operatorBaud;
    std::vector<BusSensor> sensors;
    std::vector<std::string> boxes;
    // The specialSensor value the check must leave.
    int special;
    std::vector<std::string> calls;  // of the check, on the adapter
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class StartupCheck : public WindowSearchTest, public testing::WithParamInterface<CheckCase> {};

// kAt250k is a check answered at code 16 alone. The longer list adds the operator's code 8 after
// 250k gave no known part.
const std::vector<std::string> kAt250k = {"baud 16", "reset"};
const std::vector<std::string> kAt250kThenOperators = {"baud 16", "reset", "baud 8", "reset"};

TEST_P(StartupCheck, WarnsOfAnotherVariantAndEndsAskingForTheResolution) {
    const CheckCase& k = GetParam();
    Open(k.sensors, k.protocol, k.operatorBaud);
    const std::size_t before = adapter.Calls().size();
    const std::size_t reads = Connection().ReadCount();
    // Open arms the start-up check, and firing it once stops the timer.
    ASSERT_TRUE(ui.timers.Running(kTimerStartupCheck));
    window->OnTimer(kTimerStartupCheck);
    EXPECT_FALSE(ui.timers.Running(kTimerStartupCheck));

    EXPECT_EQ(Boxes(), k.boxes) << k.what;
    EXPECT_EQ(window->GetTestState().specialSensor, k.special) << k.what;
    EXPECT_EQ(CallsFrom(before), k.calls) << k.what;
    // Whatever the sensor turns out to be, the check leaves phase 3 at step 13.
    EXPECT_EQ(window->GetTestState().phase, 3);
    EXPECT_EQ(window->GetTestState().step, 13);
    // The read of item 4 is made on the worker thread, so this waits for it.
    ASSERT_TRUE(ReadOf(4));
    const auto all = Connection().Reads();
    const std::vector<std::string> made(all.begin() + static_cast<std::ptrdiff_t>(reads), all.end());
    // Each attempt adds one rate change and one reset, so kAt250k is one attempt and
    // kAt250kThenOperators is two.
    const std::size_t attempts = k.calls.size() / 2;
    // Expects one revision read per attempt, then the single item 4 read.
    ASSERT_EQ(made.size(), attempts + 1) << k.what;
    for (std::size_t i = 0; i < attempts; ++i) EXPECT_EQ(made[i].rfind("read 1 ", 0), 0u) << made[i];
    EXPECT_EQ(made.back().rfind("read 4 ", 0), 0u);
    // 100 ms after each rate, 1000 ms after each revision request.
    std::vector<uint32_t> waits;
    for (std::size_t i = 0; i < attempts; ++i) {
        waits.push_back(100);
        waits.push_back(1000);
    }
    EXPECT_EQ(ui.wait.waits, waits);
}

// All sensors sit at node 1. With code 16 they answer the first attempt. With code 8 only the
// second attempt, at the operator's rate, can hear them.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupCheck,
    testing::Values(
        CheckCase{"SelectedQ51", "the selected Q51", 0, 8, {{16, 1, "731417"}}, {}, 0, kAt250k},
        CheckCase{"SelectedY63", "the selected Y63", 1, 16, {{16, 1, "731438"}}, {}, 0, kAt250k},
        CheckCase{"SelectedY64", "the selected Y64", 2, 16, {{16, 1, "731406"}}, {}, 0, kAt250k},
        CheckCase{"SelectedY61", "the selected Y61", 3, 16, {{16, 1, "731459"}}, {}, 0, kAt250k},
        CheckCase{"SelectedX51", "the selected X51", 4, 8, {{16, 1, "731445"}}, {}, 0, kAt250k},
        CheckCase{"Y64ForQ51", "a Y64 for a Q51", 0, 8, {{16, 1, "731406"}}, {kCheckY64Text}, 0, kAt250k},
        CheckCase{"Y63ForY64", "a Y63 for a Y64", 2, 16, {{16, 1, "731438"}}, {kCheckY63Text}, 0, kAt250k},
        CheckCase{"Y61ForQ51", "a Y61 for a Q51", 0, 8, {{16, 1, "731459"}}, {kCheckY61Text}, 0, kAt250k},
        CheckCase{"Q51ForY63", "a Q51 for a Y63", 1, 16, {{16, 1, "731417"}}, {kCheckQ51Text}, 0, kAt250k},
        CheckCase{"X51ForQ51", "an X51 for a Q51", 0, 8, {{16, 1, "731445"}}, {kCheckX51Text}, 0, kAt250k},
        CheckCase{"Z7X", "the Z7X", 0, 8, {{16, 1, "731422"}}, {kCheckZ7XText}, 1, kAt250k},
        CheckCase{"Q51AtTheOperatorsRate", "a Q51 at the operator's 500k", 2, 8, {{8, 1, "731417"}}, {kCheckQ51Text}, 0,
                  kAt250kThenOperators},
        CheckCase{"Z7XAtTheOperatorsRate", "the Z7X at the operator's 500k", 0, 8, {{8, 1, "00731422"}}, {kCheckZ7XText}, 1,
                  kAt250kThenOperators},
        CheckCase{"Nobody", "nobody", 0, 8, {}, {kCheckNoAnswerText}, 0, kAt250kThenOperators},
        CheckCase{"UnknownPartThenNobody", "an unknown part at 250k, nobody at 500k", 0, 8, {{16, 1, "123456"}}, {kCheckNoAnswerText}, 0,
                  kAt250kThenOperators},
        CheckCase{"UnknownPartTwice", "an unknown part at both rates", 0, 8, {{16, 1, "123456"}, {8, 1, "654321"}},
                  {kCheckNoAnswerText}, 0, kAt250kThenOperators}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(WindowSearchTest, TheSpecialSensorFlagFollowsTheSensorOfTheLatestCheck) {
    // Part number 731422 marks the special sensor.
    Open({{16, 1, "731422"}});
    window->OnTimer(kTimerStartupCheck);
    ASSERT_EQ(window->GetTestState().specialSensor, 1);
    // Another sensor on the bus: the next check clears the flag.
    sensors_ = {{16, 1, "731417"}};
    // Picking the protocol makes the window build a new connection, which copies the new sensors_.
    ui.view.Pick(ctl::kProtocolList, 0);
    ASSERT_TRUE(window->OnCommand(ctl::kProtocolList));
    window->OnTimer(kTimerStartupCheck);
    EXPECT_EQ(window->GetTestState().specialSensor, 0);
}

// ---- Sensor search from the window -----------------------------------------------

TEST_F(WindowSearchTest, AFoundSensorSetsTheBaudListAndNodeIdAndReadsTheTransmissionType) {
    Open({}, 0, 8);
    searchFinds = true;
    // The detected rate becomes the preset the dialog is run with.
    window->SetDetectedBaud(32);
    const std::size_t baudCalls = adapter.Calls().size();
    ASSERT_TRUE(window->OnCommand(ctl::kSearchSensor));
    EXPECT_EQ(dialogRuns, (std::vector<DialogRun>{{0, 32}}));
    EXPECT_EQ(SelectedBaudText(), "125 kbit/sec");
    // The baud change is not run: the adapter already has the rate.
    EXPECT_EQ(CallsFrom(baudCalls), std::vector<std::string>{"baud 32"});
    EXPECT_EQ(window->GetNodeId(), 0x22);
    // The node ID 0x22 is shown in hex without a prefix.
    EXPECT_EQ(ui.view.GetText(ctl::kNodeIdEdit), "22");
    EXPECT_EQ(window->GetTestState().phase, 3);
    EXPECT_EQ(window->GetTestState().step, 12);
    // After the search, item 17 is read on the worker thread.
    EXPECT_TRUE(ReadOf(17));
}

TEST_F(WindowSearchTest, NothingFoundChangesNothing) {
    Open({}, 0, 8);
    // 999 is a marker: a search that finds nothing must leave the step untouched.
    window->GetTestState().step = 999;
    ASSERT_TRUE(window->OnCommand(ctl::kSearchSensor));
    EXPECT_EQ(dialogRuns.size(), 1u);
    // These are Open's values: code 8 for the rate, and 0x7F, the CANopen fake's starting node.
    EXPECT_EQ(SelectedBaudText(), "500 kbit/sec");
    EXPECT_EQ(ui.view.GetText(ctl::kNodeIdEdit), "7F");
    EXPECT_EQ(window->GetTestState().step, 999);
}

TEST_F(WindowSearchTest, Timer4StopsItselfAndOpensTheSearch) {
    // Part number 731438 names the Y63 (index 1), found at code 16.
    Open({{16, 0x7F, "731438"}}, 0, 16);
    ui.messages.answer = MessageAnswer::Yes;
    PickDetectionEntry();
    ASSERT_TRUE(ui.timers.Running(kTimerSearch));
    window->OnTimer(kTimerSearch);
    EXPECT_FALSE(ui.timers.Running(kTimerSearch));
    // The search runs for the variant found and the rate detection found.
    EXPECT_EQ(dialogRuns, (std::vector<DialogRun>{{1, 16}}));
}

TEST(WindowSearchWithoutAdapter, SearchAndDetectionTouchNothing) {
    test::FakeUi ui;
    JournalPleaseWait pleaseWait(ui.journal);
    // No adapter is given. None of the entries below may run the dialog or make a single wait.
    MainTestWindow window(ui.view, ui.services, ui.graph, nullptr, kMainLayoutStandard);
    int runs = 0;
    AttachSearchAndDetection(
        window, [&runs](MainTestWindow&, CanAdapter&, SensorConnection&, int, int) {
            ++runs;
            return true;
        },
        pleaseWait);
    window.Open();
    EXPECT_TRUE(window.OnCommand(ctl::kSearchSensor));
    EXPECT_TRUE(window.OnCommand(ctl::kDetectProtocol));
    window.OnTimer(kTimerSearch);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(DetermineProtocol(window, pleaseWait), kProtocolUndetermined);
    CheckSensorProtocol(window);
    EXPECT_TRUE(ui.wait.waits.empty());
}

// ---- Part numbers -------------------------------------------------------------------

TEST(PartNumbers, TheFirstInTheFixedOrderWinsAndOnlyTheCheckKnowsTheZ7X) {
    struct Case {
        const char* text;
        bool withSpecial;
        int match;
    };
    // Each pair holds two part numbers, and the fixed order picks the winner. Q51 beats Z7X, Y61
    // beats X51 and Y64 beats Y63. A bare 731422 counts only when the special part is allowed.
    const Case cases[] = {
        {"", true, kPartUnknown},           {"73140", true, kPartUnknown},
        {"731422", false, kPartUnknown},    {"731422", true, kPartSpecialZ7X},
        {"731422731417", true, 0},          {"731445731459", false, 3},
        {"731438731406", false, 2},         {"0731445", false, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchPartNumber(c.text, c.withSpecial), c.match) << c.text;
}

}  // namespace
}  // namespace trelvin::ui
