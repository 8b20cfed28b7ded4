// Search and detection end to end: trelvin-sim in another process on a
// private virtual bus, the PEAK stand-in library in this process (and in
// trelvin-cli), the routines the window and the command line run.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "can/AdapterFactory.h"
#include "tests/cli/SimulatedSensor.h"
#include "common/Clock.h"
#include "sensor/ConnectionFactory.h"
#include "tests/search/SearchBus.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/PleaseWait.h"
#include "ui/SearchAndDetection.h"
#include "ui/SensorSearchDialog.h"

namespace trelvin::ui {
namespace {

using namespace std::chrono_literals;

// The program's fixed waits, in real time.
class RealWait final : public UiWait {
public:
    // The simulator answers in real time, so these waits must really pass.
    void WaitMs(uint32_t ms) override { SystemClock().Sleep(ms); }
    uint32_t TickMs() override { return SystemClock().TickMs(); }
};

class NoPleaseWait final : public PleaseWaitView {
public:
    void ShowAndPaint(const std::string&) override {}
    void Close() override {}
};

// trelvin-sim with one sensor on a private bus, and the PEAK adapter of this
// process opened on it.
class SimBus {
public:
    // trelvin-sim gets the private bus through TRELVIN_VBUS and runs in the scratch folder. The
    // adapter is opened only after one socket exists on the bus. It loads its library from this
    // executable's folder.
    explicit SimBus(const std::vector<std::string>& simArgs) {
        sim_ = std::make_unique<test::BackgroundProgram>("trelvin-sim", simArgs,
                                                         std::map<std::string, std::string>{{"TRELVIN_VBUS", bus_.Path()}},
                                                         scratch_.Path());
        EXPECT_TRUE(test::WaitForSockets(bus_.Path(), 1)) << sim_->Err();
        AdapterOptions options;
        options.libraryFolder = ExecutableFolder();
        adapter_ = CreateAdapter(kAdapterPeak, options);
        EXPECT_EQ(adapter_->Open(), 1);
    }
    ~SimBus() {
        // The adapter is closed before the simulator is stopped, and the stop must return 0.
        adapter_->Close();
        EXPECT_EQ(sim_->Stop(SIGTERM), 0) << sim_->Err();
    }
    CanAdapter& Adapter() { return *adapter_; }

private:
    // Declared before sim_ and adapter_, these are built first for the constructor to use and
    // destroyed last.
    test::TempDir scratch_;
    test::ScopedBus bus_;
    std::unique_ptr<test::BackgroundProgram> sim_;
    std::unique_ptr<CanAdapter> adapter_;
};

TEST(SearchEndToEnd, AllBaudRatesFindsTheSensorAt125kNode22h) {
    // Node 34 is 0x22, which the status reports as "22h".
    SimBus bus({"--variant", "q51", "--bitrate", "125k", "--node", "34"});
    std::unique_ptr<SensorConnection> connection = CreateConnection(kProtocolQ51, bus.Adapter());
    ASSERT_EQ(connection->StartWorker(), 1);
    RealWait wait;
    test::FakeSearchView view;
    auto results = std::make_shared<test::PostedResults>();
    {
        // Preset -1 leaves the rate list on its first entry, and the dialog is destroyed before
        // the view is checked.
        SensorSearchDialog dialog(view, wait, bus.Adapter(), *connection, kProtocolQ51, -1, results);
        dialog.Open();
        ASSERT_EQ(view.GetSelection(ctl::search::kRateList), 0);  // All Baud Rates
        dialog.OnCommand(ctl::search::kStart);
        // Hands each posted result to the dialog until the search ends. If the worker posts
        // nothing for 5 s, the test fails.
        while (dialog.IsSearching()) {
            test::PostedResults::Message m;
            ASSERT_TRUE(results->Take(m));
            dialog.OnMessage(m.message, m.wParam, 0);
        }
        EXPECT_TRUE(dialog.WasFound());
    }
    EXPECT_EQ(view.Text(ctl::search::kStatus), "Sensor found at baud rate 125 kbit/sec, node ID 22h");
    EXPECT_EQ(view.Back(ctl::search::kStatus), kGreen);
    // The adapter stays on code 32, the rate where the sensor answered.
    EXPECT_EQ(bus.Adapter().GetBaudRate(), 32u);
    EXPECT_EQ(connection->GetNodeId(), 0x22u);
    // 250k and 500k were searched whole before 125k.
    EXPECT_EQ(view.statusTexts,
              (std::vector<std::string>{"", "Searching baud rate 250 kbit/sec...", "Searching baud rate 500 kbit/sec...",
                                        "Searching baud rate 125 kbit/sec...",
                                        "Sensor found at baud rate 125 kbit/sec, node ID 22h"}));
    connection->StopWorker();
}

struct DetectCase {
    const char* variant;
    const char* bitrate;
    int index;
    const char* name;
    uint32_t baudCode;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.variant; }

class DetectionEndToEnd : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectionEndToEnd, NamesTheVariantOnTheBus) {
    const DetectCase& k = GetParam();
    SimBus bus({"--variant", k.variant, "--bitrate", k.bitrate});
    test::FakeUi ui;
    // A 100 ms baud wait keeps the real-time scan short.
    ui.settings.Set("CANSetup", "BaudRateWaitTime", "100");
    RealWait wait;
    UiServices services{ui.timers, wait, ui.cursor, ui.files, ui.shell, ui.messages, ui.settings};
    NoPleaseWait pleaseWait;
    {
        // The window is scoped so it is destroyed before the boxes are checked.
        MainTestWindow window(ui.view, services, ui.graph, &bus.Adapter(), kMainLayoutStandard);
        AttachSearchAndDetection(
            window, [](MainTestWindow&, CanAdapter&, SensorConnection&, int, int) { return false; }, pleaseWait);
        window.Open();
        ui.messages.answer = MessageAnswer::No;
        ui.view.Pick(ctl::kProtocolList, kProtocolDetectEntry);
        ASSERT_TRUE(window.OnCommand(ctl::kProtocolList));
        EXPECT_EQ(window.GetProtocolIndex(), k.index);
        EXPECT_EQ(window.GetDetectedBaud(), static_cast<int>(k.baudCode));
        EXPECT_EQ(bus.Adapter().GetBaudRate(), k.baudCode);
        ASSERT_NE(window.GetConnection(), nullptr);
        EXPECT_EQ(window.GetConnection()->IsSafetyVariant(), k.index == kProtocolX51 ? 1u : 0u);
    }
    EXPECT_EQ(ui.messages.Texts(), std::vector<std::string>{std::string("Successfully determined ") + k.name +
                                                            "\rWould you like to search for the sensor Node ID?"});
}

// Each bitrate is paired with the code detection must leave: 1M is 1, 800k is 2 and 250k is 16.
INSTANTIATE_TEST_SUITE_P(Variants, DetectionEndToEnd,
                         testing::Values(DetectCase{"q51", "1M", 0, "CANOpen Protocol (Q51)", 1},
                                         DetectCase{"x51", "800k", 4, "CANOpen Safety (X51)", 2},
                                         DetectCase{"y63", "1M", 1, "J1939 Y63 Version", 1},
                                         DetectCase{"y64", "250k", 2, "J1939 Y64 Version", 16},
                                         DetectCase{"y61", "1M", 3, "J1939 Y61 Version", 1}),
                         [](const testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.variant); });

// ---- trelvin-cli search and detect ------------------------------------------------

constexpr const char* kPeakProfile = "[CANSetup]\nInterface=1\nBaudRate=16\nBaudRateWaitTime=100\n";

TEST(CliSearch, OneRateFindsTheNodeAndReportsProgressOnStandardError) {
    // With -b 125k only that rate is searched, so 250k never appears on standard error.
    test::SimulatedSensor sim({"--variant", "q51", "--bitrate", "125k", "--node", "34"}, kPeakProfile);
    const test::ProgramResult r = sim.Cli({"search", "-b", "125k"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Sensor found at baud rate 125 kbit/sec, node ID 22h\n");
    EXPECT_NE(r.err.find("trelvin-cli: Searching baud rate 125 kbit/sec..."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("250 kbit/sec"), std::string::npos) << r.err;
}

TEST(CliSearch, AllRatesStartsAt250kAndGivesJson) {
    test::SimulatedSensor sim({"--variant", "q51", "--bitrate", "500k", "--node", "2"}, kPeakProfile);
    // --all-rates begins at 250k even though -b gives 1M. The sensor at 500k is reported as
    // bitrate 500000.
    const test::ProgramResult r = sim.Cli({"search", "--all-rates", "-b", "1M", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"found\":true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"bitrate\":500000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"node_id\":2"), std::string::npos) << r.out;
    const auto first = r.err.find("Searching baud rate 250 kbit/sec...");
    const auto second = r.err.find("Searching baud rate 500 kbit/sec...");
    ASSERT_NE(first, std::string::npos) << r.err;
    ASSERT_NE(second, std::string::npos) << r.err;
    EXPECT_LT(first, second);
}

TEST(CliDetect, NamesTheVariantAndItsRate) {
    test::SimulatedSensor sim({"--variant", "y64", "--bitrate", "250k"}, kPeakProfile);
    // Detection tries 1M, 800k, 615k, 500k and 250k, and stops when the Y64 answers at 250k, so
    // 125k is never tried. The selected q51 does not change the result.
    const test::ProgramResult r = sim.Cli({"detect", "-p", "q51"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Baud Rate: 250 kbit/sec\nSuccessfully determined J1939 Y64 Version\n");
    for (const char* rate : {"1 Mbit/sec", "800 kbit/sec", "615 kbit/sec", "500 kbit/sec", "250 kbit/sec"})
        EXPECT_NE(r.err.find(std::string("trelvin-cli: trying ") + rate), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("125 kbit/sec"), std::string::npos) << r.err;

    // A second run, without -p, gives the same result as JSON.
    const test::ProgramResult j = sim.Cli({"detect", "--json"});
    EXPECT_EQ(j.exitCode, 0) << j.err;
    EXPECT_NE(j.out.find("\"variant\":\"Y64\""), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("\"protocol_index\":2"), std::string::npos) << j.out;
}

}  // namespace
}  // namespace trelvin::ui
