// Trelvin end to end: the program under a private Xvfb, trelvin-sim with a
// Q51 sensor in another process on a private bus, the PEAK stand-in beside
// the program and a fresh settings profile.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/SettingsProfile.h"
#include "sim/trelvin-drive/XWindowDriver.h"
#include "sim/trelvin-drive/XvfbServer.h"
#include "tests/cli/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "ui/ControlIds.h"

namespace trelvin {
namespace {

using namespace std::chrono_literals;

// True once process `pid` has ended (a zombie waiting for its parent).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool WaitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!Ended(pid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class TrelvinEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!drive::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not available";
        x_ = std::make_unique<drive::XvfbServer>();
        ASSERT_TRUE(x_->Running()) << x_->Error();
        bus_ = scratch_.File("bus");
        std::filesystem::create_directories(bus_);
        ini_ = scratch_.File("Trelvin.ini");
    }

    std::map<std::string, std::string> Env() const {
        return {{"TRELVIN_VBUS", bus_}, {"TRELVIN_INI", ini_}, {"DISPLAY", x_->Display()},
                {"QT_QPA_PLATFORM", "xcb"}};
    }

    test::TempDir scratch_;
    std::unique_ptr<drive::XvfbServer> x_;
    std::string bus_, ini_;
};

TEST_F(TrelvinEndToEnd, OpensWithThePeakStandInClosesAndWritesItsSettings) {
    test::BackgroundProgram sim("trelvin-sim", {"--variant", "q51", "--bitrate", "500k"}, {{"TRELVIN_VBUS", bus_}},
                                scratch_.Path());
    ASSERT_TRUE(test::WaitForSockets(bus_, 1)) << sim.Err();

    test::BackgroundProgram trelvin("Trelvin", {}, Env(), scratch_.Path());
    drive::XWindowDriver driver(x_->Display());
    ASSERT_TRUE(driver.Connected());
    ASSERT_TRUE(driver.WaitForWindow("VKT Trelvin V2.35", trelvin.Pid(), 30s))
        << driver.Error() << "\n" << trelvin.Err();
    ASSERT_TRUE(driver.IdentifyLayout()) << driver.Error();
    EXPECT_EQ(driver.Layout(), ui::kStandardLayout);
    // The PEAK stand-in opened and joined the sensor's bus at 500 kbit/s.
    EXPECT_TRUE(test::WaitForSockets(bus_, 2, 10s));
    std::this_thread::sleep_for(500ms);
    std::filesystem::create_directories(TRELVIN_ARTIFACT_DIR);
    EXPECT_TRUE(driver.SaveScreenshot(std::string(TRELVIN_ARTIFACT_DIR) + "/trelvin-end-to-end.png"));

    ASSERT_TRUE(driver.RequestClose());
    ASSERT_TRUE(driver.WaitUntilGone(20s)) << driver.Error();
    const bool ended = WaitForEnd(trelvin.Pid(), 20s);
    const int exitCode = trelvin.Stop(ended ? 0 : SIGKILL);
    ASSERT_TRUE(ended) << "Trelvin did not end after its window closed\n" << trelvin.Err();
    EXPECT_EQ(exitCode, 0) << trelvin.Err();
    EXPECT_EQ(sim.Stop(SIGTERM), 0) << sim.Err();

    // A fresh profile: the window wrote its four keys with the values it
    // started from.
    ASSERT_TRUE(std::filesystem::exists(ini_)) << trelvin.Err();
    SettingsProfile profile(ini_);
    EXPECT_EQ(profile.ReadInt("CANSetup", "Protocol", -1), 0);
    EXPECT_EQ(profile.ReadInt("CANSetup", "BaudRate", -1), 8);
    EXPECT_EQ(profile.ReadInt("CANSetup", "NodeID", -1), 0x7F);
    EXPECT_EQ(profile.ReadInt("CANSetup", "UpdateTimerPeriod", -1), 100);
}

}  // namespace
}  // namespace trelvin
