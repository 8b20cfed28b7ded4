// The Search For Sensor dialog's logic: a real worker thread answering from
// simulated sensors, the fixed waits in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/MessageCatalogue.h"
#include "tests/search/SearchBus.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/SensorSearchDialog.h"

namespace trelvin::ui {
namespace {

namespace id = ctl::search;
using test::BusSensor;

// Rate codes in the order the rate list shows them after "All Baud Rates": 250k, 500k, 125k, 1M,
// 800k, 50k, 20k, 10k.
const std::vector<uint32_t> kListRates = {16, 8, 32, 1, 2, 64, 128, 256};

// The fixture runs the dialog logic against a fake view and a real worker thread. The worker posts
// each probe result into `results`, and the tests hand those results back to the dialog one at a
// time.
class SearchDialogTest : public testing::Test {
protected:
    void Make(bool j1939, std::vector<BusSensor> sensors, int protocolIndex = 0, int preset = -1) {
        connection = std::make_unique<test::SearchConnection>(adapter, j1939, std::move(sensors));
        // The connection starts out notifying `mainTarget`, so the tests can check that the dialog
        // borrows and restores this binding.
        connection->SetNotifyTarget(mainTarget, kMsgConnectionResult);
        ASSERT_EQ(connection->StartWorker(), 1);
        // `results` is where the dialog's probes report back. `Open` fills the view: captions, the
        // rate list, the preselection and the progress range.
        dialog = std::make_unique<SensorSearchDialog>(view, wait, adapter, *connection, protocolIndex, preset, results);
        dialog->Open();
    }
    void Select(uint32_t code) {
        // `Select` picks the row whose data equals the rate code. A code missing from the list
        // leaves the selection unchanged.
        const auto& list = view.List(id::kRateList);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].data == static_cast<int>(code)) view.SetSelection(id::kRateList, static_cast<int>(i));
    }
    // Hands the dialog each probe's result until the search is over.
    void RunToEnd() {
        while (dialog->IsSearching()) {
            test::PostedResults::Message m;
            // If the dialog is still searching but nothing was posted, the test fails instead of
            // looping forever.
            ASSERT_TRUE(results->Take(m)) << "no result posted";
            // `wParam` carries the probe's result and goes back to the dialog exactly as posted.
            dialog->OnMessage(m.message, m.wParam, 0);
        }
    }
    void TearDown() override {
        // The dialog is destroyed before the worker stops, and a fixture whose `Make` never ran
        // skips the stop.
        dialog.reset();
        if (connection) connection->StopWorker();
    }
    // The reads in the order made, as (rate, node) of the probe item.
    std::vector<std::string> ExpectedProbes(uint32_t item, const std::vector<uint32_t>& rates, uint32_t lowest,
                                            uint32_t highest, uint32_t lastNode = 0xFFFF) const {
        std::vector<std::string> reads;
        for (uint32_t rate : rates)
            for (uint32_t node = lowest; node <= highest; ++node) {
                reads.push_back(FormatText("read %u @%u node %02X", item, rate, node));
                // The default `lastNode` of `0xFFFF` is above every node, so full ranges are
                // listed. For rates {16, 8, 32} over 1..127 with `lastNode` 0x22, the list ends
                // after 127 + 127 + 34 = 288 reads.
                if (rate == rates.back() && node == lastNode) return reads;
            }
        return reads;
    }

    VirtualClock clock;
    test::FakeUiWait wait{clock};
    test::SearchAdapter adapter;
    // `results` receives probe results while the dialog is open. `mainTarget` stands for the
    // receiver the connection notifies otherwise.
    std::shared_ptr<test::PostedResults> results = std::make_shared<test::PostedResults>();
    std::shared_ptr<test::PostedResults> mainTarget = std::make_shared<test::PostedResults>();
    std::unique_ptr<test::SearchConnection> connection;
    test::FakeSearchView view;
    std::unique_ptr<SensorSearchDialog> dialog;
};

TEST_F(SearchDialogTest, OpensWithItsTextsTheRateListInSearchOrderAndStopDisabled) {
    Make(false, {});
    EXPECT_EQ(view.caption, "Search For Sensor...");
    EXPECT_EQ(view.Text(id::kClose), "Close");
    EXPECT_EQ(view.Text(id::kRateLabel), "Search Baud Rate");
    EXPECT_EQ(view.Text(id::kStart), "Start Search");
    EXPECT_EQ(view.Text(id::kStop), "Stop Search");
    EXPECT_FALSE(view.Enabled(id::kStop));
    EXPECT_TRUE(view.Enabled(id::kStart));
    EXPECT_EQ(view.Text(id::kStatus), "");
    const auto& list = view.List(id::kRateList);
    const std::vector<std::string> texts = {"All Baud Rates", "250 kbit/sec", "500 kbit/sec", "125 kbit/sec",
                                            "1 Mbit/sec",     "800 kbit/sec", "50 kbit/sec",  "20 kbit/sec",
                                            "10 kbit/sec"};
    ASSERT_EQ(list.size(), texts.size());
    // Row 0 carries -1 rather than a rate code, and this is what selects every rate in turn.
    EXPECT_EQ(list[0].data, -1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(list[i].text, texts[i]);
        if (i > 0) {
            EXPECT_EQ(list[i].data, static_cast<int>(kListRates[i - 1]));
        }
    }
    // The maximum is the highest minus the lowest address. For 1..127 that is 126, and for J1939's
    // 0..255 it is 255.
    EXPECT_EQ(view.progressMaximum, 126);
    EXPECT_EQ(view.progressPosition, 0);
}

// `preset` is a rate code and -1 means none. `selection` is the expected list row, and
// `progressMaximum` is the address span.
struct PreselectCase {
    const char* name;
    bool j1939;
    int protocolIndex;
    int preset;
    int selection;
    int progressMaximum;
};

// gtest prints the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const PreselectCase& c, std::ostream* os) { *os << c.name; }

class Preselect : public SearchDialogTest, public testing::WithParamInterface<PreselectCase> {};

TEST_P(Preselect, TakesAllRatesThe250kOfJ1939OrThePresetRate) {
    const PreselectCase& k = GetParam();
    Make(k.j1939, {}, k.protocolIndex, k.preset);
    EXPECT_EQ(view.GetSelection(id::kRateList), k.selection);
    EXPECT_EQ(view.progressMaximum, k.progressMaximum);
}

// J1939 preselects row 1 (250 kbit/sec), and everything else preselects row 0. A preset code found
// in the list wins: 32 gives row 3, 1 gives row 4, and 256 gives row 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Preselect,
    testing::Values(PreselectCase{"Q51", false, 0, -1, 0, 126}, PreselectCase{"X51", false, 4, -1, 0, 126},
                    PreselectCase{"Y63", true, 1, -1, 1, 255}, PreselectCase{"Y64", true, 2, -1, 1, 255},
                    PreselectCase{"Y61", true, 3, -1, 1, 255},
                    // A preset rate wins over the J1939 preselection.
                    PreselectCase{"Y64Preset125k", true, 2, 32, 3, 255},
                    PreselectCase{"Q51Preset1M", false, 0, 1, 4, 126},
                    PreselectCase{"Q51Preset10k", false, 0, 256, 8, 126},
                    // 615 kbit/s is not offered: the preselection stays.
                    PreselectCase{"Q51Preset615k", false, 0, 4, 0, 126},
                    PreselectCase{"Y63Preset615k", true, 1, 4, 1, 255}),
    [](const testing::TestParamInfo<PreselectCase>& info) { return std::string(info.param.name); });

TEST_F(SearchDialogTest, AllRatesScansEveryNodeOfEachRateInListOrderThenGivesUpInRed) {
    Make(false, {});
    // `OnCommand` returns true for a handled command. Starting a search disables Start and Close,
    // enables Stop, and paints the status yellow.
    ASSERT_TRUE(dialog->OnCommand(id::kStart));
    EXPECT_TRUE(dialog->AllRates());
    EXPECT_FALSE(view.Enabled(id::kStart));
    EXPECT_FALSE(view.Enabled(id::kClose));
    EXPECT_TRUE(view.Enabled(id::kStop));
    EXPECT_EQ(view.Back(id::kStatus), kYellow);
    EXPECT_EQ(view.TextColour(id::kStatus), kBlack);
    RunToEnd();

    // Eight rates times nodes 1 to 127 gives 1016 reads of item 0, in list order.
    EXPECT_EQ(connection->Reads(), ExpectedProbes(0, kListRates, 1, 127));
    // Each rate gets its own baud change followed by a reset, before its nodes are probed.
    std::vector<std::string> calls = {"baud 16", "reset"};
    for (std::size_t i = 1; i < kListRates.size(); ++i) {
        calls.push_back("baud " + std::to_string(kListRates[i]));
        calls.push_back("reset");
    }
    EXPECT_EQ(adapter.Calls(), calls);
    // 2000 ms after each rate, 100 ms after the first reset only.
    std::vector<uint32_t> waits = {2000, 100, 2000, 2000, 2000, 2000, 2000, 2000, 2000};
    // Nine waits: one 2000 ms wait for each of the eight rates, plus a single 100 ms wait after
    // the first reset.
    EXPECT_EQ(wait.waits, waits);

    std::vector<std::string> statuses = {""};  // empty when the dialog opened
    for (const char* rate : {"250 kbit/sec", "500 kbit/sec", "125 kbit/sec", "1 Mbit/sec", "800 kbit/sec",
                             "50 kbit/sec", "20 kbit/sec", "10 kbit/sec"})
        statuses.push_back(std::string("Searching baud rate ") + rate + "...");
    statuses.push_back("Unable to find a sensor on the CANBus network");
    EXPECT_EQ(view.statusTexts, statuses);
    EXPECT_EQ(view.Back(id::kStatus), kRed);
    // The highest position reached is 126, the last node (127) minus the lowest (1).
    EXPECT_EQ(view.highestPosition, 126);
    EXPECT_FALSE(dialog->WasFound());
    EXPECT_TRUE(view.Enabled(id::kStart));
    EXPECT_TRUE(view.Enabled(id::kClose));
    EXPECT_FALSE(view.Enabled(id::kStop));
}

TEST_F(SearchDialogTest, AllRatesFindsA125kSensorAtNode22hAfterTheWhole250kAnd500kRanges) {
    // A sensor at rate 32 (125 kbit/sec) and node 0x22 is found only after both full earlier
    // ranges, so after 127 + 127 + 34 probes.
    Make(false, {{32, 0x22, ""}});
    dialog->OnCommand(id::kStart);
    RunToEnd();
    EXPECT_TRUE(dialog->WasFound());
    EXPECT_EQ(view.Text(id::kStatus), "Sensor found at baud rate 125 kbit/sec, node ID 22h");
    EXPECT_EQ(view.Back(id::kStatus), kGreen);
    // When found, the adapter is left at the sensor's rate and the connection holds its node ID.
    EXPECT_EQ(adapter.GetBaudRate(), 32u);
    EXPECT_EQ(connection->GetNodeId(), 0x22u);
    EXPECT_EQ(connection->Reads(), ExpectedProbes(0, {16, 8, 32}, 1, 127, 0x22));
    // The position is the node minus the lowest address: 0x22 - 1 = 33.
    EXPECT_EQ(view.progressPosition, 0x22 - 1);
    EXPECT_TRUE(view.Enabled(id::kStart));
    EXPECT_TRUE(view.Enabled(id::kClose));
    EXPECT_FALSE(view.Enabled(id::kStop));
}

TEST_F(SearchDialogTest, OneRateScansOnlyThatRate) {
    // The sensor sits at 125 kbit/sec while only 500 kbit/sec is searched, so the scan misses it
    // and ends in red.
    Make(false, {{32, 0x22, ""}});
    Select(8);
    dialog->OnCommand(id::kStart);
    RunToEnd();
    EXPECT_FALSE(dialog->AllRates());
    EXPECT_FALSE(dialog->WasFound());
    EXPECT_EQ(connection->Reads(), ExpectedProbes(0, {8}, 1, 127));
    EXPECT_EQ(adapter.Calls(), (std::vector<std::string>{"baud 8", "reset"}));
    EXPECT_EQ(view.statusTexts, (std::vector<std::string>{"", "Searching baud rate 500 kbit/sec...",
                                                          "Unable to find a sensor on the CANBus network"}));
}

TEST_F(SearchDialogTest, AJ1939SearchProbesAddresses0To255WithItsFirstIdentifyItem) {
    // Protocol index 2 with J1939 probes item 3 over addresses 0 to 255. The sensor at 0xFF is the
    // last of those 256 probes.
    Make(true, {{16, 0xFF, ""}}, 2);
    dialog->OnCommand(id::kStart);
    RunToEnd();
    EXPECT_TRUE(dialog->WasFound());
    EXPECT_EQ(connection->Reads(), ExpectedProbes(3, {16}, 0, 255));
    EXPECT_EQ(view.highestPosition, 255);
    EXPECT_EQ(view.Text(id::kStatus), "Sensor found at baud rate 250 kbit/sec, node ID FFh");
}

class StopSearch : public SearchDialogTest, public testing::WithParamInterface<bool> {};

TEST_P(StopSearch, WithAProbeOutstandingEndsAbortedWhateverItsResult) {
    const bool sensorAnswers = GetParam();
    // When `sensorAnswers` is true the sensor is node 1, so the very first probe would find it.
    // Otherwise the sensor is node 0x50, which three probes never reach.
    Make(false, {{16, sensorAnswers ? 1u : 0x50u, ""}});
    Select(16);
    dialog->OnCommand(id::kStart);
    // Three probes answered, the fourth outstanding when Stop is pressed.
    for (int i = 0; i < 3 && !sensorAnswers; ++i) {
        test::PostedResults::Message m;
        ASSERT_TRUE(results->Take(m));
        dialog->OnMessage(m.message, m.wParam, 0);
    }
    // If the sensor answers, Stop arrives before any result is handed over. The abort still wins
    // over that positive result.
    ASSERT_TRUE(dialog->OnCommand(id::kStop));
    EXPECT_TRUE(dialog->IsSearching());  // nothing else until the result
    RunToEnd();
    EXPECT_EQ(view.Text(id::kStatus), "Sensor search aborted");
    EXPECT_FALSE(dialog->WasFound());
    // An abort resets the progress bar to 0, but leaves the yellow of the running search.
    EXPECT_EQ(view.progressPosition, 0);
    EXPECT_EQ(view.Back(id::kStatus), kYellow);  // the colour stays
    EXPECT_TRUE(view.Enabled(id::kStart));
    EXPECT_TRUE(view.Enabled(id::kClose));
    EXPECT_FALSE(view.Enabled(id::kStop));
    // One read when Stop came before the first result. Four reads when three results were handed
    // over and the fourth probe was outstanding.
    EXPECT_EQ(connection->ReadCount(), sensorAnswers ? 1u : 4u);
}

INSTANTIATE_TEST_SUITE_P(ProbeResults, StopSearch, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SensorAnswers" : "NobodyAnswers");
                         });

TEST_F(SearchDialogTest, ASecondSearchStartsAfreshAndAStrayResultWhileIdleIsIgnored) {
    Make(false, {{16, 2, ""}});
    Select(16);
    dialog->OnCommand(id::kStart);
    RunToEnd();
    ASSERT_TRUE(dialog->WasFound());
    const auto statuses = view.statusTexts.size();
    // A result arriving when no search is running adds no status text and keeps the earlier find.
    dialog->OnMessage(kMsgDialogResult, 0, 0);
    EXPECT_EQ(view.statusTexts.size(), statuses);
    EXPECT_TRUE(dialog->WasFound());

    // The sensor is at 250 kbit/sec, so a search restricted to 500 kbit/sec fails. Starting it
    // must first clear the found flag and repaint the status yellow.
    Select(8);
    dialog->OnCommand(id::kStart);
    EXPECT_FALSE(dialog->WasFound());
    EXPECT_EQ(view.Back(id::kStatus), kYellow);
    RunToEnd();
    EXPECT_FALSE(dialog->WasFound());
    EXPECT_EQ(view.Back(id::kStatus), kRed);
}

TEST_F(SearchDialogTest, TakesTheConnectionsResultsAndHandsThemBackWhenItCloses) {
    Make(false, {});
    // While the dialog is open, it holds the connection's notify binding: its own queue and
    // `kMsgDialogResult`. Destroying the dialog puts the main target and message back.
    NotifyBinding during = connection->GetNotifyTarget();
    EXPECT_EQ(during.target.lock(), results);
    EXPECT_EQ(during.message, kMsgDialogResult);
    dialog.reset();
    NotifyBinding after = connection->GetNotifyTarget();
    EXPECT_EQ(after.target.lock(), mainTarget);
    EXPECT_EQ(after.message, kMsgConnectionResult);
}

}  // namespace
}  // namespace trelvin::ui
