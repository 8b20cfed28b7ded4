// The report buttons on the Qt side: Print with the program's own shell
// service (`lp` is whatever `lp` the PATH finds, here a stand-in script), and
// Print PDF clicked on the real window's widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTabWidget>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/report/PdfReadBack.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeConnection.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/ReportActions.h"
#include "ui/qt/QtMainTestWindow.h"
#include "ui/qt/QtShell.h"

namespace trelvin::ui {
namespace {

// The real QtShell with fakes for everything else, so Print runs whatever lp the PATH finds; PATH
// puts bin first and TMPDIR points at tmp, where the report is written.
class PrintShellTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainTestWindow>(ui.view, services, ui.graph, &adapter, kMainLayoutStandard);
        window->SetConnectionMaker([](int index, CanAdapter& a) -> std::unique_ptr<SensorConnection> {
            // Indexes outside 0 to 4 get no connection.
            if (index < 0 || index > 4) return nullptr;
            return std::make_unique<test::FakeConnection>(a, index, test::FakeVariantOf(index));
        });
        window->Open();
        AttachReports(*window);
        // Boxes shown while opening are cleared so each test sees only its own.
        ui.messages.boxes.clear();
        // One line so Print has something to write.
        window->AddMessage("Serial Number: 0012ABCD");
    }
    // An `lp` in the bin folder, first on the PATH.
    void InstallLp(const std::string& script) {
        const std::string lp = bin.File("lp");
        test::WriteFile(lp, "#!/bin/sh\n" + script);
        // Executable bits so the shell can run the script; the test stops if they cannot be set.
        ASSERT_EQ(chmod(lp.c_str(), 0755), 0);
    }

    test::TempDir tmp;
    test::TempDir bin;
    // tmp and bin are declared first because members are built in declaration order and these read
    // their paths.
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
    // The report is a leading CRLF, then each line ended by CRLF.
    EXPECT_EQ(test::ReadFile(reportPath), "\r\nSerial Number: 0012ABCD\r\n");
}

TEST_F(PrintShellTest, AFailingLpGivesString87WithItsExitStatus) {
    // lp fails with status 3 and a reason on standard error; the box must start with the path and
    // "Error = 3", then a '\r' and text holding that reason.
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
    // PATH holds only bin, which has no lp, so running it fails with status 2 and the box says lp
    // was not found.
    test::ScopedEnv onlyBin("PATH", bin.Path().c_str());
    window->OnCommand(ctl::kPrint);
    ASSERT_EQ(ui.messages.Texts().size(), 1u);
    const std::string text = ui.messages.Texts()[0];
    EXPECT_EQ(text.rfind("Error from operating system executing file '" + reportPath + "'. Error = 2\r", 0), 0u)
        << text;
    EXPECT_NE(text.find("lp was not found"), std::string::npos) << text;
    EXPECT_EQ(test::ReadFile(reportPath), "\r\nSerial Number: 0012ABCD\r\n");
}

// The widgets, the logic and the reports wired as the program wires them:
// the Print PDF button with the Communications Log tab shown writes the log.
TEST(ReportButtons, PrintPdfOnTheWindowWritesTheShownLogLines) {
    test::TempDir tmp;
    test::FakeUi ui;
    test::FakeAdapter adapter{kAdapterPeak};
    // 40 log lines, more than the 35 a page holds, so the PDF runs to two pages.
    for (int i = 0; i < 40; ++i) adapter.GetLog().Append("RX<- 18F01401 " + std::to_string(i));
    qt::QtMainTestWindow window(kMainLayoutStandard);
    MainTestWindow logic(window, ui.services, ui.graph, &adapter, kMainLayoutStandard);
    logic.SetConnectionMaker([](int index, CanAdapter& a) -> std::unique_ptr<SensorConnection> {
        if (index < 0 || index > 4) return nullptr;
        return std::make_unique<test::FakeConnection>(a, index, test::FakeVariantOf(index));
    });
    window.SetCommandHandler([&logic](int id) { logic.OnCommand(id); });
    logic.Open();
    AttachReports(logic);
    window.show();
    logic.AddMessage("a message");
    // Tab 1 is the Communications Log, so the button reports the 40 log lines, not the message.
    qobject_cast<QTabWidget*>(window.Control(ctl::kTabs))->setCurrentIndex(1);
    ASSERT_EQ(window.ListCount(ctl::kLineList), 40);

    // The dialog's answer has no ".pdf", so the file lands at log.pdf.
    ui.files.answer = tmp.File("log");
    auto* button = qobject_cast<QAbstractButton*>(window.Control(ctl::kPrintPdf));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Print PDF");
    QTest::mouseClick(button, Qt::LeftButton);

    EXPECT_TRUE(ui.messages.boxes.empty());
    std::vector<std::string> found;
    for (const test::PdfPage& page : test::ReadPdfPages(tmp.File("log.pdf"))) {
        for (const test::PdfLine& line : page.Lines())
            if (line.text != report::kPdfTitle) found.push_back(line.text);
    }
    // With the title lines skipped, the pages hold the 40 log lines in order from 0 to 39.
    ASSERT_EQ(found.size(), 40u);
    EXPECT_EQ(found.front(), "RX<- 18F01401 0");
    EXPECT_EQ(found.back(), "RX<- 18F01401 39");
}

}  // namespace
}  // namespace trelvin::ui
