// The live graph in the running program: Trelvin under a private Xvfb, in
// both layouts, the chart read back by pixels over the graph placeholder.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/SettingsProfile.h"
#include "sim/trelvin-drive/XWindowDriver.h"
#include "sim/trelvin-drive/XvfbServer.h"
#include "tests/cli/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "ui/ControlIds.h"
#include "ui/DialogTemplates.h"

namespace trelvin {
namespace {

using namespace std::chrono_literals;

constexpr long kChartBackground = 0xDAA520;  // 218, 165, 32
constexpr long kPlotBackground = 0x2F4F4F;   // 47, 79, 79

class GraphInTheWindow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!drive::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not available";
        x_ = std::make_unique<drive::XvfbServer>();
        ASSERT_TRUE(x_->Running()) << x_->Error();
        bus_ = scratch_.File("bus");
        std::filesystem::create_directories(bus_);
        ini_ = scratch_.File("Trelvin.ini");
    }

    test::TempDir scratch_;
    std::unique_ptr<drive::XvfbServer> x_;
    std::string bus_, ini_;
};

TEST_P(GraphInTheWindow, TheChartFillsThePlaceholder) {
    const int layout = GetParam();
    {
        SettingsProfile profile(ini_);
        profile.WriteInt("GraphSetup", "GraphBufferSize", 700);
    }
    // A sensor at the program's default rate, so the start-up check finds
    // one and shows no box.
    test::BackgroundProgram sim("trelvin-sim", {"--variant", "q51", "--bitrate", "500k"}, {{"TRELVIN_VBUS", bus_}},
                                scratch_.Path());
    ASSERT_TRUE(test::WaitForSockets(bus_, 1)) << sim.Err();
    std::vector<std::string> args;
    if (layout == ui::kDisplayOnlyLayout) args.push_back("/D");
    test::BackgroundProgram trelvin(
        "Trelvin", args,
        {{"TRELVIN_VBUS", bus_}, {"TRELVIN_INI", ini_}, {"DISPLAY", x_->Display()}, {"QT_QPA_PLATFORM", "xcb"}},
        scratch_.Path());
    drive::XWindowDriver driver(x_->Display());
    ASSERT_TRUE(driver.Connected());
    ASSERT_TRUE(driver.WaitForWindow("VKT Trelvin V2.35", trelvin.Pid(), 30s)) << driver.Error() << trelvin.Err();
    ASSERT_TRUE(driver.IdentifyLayout()) << driver.Error();
    ASSERT_EQ(layout, driver.Layout());
    std::this_thread::sleep_for(700ms);  // first frames

    const ui::Rect area = driver.ControlRect(ui::ctl::kGraphPlaceholder);
    ASSERT_GT(area.Width(), 100);
    std::filesystem::create_directories(TRELVIN_ARTIFACT_DIR);
    EXPECT_TRUE(driver.SaveScreenshot(std::string(TRELVIN_ARTIFACT_DIR) + "/graph-layout-" +
                                      std::to_string(layout) + ".png"));
    // The chart's frame colour just inside the placeholder's corners, the
    // plot's in its middle, and the window's own colour just outside.
    EXPECT_EQ(kChartBackground, driver.PixelAt(area.left + 2, area.top + 2));
    EXPECT_EQ(kChartBackground, driver.PixelAt(area.right - 3, area.bottom - 3));
    EXPECT_EQ(kPlotBackground, driver.PixelAt((area.left + area.right) / 2, (area.top + area.bottom) / 2));
    EXPECT_NE(kChartBackground, driver.PixelAt(area.left + 2, area.bottom + 3));
    // The graph sits in the window's lower part.
    EXPECT_GT(area.top, driver.Height() / 4);

    // "Setup Graph..." opens the graph's setup dialog over the window; its
    // close box cancels. The window takes no input while the start-up check
    // waits on the bus, so the operator clicks again until the dialog shows.
    drive::XWindowDriver dialog(x_->Display());
    bool opened = false;
    for (const auto until = std::chrono::steady_clock::now() + 30s; !opened && std::chrono::steady_clock::now() < until;) {
        ASSERT_TRUE(driver.ClickControl(ui::ctl::kSetupGraph)) << driver.Error();
        opened = dialog.WaitForWindow("Setup Graph...", trelvin.Pid(), 2s);
    }
    ASSERT_TRUE(opened) << dialog.Error() << trelvin.Err();
    std::this_thread::sleep_for(500ms);  // painted
    EXPECT_TRUE(dialog.SaveScreenshot(std::string(TRELVIN_ARTIFACT_DIR) + "/graph-setup-" +
                                      std::to_string(layout) + ".png"));
    ASSERT_TRUE(dialog.RequestClose());
    ASSERT_TRUE(dialog.WaitUntilGone(20s)) << dialog.Error();

    ASSERT_TRUE(driver.RequestClose());
    ASSERT_TRUE(driver.WaitUntilGone(20s)) << driver.Error();
    EXPECT_EQ(0, trelvin.Stop(0)) << trelvin.Err();
    EXPECT_EQ(0, sim.Stop(SIGTERM)) << sim.Err();
    // The graph wrote its channel's settings as it went.
    SettingsProfile profile(ini_);
    EXPECT_EQ(700, profile.ReadInt("GraphSetup", "GraphBufferSize", -1));
    EXPECT_EQ("0.000", profile.ReadString("GraphSetup", "YMax", "missing"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, GraphInTheWindow,
                         ::testing::Values(ui::kStandardLayout, ui::kDisplayOnlyLayout));

}  // namespace
}  // namespace trelvin
