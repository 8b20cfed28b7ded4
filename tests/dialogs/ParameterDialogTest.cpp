// The parameter dialog's logic against recording fakes, a connection whose
// worker answers from a script, and virtual time for the node-ID-to-baud
// pause.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/dialogs/ScriptedConnection.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/ParameterDialog.h"
#include "ui/PasswordDialog.h"

namespace trelvin::ui {
namespace {

namespace p = ctl::param;
using test::QueueTarget;
using test::ScriptedConnection;

// The nine rates, in the order the list shows them for protocols 0 and 4. The entry at index 3
// carries baud code 8.
const std::vector<std::string> kAllRates = {"1 Mbit/sec",   "800 kbit/sec", "615 kbit/sec",
                                            "500 kbit/sec", "250 kbit/sec", "125 kbit/sec",
                                            "50 kbit/sec",  "20 kbit/sec",  "10 kbit/sec"};
constexpr const char* kNodeIdFailed = "Unable to write node ID to sensor";
constexpr const char* kBaudFailed = "Unable to write baud rate to sensor";
constexpr const char* kEntryRequired32 = "An entry is required in the highlighted field!";

// Protocol indices 0 and 4 share the first connection profile and the 500 kbit/s adapter start.
// All other indices take the second profile.
bool IsCanOpen(int protocol) { return protocol == 0 || protocol == 4; }

class ParameterDialogTest : public testing::Test {
protected:
    // Builds the connection and the dialog for a protocol index and opens it.
    void Open(int protocol, ui::KeyModifiers keys = {}) {
        // Remembered so that a case loop can tell when the protocol family changes and the
        // connection must be rebuilt.
        protocolIndex = protocol;
        // The connection outlives a single Open and is built only once, unless a test resets it.
        // Its worker is started only once as well.
        if (!connection) {
            // The profiles set different limits: protocol 0 refuses node IDs above 7F, while
            // protocol 1 accepts up to FF.
            connection = IsCanOpen(protocol)
                             ? std::make_unique<ScriptedConnection>(adapter, 1, 0x7F, 0x1FF, 0x05)
                             : std::make_unique<ScriptedConnection>(adapter, 0, 0xFF, 16, 0xF5);
            // Protocol 4 is the safety variant, which reads and writes its cycle time under item
            // 20 instead of 15.
            if (protocol == 4) connection->SetSafetyVariant(1);
            // This is the binding the dialog must hand back when it closes.
            connection->SetNotifyTarget(mainTarget, kMsgConnectionResult);
            // Settle relies on a running worker, so a failed start stops the test here.
            ASSERT_EQ(connection->StartWorker(), 1);
        }
        // The adapter is reset on each Open: code 8 for protocols 0 and 4 (the 500 kbit/s entry),
        // 16 otherwise. baudCalls is cleared so that only the dialog's own rate changes are seen.
        adapter.SetBaudRate(IsCanOpen(protocol) ? 8 : 16);
        adapter.baudCalls.clear();
        // The keys are captured by value. The gates read them when the dialog opens.
        ui.services.modifiers = [keys] { return keys; };
        dialog = std::make_unique<ParameterDialog>(ui.view, ui.services, protocol, connection.get(), &adapter,
                                                   &transmissionOut, dialogTarget);
        // Each prompt is recorded, and queued answers are handed out in order. An empty queue
        // answers nullopt, which the dialog treats as cancelled.
        dialog->GetHooks().askPassword = [this](const std::string& prompt) -> std::optional<std::string> {
            prompts.push_back(prompt);
            if (passwords.empty()) return std::nullopt;
            std::optional<std::string> answer = passwords.front();
            passwords.pop_front();
            return answer;
        };
        dialog->Open();
    }
    // The dialog goes first while the connection still exists, because closing it hands the
    // notification target back to the connection.
    void TearDown() override {
        dialog.reset();
        if (connection) connection->StopWorker();
    }
    // Delivers the worker's results to the dialog until no request is left.
    void Settle() {
        // In each round a start-stream request serves as the marker, and only messages queued
        // before it are taken. Delivering them may make the dialog ask again; those requests are
        // answered in the next round. An empty round means nothing is pending.
        for (int round = 0; round < 50; ++round) {
            connection->RequestStartStream();
            const auto messages = dialogTarget->TakeUntilBarrier();
            if (messages.empty()) return;
            for (const auto& m : messages) dialog->OnMessage(m.message, m.wParam, 0);
        }
        // Fifty rounds that never empty mean the dialog keeps issuing requests, so the test fails
        // instead of looping forever.
        FAIL() << "the dialog kept asking";
    }
    void Press(int id) {
        // OnCommand answers true when it handles the id. Settling afterwards lets checks see the
        // state after all the requests it caused.
        ASSERT_TRUE(dialog->OnCommand(id));
        Settle();
    }
    std::vector<std::string> Boxes() const { return ui.messages.Texts(); }
    // The connection's log reads "write N=XXXXXXXX" with eight uppercase hex digits, or "read N".
    std::vector<std::string> Calls() const { return connection->Calls(); }
    bool Shown(int id) const { return ui.view.Find(id).visible; }

    test::FakeUi ui;
    test::FakeAdapter adapter;
    // While the dialog is open, results go to dialogTarget. Before it opens and after it closes,
    // they go to mainTarget.
    std::shared_ptr<QueueTarget> dialogTarget = std::make_shared<QueueTarget>();
    std::shared_ptr<QueueTarget> mainTarget = std::make_shared<QueueTarget>();
    std::unique_ptr<ScriptedConnection> connection;
    std::unique_ptr<ParameterDialog> dialog;
    std::deque<std::string> passwords;
    std::vector<std::string> prompts;
    // -1 lets a test see whether the dialog wrote a transmission type out at all.
    int transmissionOut = -1;
    int protocolIndex = 0;
};

// ---- Opening ----------------------------------------------------------------

TEST_F(ParameterDialogTest, OpeningShowsCaptionsNodeIdAndTheSupportedRatesInOrder) {
    Open(0);
    EXPECT_EQ(ui.view.caption, "Modify Parameters...");
    EXPECT_EQ(ui.view.GetText(p::kNodeIdLabel), "Node ID");
    EXPECT_EQ(ui.view.GetText(p::kNodeIdUnit), "hexadecimal");
    EXPECT_EQ(ui.view.GetText(p::kBaudLabel), "Baud Rate");
    EXPECT_EQ(ui.view.GetText(p::kWriteNodeBaud), "Write");
    // The node ID from the CANopen profile is shown as two hex digits.
    EXPECT_EQ(ui.view.GetText(p::kNodeIdEdit), "05");
    std::vector<std::string> rates;
    for (const auto& e : ui.view.Find(p::kBaudList).entries) rates.push_back(e.text);
    EXPECT_EQ(rates, kAllRates);
    // The adapter runs at 500 kbit/s (code 8, the fourth entry).
    EXPECT_EQ(ui.view.GetSelection(p::kBaudList), 3);
    // The entries' item data is the baud code, so the selected entry and the adapter's code agree.
    EXPECT_EQ(ui.view.ListItemData(p::kBaudList, 3), 8);
    EXPECT_TRUE(ui.view.IsEnabled(p::kBaudList));
}

TEST_F(ParameterDialogTest, J1939ListsItsOneRateAndY61DisablesTheList) {
    // Protocols 1 and 3 offer only 250 kbit/s, and protocol 3 also greys the list out.
    for (int protocol : {1, 3}) {
        SCOPED_TRACE(protocol);
        // A fresh view keeps the list filled by the previous iteration from adding to this one.
        ui.view = test::FakeWindowView{};
        Open(protocol);
        ASSERT_EQ(ui.view.ListCount(p::kBaudList), 1);
        EXPECT_EQ(ui.view.ListText(p::kBaudList, 0), "250 kbit/sec");
        EXPECT_EQ(ui.view.GetSelection(p::kBaudList), 0);
        EXPECT_EQ(ui.view.IsEnabled(p::kBaudList), protocol != 3);
        dialog.reset();
    }
}

TEST_F(ParameterDialogTest, WithoutAConnectionTheListStaysEmptyAndButtonsDoNothing) {
    // With no connection, every button is still handled but does nothing. This holds even for an
    // empty cycle-time field, which otherwise gives "Entry Required".
    dialog = std::make_unique<ParameterDialog>(ui.view, ui.services, 0, nullptr, &adapter, &transmissionOut,
                                               dialogTarget);
    dialog->Open();
    EXPECT_EQ(ui.view.ListCount(p::kBaudList), 0);
    EXPECT_EQ(ui.view.GetText(p::kNodeIdEdit), "");
    ui.view.SetText(p::kCycleTimeEdit, "");
    for (int id : {p::kWriteNodeBaud, p::kCycleTimeWrite, p::kCycleTimeRead, p::kPgnRead, p::kOptionsWrite,
                   p::kTransmissionWrite, p::kEraseEeprom, p::kDownloadFirmware})
        EXPECT_TRUE(dialog->OnCommand(id));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(prompts.empty());
    // A result message that arrives without a connection shows no box either.
    dialog->OnMessage(kMsgDialogResult, 0, 0);
    EXPECT_TRUE(Boxes().empty());
}

// ---- Notification target ------------------------------------------------------

TEST_F(ParameterDialogTest, TakesTheResultsOverAndHandsThemBackOnClose) {
    Open(0);
    // While open, the dialog has the results sent to its own target under kMsgDialogResult.
    NotifyBinding during = connection->GetNotifyTarget();
    EXPECT_EQ(during.message, kMsgDialogResult);
    EXPECT_EQ(during.target.lock(), dialogTarget);
    dialog.reset();
    NotifyBinding after = connection->GetNotifyTarget();
    EXPECT_EQ(after.message, kMsgConnectionResult);
    EXPECT_EQ(after.target.lock(), mainTarget);
}

TEST_F(ParameterDialogTest, ResultsStillArriveAfterAFirmwareDownload) {
    passwords = {"ZEB_TRIMLAB"};
    Open(0, {.ctrl = true, .shift = true});
    auto firmwareTarget = std::make_shared<QueueTarget>();
    int runs = 0;
    // The hook redirects the results to firmwareTarget. After it returns, the dialog must take
    // them over again, or the read below would never reach the edit.
    dialog->GetHooks().runFirmwareDialog = [&](ParameterDialog& d) {
        ++runs;
        EXPECT_EQ(d.GetConnection(), connection.get());
        EXPECT_EQ(d.GetProtocolIndex(), 0);
        d.GetConnection()->SetNotifyTarget(firmwareTarget, kMsgConnectionResult);
    };
    // The download asks the password again, and lowercase is accepted.
    passwords = {"zeb_trimlab"};
    Press(p::kDownloadFirmware);
    EXPECT_EQ(runs, 1);
    // Item 15 is the cycle time for protocol 0. The queued value 250 is what the next read
    // answers.
    connection->QueueReadValues(15, {250});
    Press(p::kCycleTimeRead);
    EXPECT_EQ(ui.view.GetText(p::kCycleTimeEdit), "250");
    EXPECT_TRUE(firmwareTarget->TakeAll().empty());
}

TEST_F(ParameterDialogTest, FirmwareDownloadNeedsThePassword) {
    Open(0, {.ctrl = true, .shift = true});
    int runs = 0;
    dialog->GetHooks().runFirmwareDialog = [&](ParameterDialog&) { ++runs; };
    passwords = {"wrong"};
    // A wrong password keeps the firmware hook from running and shows one box.
    Press(p::kDownloadFirmware);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Invalid Password"});
}

// ---- Node ID and baud rate ---------------------------------------------------

struct NodeIdCase {
    int protocol;
    std::string text;
    std::optional<uint32_t> written;  // nothing: refused
    std::string box;
};

// Protocol 0 accepts 01h–7Fh and protocol 1 accepts 00h–FFh. Text that is not hex parses as 0, so
// "G" is refused on protocol 0 but written as 00 on protocol 1. "x1f" skips the x. An overflowing
// run saturates at FFFFFFFFh instead of wrapping to 7Fh.
TEST_F(ParameterDialogTest, NodeIdEntriesAreParsedAndRangeChecked) {
    const NodeIdCase cases[] = {
        {0, "7F", 0x7F, ""},
        {0, "7f", 0x7F, ""},
        {0, "x1f", 0x1F, ""},
        {0, "80", std::nullopt, "The address (80h) is out of the allowable range of 01h to 7Fh"},
        {0, "G", std::nullopt, "The address (00h) is out of the allowable range of 01h to 7Fh"},
        {0, "", std::nullopt, kEntryRequired32},
        // A long run of digits must not wrap around into the range.
        {0, "10000007F", std::nullopt, "The address (FFFFFFFFh) is out of the allowable range of 01h to 7Fh"},
        {1, "G", 0x00, ""},
        {1, "FF", 0xFF, ""},
        {1, "100", std::nullopt, "The address (100h) is out of the allowable range of 00h to FFh"},
    };
    for (const NodeIdCase& c : cases) {
        SCOPED_TRACE(c.text);
        ui.messages.boxes.clear();
        // The dialog and connection are rebuilt only when the case's protocol family differs from
        // the open one, because the profiles set different ranges.
        if (!connection || IsCanOpen(c.protocol) != IsCanOpen(protocolIndex)) {
            dialog.reset();
            connection.reset();
            Open(c.protocol);
        }
        // Calls accumulate on the shared connection, so each case counts only from here.
        const std::size_t before = Calls().size();
        ui.view.SetText(p::kNodeIdEdit, c.text);
        // Clearing focus first makes the refusal's move of focus to the edit visible.
        ui.view.focus = 0;
        Press(p::kWriteNodeBaud);
        const std::vector<std::string> calls = Calls();
        if (c.written) {
            // An accepted entry gives two calls: the node ID under item 3, then the baud rate.
            ASSERT_EQ(calls.size(), before + 2);
            char expected[32];
            std::snprintf(expected, sizeof expected, "write 3=%08X", *c.written);
            EXPECT_EQ(calls[before], expected);
            EXPECT_TRUE(Boxes().size() == 1 && Boxes()[0].find("Parameters written") == 0);
        } else {
            EXPECT_EQ(calls.size(), before);
            EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
            // A refusal sends no call, puts focus on the edit and selects its whole text.
            EXPECT_EQ(ui.view.focus, p::kNodeIdEdit);
            EXPECT_TRUE(ui.view.focusSelectedAll);
        }
    }
}

// Without a selected rate the node ID is still kept as parameter 3, but nothing goes to the
// sensor. The button stays enabled.
TEST_F(ParameterDialogTest, NoBaudSelectedAsksForAnEntryAfterStoringTheNodeId) {
    Open(0);
    ui.view.Pick(p::kBaudList, -1);
    ui.view.SetText(p::kNodeIdEdit, "12");
    Press(p::kWriteNodeBaud);
    EXPECT_EQ(Boxes(), std::vector<std::string>{kEntryRequired32});
    EXPECT_EQ(ui.view.focus, p::kBaudList);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(connection->GetParameter(3), 0x12u);
    EXPECT_TRUE(ui.view.IsEnabled(p::kWriteNodeBaud));
}

TEST_F(ParameterDialogTest, NodeIdThenFiftyMillisecondsThenBaudRate) {
    Open(0);
    ui.view.SetText(p::kNodeIdEdit, "22");
    // The entry at index 4 carries code 16, which shows up as "write 2=00000010" and as the
    // adapter's new code.
    ui.view.Pick(p::kBaudList, 4);  // 250 kbit/s
    ASSERT_TRUE(dialog->OnCommand(p::kWriteNodeBaud));
    // Until the first result the button stays disabled and the wait cursor shows.
    EXPECT_FALSE(ui.view.IsEnabled(p::kWriteNodeBaud));
    // Depth counts wait cursors pushed and not yet popped.
    EXPECT_EQ(ui.cursor.depth, 1);
    // Only the node ID write is outstanding at this point.
    EXPECT_EQ(dialog->Pending(), ParameterOp::WriteNodeId);
    EXPECT_FALSE(dialog->ParametersWritten());
    std::vector<std::string> callsAtWait;
    // The hook runs inside the pause and records the calls made by then.
    ui.wait.during = [&](uint32_t) { callsAtWait = Calls(); };
    Settle();
    // Exactly one pause, of 50 ms, separates the two writes.
    EXPECT_EQ(ui.wait.waits, std::vector<uint32_t>{50});
    // The baud write is asked only after the pause.
    EXPECT_EQ(callsAtWait, std::vector<std::string>{"write 3=00000022"});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"write 3=00000022", "write 2=00000010"}));
    EXPECT_TRUE(dialog->ParametersWritten());
    // The adapter switches to the new rate only after both writes succeed.
    EXPECT_EQ(adapter.baudCalls, std::vector<uint32_t>{16});
    EXPECT_EQ(ui.cursor.depth, 0);
    EXPECT_TRUE(ui.view.IsEnabled(p::kWriteNodeBaud));
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Parameters written to the sensor successfully. In order for the changed parameters to "
                           "take effect, the power to the sensor should be cycled and this software package "
                           "restarted!"});
}

TEST_F(ParameterDialogTest, FailedNodeIdOrBaudWritesSayWhichOne) {
    struct Case {
        std::vector<int> results;
        std::vector<std::string> boxes;
        std::size_t calls;
    };
    const Case cases[] = {
        {{0}, {"Error storing to EEPROM.", kNodeIdFailed}, 1},
        {{1, 0}, {"Error storing to EEPROM.", kBaudFailed}, 2},
    };
    Open(0);
    for (const Case& c : cases) {
        ui.messages.boxes.clear();
        const std::size_t before = Calls().size();
        // Requests without a queued result succeed, as the sequence test shows.
        connection->QueueResults(c.results);
        ui.view.SetText(p::kNodeIdEdit, "22");
        Press(p::kWriteNodeBaud);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(Calls().size() - before, c.calls);
        EXPECT_FALSE(dialog->ParametersWritten());
        // A failure leaves the adapter's rate alone, pops the cursor and re-enables the button.
        EXPECT_TRUE(adapter.baudCalls.empty());
        EXPECT_EQ(ui.cursor.depth, 0);
        EXPECT_TRUE(ui.view.IsEnabled(p::kWriteNodeBaud));
    }
}

// ---- Entries of the factory fields -----------------------------------------

struct EntryCase {
    int button;
    int field;
    std::string text;
    std::vector<std::string> calls;  // empty: refused
    std::string box;
};

// Each write button checks its field before any call: cycle time 1–1000, transmission type 1–254,
// PGN 1–65535. Values that are negative, not numeric or overflowing are refused rather than
// wrapped. Cycle time and transmission type writes are followed by the store request. The PGN
// write is not. The offset write is read back instead of confirmed with a box.
TEST_F(ParameterDialogTest, FactoryEntriesAreCheckedBeforeAnythingIsSent) {
    // The store request that follows the writes of cycle time and transmission type.
    const std::string store = "write 16=65766173";
    const EntryCase cases[] = {
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "1000", {"write 15=000003E8", store}, "Write was successful"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, " +1", {"write 15=00000001", store}, "Write was successful"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "1001", {}, "Number must be between 1 - 1000"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "0", {}, "Number must be between 1 - 1000"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "abc", {}, "Number must be between 1 - 1000"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "-1", {}, "Number must be between 1 - 1000"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "-4294967295", {}, "Number must be between 1 - 1000"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "99999999999", {}, "Number must be between 1 - 1000"},
        {p::kCycleTimeWrite, p::kCycleTimeEdit, "", {}, "Entry Required"},
        {p::kTransmissionWrite, p::kTransmissionEdit, "254", {"write 17=000000FE", store}, "Write was successful"},
        {p::kTransmissionWrite, p::kTransmissionEdit, "255", {}, "Number must be between 1 - 254"},
        {p::kTransmissionWrite, p::kTransmissionEdit, "0", {}, "Number must be between 1 - 254"},
        {p::kTransmissionWrite, p::kTransmissionEdit, "-3", {}, "Number must be between 1 - 254"},
        {p::kTransmissionWrite, p::kTransmissionEdit, "x", {}, "Number must be between 1 - 254"},
        {p::kTransmissionWrite, p::kTransmissionEdit, "", {}, "Entry Required"},
        {p::kPgnWrite, p::kPgnEdit, "65535", {"write 21=0000FFFF"}, "Write was successful"},
        {p::kPgnWrite, p::kPgnEdit, "65536", {}, "Number must be between 1 - 65535"},
        {p::kPgnWrite, p::kPgnEdit, "0", {}, "Number must be between 1 - 65535"},
        {p::kPgnWrite, p::kPgnEdit, "-1", {}, "Number must be between 1 - 65535"},
        {p::kPgnWrite, p::kPgnEdit, "", {}, "Entry Required"},
        {p::kOffsetWrite, p::kOffsetEdit, "-5", {"write 12=FFFFFFFB", "read 12"}, ""},
        {p::kOffsetWrite, p::kOffsetEdit, "", {}, "Entry Required"},
    };
    // Ctrl+Shift on protocol 0 opens the factory fields without a password prompt at opening.
    Open(0, {.ctrl = true, .shift = true});
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " '" + c.text + "'");
        ui.messages.boxes.clear();
        ui.view.focus = 0;
        // Refilled for each case because a write such as the transmission type asks the password
        // again.
        passwords = {"ZEB_TRIMLAB"};
        const std::size_t before = Calls().size();
        ui.view.SetText(c.field, c.text);
        Press(c.button);
        const std::vector<std::string> all = Calls();
        // Only the calls this case caused are compared.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.calls);
        EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        if (c.calls.empty()) {
            EXPECT_EQ(ui.view.focus, c.field);
            // A refused entry takes focus back and leaves its text untouched.
            EXPECT_EQ(ui.view.GetText(c.field), c.text);
        }
    }
    // The offset read-back shows the value the sensor holds.
    EXPECT_EQ(connection->GetParameter(12), 0xFFFFFFFBu);
}

TEST_F(ParameterDialogTest, OffsetReadBackShowsTheSignedValue) {
    Open(0, {.ctrl = true, .shift = true});
    // The read answers -7 as an unsigned word, and the edit shows it signed.
    connection->QueueReadValues(12, {static_cast<uint32_t>(-7)});
    ui.view.SetText(p::kOffsetEdit, "-5");
    Press(p::kOffsetWrite);
    EXPECT_EQ(ui.view.GetText(p::kOffsetEdit), "-7");
    // Offsets of 0 and below are shown at once, never read again.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"write 12=FFFFFFFB", "read 12"}));
}

TEST_F(ParameterDialogTest, SafetyVariantUsesItsOwnCycleTimeItem) {
    Open(4, {.ctrl = true, .shift = true});
    ui.view.SetText(p::kCycleTimeEdit, "20");
    // Protocol 4's cycle time goes to item 20, followed by the same store request.
    Press(p::kCycleTimeWrite);
    connection->QueueReadValues(20, {30});
    Press(p::kCycleTimeRead);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"write 20=00000014", "write 16=65766173", "read 20"}));
    EXPECT_EQ(ui.view.GetText(p::kCycleTimeEdit), "30");
}

// ---- Reads ----------------------------------------------------------------------

TEST_F(ParameterDialogTest, ReadsAnsweringZeroAreReadSixTimesMoreThenShown) {
    Open(0, {.ctrl = true, .shift = true});
    // Nothing is queued, so every read answers 0. A zero answer is read again up to six more
    // times, 7 reads in all, and then 0 is shown.
    Press(p::kCycleTimeRead);
    EXPECT_EQ(Calls(), std::vector<std::string>(7, "read 15"));
    EXPECT_EQ(ui.view.GetText(p::kCycleTimeEdit), "0");
    // The count stays at 7 after the last read.
    EXPECT_EQ(dialog->ReadRetries(), 7);

    // A later read starts counting afresh and stops at the first good value.
    connection->QueueReadValues(15, {0, 0, 100});
    Press(p::kCycleTimeRead);
    // 7 earlier reads plus 0, 0 and 100 make 10.
    EXPECT_EQ(Calls().size(), 10u);
    EXPECT_EQ(ui.view.GetText(p::kCycleTimeEdit), "100");
    EXPECT_TRUE(Boxes().empty());
}

// Every result message writes transmissionOut, zero answers included, so the caller sees 0, 0,
// then 3.
TEST_F(ParameterDialogTest, TransmissionTypeReadsReachTheCallerEveryTime) {
    Open(0, {.ctrl = true, .shift = true});
    std::vector<int> seen;
    connection->QueueReadValues(17, {0, 0, 3});
    ui.wait.during = nullptr;
    ASSERT_TRUE(dialog->OnCommand(p::kTransmissionRead));
    // Messages are delivered one by one, rather than through Settle, so that transmissionOut can
    // be recorded after each.
    for (int round = 0; round < 5; ++round) {
        connection->RequestStartStream();
        const auto messages = dialogTarget->TakeUntilBarrier();
        if (messages.empty()) break;
        for (const auto& m : messages) {
            dialog->OnMessage(m.message, m.wParam, 0);
            seen.push_back(transmissionOut);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 3}));
    EXPECT_EQ(ui.view.GetText(p::kTransmissionEdit), "3");
}

TEST_F(ParameterDialogTest, PgnIsReadTwiceBeforeItIsShown) {
    passwords = {"ZEB_TRIMLAB"};
    // Opening protocol 1 with Ctrl+Shift asks for the password, so one is queued.
    Open(1, {.ctrl = true, .shift = true});
    EXPECT_TRUE(Shown(p::kPgnRead));
    connection->QueueReadValues(21, {0xFF53, 0xFF54});
    Press(p::kPgnRead);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"read 21", "read 21"}));
    // The second answer is the one shown: 0xFF54 = 65364.
    EXPECT_EQ(ui.view.GetText(p::kPgnEdit), "65364");
}

TEST_F(ParameterDialogTest, OptionBitsFollowTheCheckBoxesAndAreReadBack) {
    Open(0, {.ctrl = true, .shift = true});
    ui.view.SetChecked(p::kOrvane, true);
    ui.view.SetChecked(p::kEnablePdo, true);
    connection->QueueReadValues(13, {0x03});
    // Orvane (0x04) and Enable PDO (0x10) give 0x14, with no store request. The read-back of 0x03
    // then sets the boxes from its bits.
    Press(p::kOptionsWrite);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"write 13=00000014", "read 13"}));
    EXPECT_EQ(dialog->OptionsMask(), 0x14u);
    EXPECT_FALSE(ui.view.IsChecked(p::kOrvane));
    EXPECT_TRUE(ui.view.IsChecked(p::kPellor));
    EXPECT_FALSE(ui.view.IsChecked(p::kEnablePdo));
    EXPECT_TRUE(ui.view.IsChecked(p::kReverse));
    // Unchecking clears a bit again, checking sets it.
    ui.view.SetChecked(p::kPellor, false);
    ui.view.SetChecked(p::kOrvane, true);
    Press(p::kOptionsWrite);
    // With Pellor (0x02) cleared, Orvane checked and Reverse (0x01) still checked, the mask
    // becomes 0x04 | 0x01 = 0x05.
    EXPECT_EQ(Calls()[2], "write 13=00000005");
}

// ---- Store sequence ----------------------------------------------------------------

TEST_F(ParameterDialogTest, AStoreIsTriedFourTimesAndFailsWithOneMessage) {
    Open(0, {.ctrl = true, .shift = true});
    // The write succeeds, then all four store tries fail. Only one message is shown, and the store
    // state is reset afterwards.
    connection->QueueResults({1, 0, 0, 0, 0});
    ui.view.SetText(p::kCycleTimeEdit, "10");
    Press(p::kCycleTimeWrite);
    std::vector<std::string> expected{"write 15=0000000A"};
    for (int i = 0; i < 4; ++i) expected.push_back("write 16=65766173");
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error storing to EEPROM."});
    EXPECT_FALSE(dialog->StorePending());
    EXPECT_EQ(dialog->StoreRetries(), 0);

    // A later failing read shows the message again without another store.
    connection->QueueResults({0});
    // A single failing read shows the EEPROM message without any store attempt.
    Press(p::kCycleTimeRead);
    EXPECT_EQ(Calls().size(), expected.size() + 1);
    EXPECT_EQ(Calls().back(), "read 15");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error storing to EEPROM.", "Error storing to EEPROM."}));
}

TEST_F(ParameterDialogTest, AStoreThatSucceedsOnItsLastTryReportsSuccess) {
    Open(0, {.ctrl = true, .shift = true});
    // The fourth store try succeeds, so after 1 write and 4 stores the success box is shown.
    connection->QueueResults({1, 0, 0, 0, 1});
    ui.view.SetText(p::kCycleTimeEdit, "10");
    Press(p::kCycleTimeWrite);
    EXPECT_EQ(Calls().size(), 5u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Write was successful"});
    EXPECT_FALSE(dialog->StorePending());
}

TEST_F(ParameterDialogTest, AFailedWriteBeforeTheStoreIsNotRetried) {
    Open(0, {.ctrl = true, .shift = true});
    // A failed write is reported at once and no store is tried.
    connection->QueueResults({0});
    ui.view.SetText(p::kCycleTimeEdit, "10");
    Press(p::kCycleTimeWrite);
    EXPECT_EQ(Calls(), std::vector<std::string>{"write 15=0000000A"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error storing to EEPROM."});
}

// ---- Password and gates -------------------------------------------------------------

TEST_F(ParameterDialogTest, PasswordIsComparedWithoutRegardToCase) {
    struct Case {
        std::optional<std::string> typed;
        bool written;
        std::vector<std::string> boxes;
    };
    // Case is ignored, but a trailing blank or a hyphen still fails. An empty answer shows Invalid
    // Password, while cancelling shows nothing. Each press prompts exactly once.
    const Case cases[] = {
        {"ZEB_TRIMLAB", true, {"Write was successful"}},
        {"zeb_trimlab", true, {"Write was successful"}},
        {"Zeb_TrimLab", true, {"Write was successful"}},
        {"ZEB_TRIMLAB ", false, {"Invalid Password"}},
        {"ZEB-TRIMLAB", false, {"Invalid Password"}},
        {"", false, {"Invalid Password"}},
        {std::nullopt, false, {}},
    };
    Open(0, {.ctrl = true, .shift = true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.value_or("<cancel>"));
        ui.messages.boxes.clear();
        prompts.clear();
        passwords.clear();
        if (c.typed) passwords.push_back(*c.typed);
        const std::size_t before = Calls().size();
        ui.view.SetText(p::kTransmissionEdit, "5");
        Press(p::kTransmissionWrite);
        EXPECT_EQ(prompts, std::vector<std::string>{"Please Enter Password"});
        // A write that gets through makes two calls: the transmission type and the store request.
        EXPECT_EQ(Calls().size() - before, c.written ? 2u : 0u);
        EXPECT_EQ(Boxes(), c.boxes);
    }
    EXPECT_TRUE(IsFactoryPassword("zEb_tRiMlAb"));
    EXPECT_FALSE(IsFactoryPassword("ZEB_TRIMLA"));
}

TEST_F(ParameterDialogTest, EraseAsksThePasswordAndWritesTheEraseWord) {
    // Adding Alt to Ctrl+Shift shows the erase button on protocol 0.
    Open(0, {.ctrl = true, .shift = true, .alt = true});
    EXPECT_TRUE(Shown(p::kEraseEeprom));
    passwords = {"zeb_trimlab"};
    Press(p::kEraseEeprom);
    EXPECT_EQ(Calls(), std::vector<std::string>{"write 24=6C6F6164"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erase was successful"});
    passwords = {};
    // With no answer queued, the prompt counts as cancelled and nothing is erased or shown.
    Press(p::kEraseEeprom);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Boxes().size(), 1u);
}

struct GateCase {
    const char* name;
    int protocol;
    ui::KeyModifiers keys;
    // The value stored as CANSetup/ShowFactory before opening.
    int showFactory;
    std::optional<std::string> password;  // the answer when asked
    // How many prompts opening the dialog makes.
    int passwordsAsked;
    bool factory, canopenExtras, reverse, erase;
    std::vector<std::string> boxes;
};

// Ctrl+Shift shows the factory fields on every protocol, with a password prompt only on protocols
// 1 and 2. ShowFactory 1 shows erase. On protocol 4 it also shows factory fields without asking.
// On protocols 1 and 2 it asks, and a wrong or cancelled answer keeps the factory fields hidden.
// ShowFactory 2 and Ctrl alone show nothing.
TEST_F(ParameterDialogTest, FactoryAndEraseGates) {
    const std::optional<std::string> ok = std::string("ZEB_TRIMLAB");
    const std::optional<std::string> wrong = std::string("guess");
    const GateCase cases[] = {
        {"closed", 0, {}, 0, ok, 0, false, false, false, false, {}},
        {"ctrl only", 0, {.ctrl = true}, 0, ok, 0, false, false, false, false, {}},
        {"Q51 ctrl+shift", 0, {.ctrl = true, .shift = true}, 0, ok, 0, true, true, false, false, {}},
        {"X51 setting", 4, {}, 1, ok, 0, true, true, false, true, {}},
        {"Q51 setting 2", 0, {}, 2, ok, 0, false, false, false, false, {}},
        {"Y63 ctrl+shift", 1, {.ctrl = true, .shift = true}, 0, ok, 1, true, false, false, false, {}},
        {"Y63 setting wrong password", 1, {}, 1, wrong, 1, false, false, false, true, {"Invalid Password"}},
        {"Y64 setting cancel", 2, {}, 1, std::nullopt, 1, false, false, false, true, {}},
        {"Y64 ctrl+shift", 2, {.ctrl = true, .shift = true}, 0, ok, 1, true, false, true, false, {}},
        {"Y61 ctrl+shift", 3, {.ctrl = true, .shift = true}, 0, ok, 0, true, false, false, false, {}},
        {"Y61 ctrl+alt+shift", 3, {.ctrl = true, .shift = true, .alt = true}, 0, ok, 0, true, false, false, true, {}},
        {"ctrl+alt without shift", 0, {.ctrl = true, .alt = true}, 0, ok, 0, false, false, false, false, {}},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.reset();
        connection.reset();
        // A fresh view stops visibility from the previous case from carrying over.
        ui.view = test::FakeWindowView{};
        ui.messages.boxes.clear();
        // Written before Open because the gates read the setting when the dialog opens.
        ui.settings.Set("CANSetup", "ShowFactory", std::to_string(c.showFactory));
        prompts.clear();
        passwords.clear();
        if (c.password) passwords.push_back(*c.password);
        // Without an answer the box counts as cancelled.
        Open(c.protocol, c.keys);
        EXPECT_EQ(static_cast<int>(prompts.size()), c.passwordsAsked);
        EXPECT_EQ(Boxes(), c.boxes);
        for (int id : {p::kOffsetLabel, p::kOffsetEdit, p::kOffsetUnit, p::kOffsetRead, p::kOffsetWrite,
                       p::kDownloadFirmware, p::kPgnLabel, p::kPgnEdit, p::kPgnRead, p::kPgnWrite})
            EXPECT_EQ(Shown(id), c.factory) << id;
        for (int id : {p::kOrvane, p::kPellor, p::kEnablePdo, p::kTransmissionLabel, p::kTransmissionEdit,
                       p::kTransmissionRead, p::kTransmissionWrite})
            EXPECT_EQ(Shown(id), c.canopenExtras) << id;
        EXPECT_EQ(Shown(p::kReverse), c.reverse);
        // The options group and its read button appear when either the CANopen extras or Reverse
        // are shown.
        EXPECT_EQ(Shown(p::kOptionsGroup), c.canopenExtras || c.reverse);
        EXPECT_EQ(Shown(p::kOptionsRead), c.canopenExtras || c.reverse);
        EXPECT_EQ(Shown(p::kEraseEeprom), c.erase);
    }
}

}  // namespace
}  // namespace trelvin::ui
