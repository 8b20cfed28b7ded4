// The Print button with the program's own shell service: `lp` is whatever
// `lp` the PATH finds, here a stand-in script.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeConnection.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/ReportActions.h"
#include "ui/qt/QtShell.h"

namespace trelvin::ui {
namespace {

class PrintShellTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainTestWindow>(ui.view, services, ui.graph, &adapter, kMainLayoutStandard);
        window->SetConnectionMaker([](int index, CanAdapter& a) -> std::unique_ptr<SensorConnection> {
            if (index < 0 || index > 4) return nullptr;
            return std::make_unique<test::FakeConnection>(a, index, test::FakeVariantOf(index));
        });
        window->Open();
        AttachReports(*window);
        ui.messages.boxes.clear();
        window->AddMessage("Serial Number: 0012ABCD");
    }
    // An `lp` in the bin folder, first on the PATH.
    void InstallLp(const std::string& script) {
        const std::string lp = bin.File("lp");
        test::WriteFile(lp, "#!/bin/sh\n" + script);
        ASSERT_EQ(chmod(lp.c_str(), 0755), 0);
    }

    test::TempDir tmp;
    test::TempDir bin;
    test::ScopedEnv tmpdir{"TMPDIR", tmp.Path().c_str()};
    test::ScopedEnv path{"PATH", (bin.Path() + ":" + std::getenv("PATH")).c_str()};
    std::string reportPath = tmp.File("VKT CANBus Functional Verification Results.txt");
    test::FakeUi ui;
    qt::QtShell shell;
    UiServices services{ui.timers, ui.wait, ui.cursor, ui.files, shell, ui.messages, ui.settings};
    test::FakeAdapter adapter{kAdapterPeak};
    std::unique_ptr<MainTestWindow> window;
};

TEST_F(PrintShellTest, LpIsCalledWithTheReportsPath) {
    InstallLp("for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
    window->OnCommand(ctl::kPrint);
    EXPECT_TRUE(ui.messages.boxes.empty());
    EXPECT_EQ(test::ReadFile(bin.File("args")), reportPath + "\n");
    EXPECT_EQ(test::ReadFile(reportPath), "\r\nSerial Number: 0012ABCD\r\n");
}

TEST_F(PrintShellTest, AFailingLpGivesString87WithItsExitStatus) {
    InstallLp("echo 'lp: No default destination.' >&2\nexit 3\n");
    window->OnCommand(ctl::kPrint);
    ASSERT_EQ(ui.messages.Texts().size(), 1u);
    const std::string text = ui.messages.Texts()[0];
    EXPECT_EQ(text.rfind("Error from operating system executing file '" + reportPath + "'. Error = 3\r", 0), 0u)
        << text;
    EXPECT_NE(text.find("No default destination"), std::string::npos) << text;
    // The report stays for the operator.
    EXPECT_EQ(test::ReadFile(reportPath), "\r\nSerial Number: 0012ABCD\r\n");
}

TEST_F(PrintShellTest, NoLpInstalledGivesString87WithNoSuchFile) {
    test::ScopedEnv onlyBin("PATH", bin.Path().c_str());
    window->OnCommand(ctl::kPrint);
    ASSERT_EQ(ui.messages.Texts().size(), 1u);
    const std::string text = ui.messages.Texts()[0];
    EXPECT_EQ(text.rfind("Error from operating system executing file '" + reportPath + "'. Error = 2\r", 0), 0u)
        << text;
    EXPECT_NE(text.find("lp was not found"), std::string::npos) << text;
    EXPECT_EQ(test::ReadFile(reportPath), "\r\nSerial Number: 0012ABCD\r\n");
}

}  // namespace
}  // namespace trelvin::ui
