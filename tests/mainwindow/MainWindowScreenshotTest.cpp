// Screenshots of both layouts under a private Xvfb: the window is shown on a
// real X server, grabbed from outside as an operator's screen shows it, kept
// as an artefact, and checked by its pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "common/MessageCatalogue.h"
#include "sim/trelvin-drive/XWindowDriver.h"
#include "sim/trelvin-drive/XvfbServer.h"
#include "ui/ControlIds.h"
#include "ui/qt/QtMainTestWindow.h"

namespace trelvin::ui::qt {
namespace {

drive::XvfbServer* gServer = nullptr;

std::string ArtifactPath(const std::string& name) {
    std::filesystem::create_directories(TRELVIN_ARTIFACT_DIR);
    return std::string(TRELVIN_ARTIFACT_DIR) + "/" + name;
}

// Pixels of `image` inside `r` whose colour is exactly `rgb`.
int Count(const QImage& image, const Rect& r, QRgb rgb) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += (image.pixel(x, y) & 0xFFFFFF) == rgb;
    return n;
}

class LayoutScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(LayoutScreenshot, ShowsTheDisplaysInTheirColoursWhereTheLayoutPutsThem) {
    if (gServer == nullptr) GTEST_SKIP() << "Xvfb is not available";
    const int layout = GetParam();
    QtMainTestWindow window(layout);
    const std::string title = "Trelvin screenshot " + std::to_string(layout);
    window.SetCaption(title);
    ASSERT_TRUE(window.LoadArtwork());
    window.AddTab(ctl::kTabs, Msg(26));
    window.AddTab(ctl::kTabs, Msg(27));
    window.AddListEntry(ctl::kLineList, "Sensor data stream started");
    // The displays as the window colours them when it opens, with a value.
    window.SetBackColor(ctl::kPositionDisplay, kBlack);
    window.SetTextColor(ctl::kPositionDisplay, kGreen);
    window.SetBackColor(ctl::kVelocityDisplay, kBlack);
    window.SetTextColor(ctl::kVelocityDisplay, kYellow);
    window.SetText(ctl::kPositionDisplay, "123.456");
    window.SetText(ctl::kVelocityDisplay, "-7.890");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);

    drive::XWindowDriver driver(gServer->Display());
    ASSERT_TRUE(driver.Connected());
    ASSERT_TRUE(driver.WaitForWindow(title, getpid(), std::chrono::seconds(10))) << driver.Error();
    // From outside, the window's size alone tells its layout and scale.
    ASSERT_TRUE(driver.IdentifyLayout()) << driver.Error();
    EXPECT_EQ(driver.Layout(), layout);
    EXPECT_EQ(driver.BaseUnits(), window.BaseUnits());

    const std::string path = ArtifactPath("main-window-" + std::to_string(layout) + ".png");
    ASSERT_TRUE(driver.SaveScreenshot(path)) << driver.Error();
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.size(), window.size());

    // Not blank: a window's worth of different colours.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(colours.size(), 20);

    const Rect position = driver.ControlRect(ctl::kPositionDisplay);
    const Rect velocity = driver.ControlRect(ctl::kVelocityDisplay);
    // Black background: inside the border, left of the centred text.
    const Rect leftStrip{position.left + 3, position.top + 3, position.left + 12, position.bottom - 3};
    EXPECT_EQ(Count(shot, leftStrip, 0x000000), leftStrip.Width() * leftStrip.Height());
    // Green text in the position display, yellow in the velocity display,
    // and neither colour anywhere else in the other's place.
    EXPECT_GT(Count(shot, position, 0x00FF00), 50);
    EXPECT_EQ(Count(shot, position, 0xFFFF00), 0);
    EXPECT_GT(Count(shot, velocity, 0xFFFF00), 50);
    EXPECT_EQ(Count(shot, velocity, 0x00FF00), 0);
    // The logo's own blue where the logo control is.
    const Rect logo = driver.ControlRect(ctl::kLogo);
    EXPECT_EQ(shot.pixel(logo.left + 49, logo.top + 76) & 0xFFFFFF, 0x245CA0u);
    window.close();
}

INSTANTIATE_TEST_SUITE_P(Both, LayoutScreenshot, ::testing::Values(kStandardLayout, kDisplayOnlyLayout));

}  // namespace
}  // namespace trelvin::ui::qt

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<trelvin::drive::XvfbServer> server;
    // Listing the tests (at build time) needs no X server.
    if (!::testing::GTEST_FLAG(list_tests) && trelvin::drive::XvfbServer::Available()) {
        server = std::make_unique<trelvin::drive::XvfbServer>();
        if (server->Running()) {
            trelvin::ui::qt::gServer = server.get();
            setenv("DISPLAY", server->Display().c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
    }
    if (trelvin::ui::qt::gServer == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
