// The console view and the main test window run on the console host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "can/CommLog.h"
#include "common/Clock.h"
#include "sensor/SensorConnection.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeServices.h"
#include "tests/ui/fakes/MemorySettings.h"
#include "ui/ControlIds.h"
#include "ui/console/ConsoleWindowHost.h"
#include "ui/console/ConsoleWindowView.h"

namespace trelvin::ui::console {
namespace {

using Lines = std::vector<std::string>;

// Only what the Messages list shows is printed, line by line as it is
// added, exactly as given; clearing prints nothing, and the communications
// log shown on the other tab is not printed.
TEST(ConsoleWindowView, PrintsTheMessagesListAsShown) {
    Lines printed;
    ConsoleWindowView view([&](const std::string& line) { printed.push_back(line); });
    view.AddTab(ctl::kTabs, "Messages");
    view.AddTab(ctl::kTabs, "Communications Log");
    view.AddListEntry(ctl::kLineList, "Sensor Test Timestamp : 12/13/2026 09:41:07 AM");
    view.AddListEntry(ctl::kProtocolList, "CANOpen Protocol (Q51)", 0);  // another list
    view.AddListEntry(ctl::kLineList, "  Success  ");
    view.ClearList(ctl::kLineList);
    view.AddListEntry(ctl::kLineList, "Node ID: 7Fh");
    EXPECT_EQ(printed, (Lines{"Sensor Test Timestamp : 12/13/2026 09:41:07 AM", "  Success  ", "Node ID: 7Fh"}));
    EXPECT_EQ(view.PrintedLines(), printed);

    view.SelectTab(ctl::kTabs, 1);
    CommLog log;
    log.Append("TX->ID:0000067Fh,L=8,[40][00][20][00][00][00][00][00]");
    view.ShowLogLines(ctl::kLineList, log, log.Size());
    view.AddListEntry(ctl::kLineList, "RX<-");
    EXPECT_EQ(printed.size(), 3u);
    EXPECT_EQ(view.ListCount(ctl::kLineList), 2);
    EXPECT_EQ(view.ListText(ctl::kLineList, 0), "TX->ID:0000067Fh,L=8,[40][00][20][00][00][00][00][00]");
}

// Every other control keeps what the logic put in, so the logic reads back
// what it wrote.
TEST(ConsoleWindowView, ControlsKeepTheirState) {
    ConsoleWindowView view;
    EXPECT_TRUE(view.IsEnabled(ctl::kStart));
    view.SetEnabled(ctl::kStart, false);
    view.SetText(ctl::kNodeIdEdit, "7F");
    view.SetVisible(ctl::kStatusBitGroup, false);
    view.SetChecked(ctl::kGraphPosition, true);
    view.SetBackColor(ctl::kStatusBits[0], kRed);
    view.SetTextColor(ctl::kPositionDisplay, kGreen);
    EXPECT_FALSE(view.IsEnabled(ctl::kStart));
    EXPECT_EQ(view.GetText(ctl::kNodeIdEdit), "7F");
    EXPECT_FALSE(view.IsVisible(ctl::kStatusBitGroup));
    EXPECT_TRUE(view.IsChecked(ctl::kGraphPosition));
    EXPECT_EQ(view.GetBackColor(ctl::kStatusBits[0]), kRed);
    EXPECT_EQ(view.GetTextColor(ctl::kPositionDisplay), kGreen);
    EXPECT_EQ(view.AddListEntry(ctl::kBaudList, "250 kbit/sec", 16), 0);
    EXPECT_EQ(view.AddListEntry(ctl::kBaudList, "125 kbit/sec", 32), 1);
    view.SetSelection(ctl::kBaudList, 1);
    EXPECT_EQ(view.GetSelection(ctl::kBaudList), 1);
    EXPECT_EQ(view.ListItemData(ctl::kBaudList, 1), 32);
    view.SetSelection(ctl::kBaudList, 5);
    EXPECT_EQ(view.GetSelection(ctl::kBaudList), -1);
    EXPECT_TRUE(view.PrintedLines().empty());
}

// A connection with a real worker thread whose reads all succeed.
class AnsweringConnection final : public SensorConnection {
public:
    using SensorConnection::SensorConnection;
    ~AnsweringConnection() override { StopWorker(); }
    void GetAddressRange(uint32_t& lowest, uint32_t& highest) override {
        lowest = 1;
        highest = 127;
    }
    int ReadParameter(uint32_t item) override {
        SetParameter(item, 5000);
        return 1;
    }
};

struct HostFixture : ::testing::Test {
    test::MemorySettings profile;
    test::JournalMessageService boxes;
    test::FakeAdapter adapter;
    VirtualClock clock;
    Lines printed;
    ConsoleWindowHost host{profile, boxes, [this](const std::string& l) { printed.push_back(l); }, clock};
};

// The window opens on the console: timer 2 comes 100 ms later in virtual
// time, a request made there is answered by the connection's worker thread
// and the result reaches the window on the loop's thread, and the lines the
// window adds are printed. Closing writes nothing into the profile.
TEST_F(HostFixture, WindowRunsOnTheConsoleLoop) {
    host.Settings().WriteInt("CANSetup", "Protocol", 0);
    host.Settings().WriteInt("CANSetup", "NodeID", 0x22);
    MainTestWindow& window = host.Create(&adapter);
    window.SetConnectionMaker([](int, CanAdapter& a) { return std::make_unique<AnsweringConnection>(a); });
    uint32_t checkedAt = 0;
    std::vector<uintptr_t> results;
    std::vector<std::thread::id> resultThreads;
    window.GetHooks().startupCheck = [&](MainTestWindow& w) {
        checkedAt = clock.TickMs();
        w.GetConnection()->RequestRead(4);
    };
    window.GetHooks().connectionResult = [&](MainTestWindow& w, uintptr_t result) {
        results.push_back(result);
        resultThreads.push_back(std::this_thread::get_id());
        w.AddMessage("Resolution: " + std::to_string(w.GetConnection()->GetParameter(4)));
    };
    host.Open();
    EXPECT_EQ(window.GetNodeId(), 0x22);
    EXPECT_EQ(host.View().GetText(ctl::kNodeIdEdit), "22");
    ASSERT_TRUE(host.RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(checkedAt, 100u);
    EXPECT_EQ(results, (std::vector<uintptr_t>{1}));
    EXPECT_EQ(resultThreads[0], std::this_thread::get_id());
    EXPECT_EQ(printed, (Lines{"Resolution: 5000"}));

    host.Close();
    EXPECT_EQ(host.Window(), nullptr);
    EXPECT_TRUE(profile.writes.empty());
}

// A command reaches the window's handler; one without a handler answers
// false, as does any command once the window is closed.
TEST_F(HostFixture, PressReachesTheHandler) {
    MainTestWindow& window = host.Create(&adapter);
    window.SetConnectionMaker([](int, CanAdapter& a) { return std::make_unique<AnsweringConnection>(a); });
    int starts = 0;
    window.GetHooks().start = [&](MainTestWindow&) { ++starts; };
    host.Open();
    EXPECT_TRUE(host.Press(ctl::kStart));
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(host.Press(ctl::kAdapterDescription));
    host.Close();
    EXPECT_FALSE(host.Press(ctl::kStart));
}

}  // namespace
}  // namespace trelvin::ui::console
