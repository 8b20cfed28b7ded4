// The Print and Print PDF buttons of the main window's logic, against
// recording fakes in virtual time: what is written, asked, waited for,
// printed and shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/PdfReport.h"
#include "tests/report/PdfReadBack.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeConnection.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/ReportActions.h"

namespace trelvin::ui {
namespace {

// The fixed name Print writes its report under in TMPDIR.
const std::string kReportName = "VKT CANBus Functional Verification Results.txt";

class ReportActionsTest : public testing::Test {
protected:
    // Wires the fake-backed window as the program does; the journal and boxes from opening are
    // cleared so checks see only what a test does.
    void SetUp() override {
        window = std::make_unique<MainTestWindow>(ui.view, ui.services, ui.graph, &adapter, kMainLayoutStandard);
        window->SetConnectionMaker([](int index, CanAdapter& a) -> std::unique_ptr<SensorConnection> {
            if (index < 0 || index > 4) return nullptr;
            return std::make_unique<test::FakeConnection>(a, index, test::FakeVariantOf(index));
        });
        window->Open();
        AttachReports(*window);
        ui.journal.clear();
        ui.messages.boxes.clear();
    }
    void AddMessages(std::initializer_list<const char*> lines) {
        for (const char* line : lines) window->AddMessage(line);
    }
    void ShowLogTab() {
        // Picks tab 1, the log, in the fake view and then sends the tab command, so the logic
        // learns of the change.
        ui.view.PickTab(ctl::kTabs, 1);
        window->OnCommand(ctl::kTabs);
    }
    std::vector<std::string> BoxTexts() const { return ui.messages.Texts(); }

    test::TempDir tmp;
    // TMPDIR points at tmp, so the report lands where the tests can list it; tmp is declared first
    // and so exists by then.
    test::ScopedEnv tmpdir{"TMPDIR", tmp.Path().c_str()};
    std::string reportPath = tmp.File(kReportName);
    test::FakeUi ui;
    test::FakeAdapter adapter{kAdapterPeak};
    std::unique_ptr<MainTestWindow> window;
};

// ---- Print... ---------------------------------------------------------------------------------

TEST_F(ReportActionsTest, PrintWritesTheListThenWaitsThenPrintsTheFile) {
    AddMessages({"Protocol: J1939 Y63", "Serial Number: 0012ABCD", "Sensor data stream ended"});
    // During the 500 ms wait the hook records whether the file already exists and whether anything
    // was printed, proving the order write, wait, print; 99 fails the check if the hook never
    // runs.
    bool fileBeforeWait = false;
    std::size_t printedBeforeWait = 99;
    ui.wait.during = [&](uint32_t) {
        fileBeforeWait = test::FileNames(tmp.Path()).count(kReportName) == 1;
        printedBeforeWait = ui.shell.printed.size();
    };
    ASSERT_TRUE(window->OnCommand(ctl::kPrint));

    EXPECT_EQ(test::ReadFile(reportPath),
              "\r\nProtocol: J1939 Y63\r\nSerial Number: 0012ABCD\r\nSensor data stream ended\r\n");
    EXPECT_EQ(ui.wait.waits, std::vector<uint32_t>{500});
    EXPECT_EQ(ui.clock.SleptMs(), 500u);  // virtual time
    EXPECT_TRUE(fileBeforeWait);
    EXPECT_EQ(printedBeforeWait, 0u);
    EXPECT_EQ(ui.shell.printed, std::vector<std::string>{reportPath});
    EXPECT_TRUE(BoxTexts().empty());
    // The report stays after printing and is the folder's only file.
    EXPECT_EQ(test::FileNames(tmp.Path()), (std::set<std::string>{kReportName}));
}

TEST_F(ReportActionsTest, PrintWithTheLogTabShownReportsTheLogLines) {
    AddMessages({"message one"});
    adapter.GetLog().Append("0.001 Tx 18FF5400 8 01 02 03 04 05 06 07 08");
    adapter.GetLog().Append("0.012 Rx 18F01401 8 00 00 00 00 00 00 00 00");
    ShowLogTab();
    // The shown tab picks the source: with the log tab up, the message list is left out.
    window->OnCommand(ctl::kPrint);
    EXPECT_EQ(test::ReadFile(reportPath),
              "\r\n0.001 Tx 18FF5400 8 01 02 03 04 05 06 07 08\r\n0.012 Rx 18F01401 8 00 00 00 00 00 00 00 00\r\n");
}

TEST_F(ReportActionsTest, PrintOfAnEmptyListSaysSoAndTouchesNothing) {
    // Nothing in the list: a box says so, and nothing is written, waited for or printed.
    window->OnCommand(ctl::kPrint);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"There is nothing to print, you must start a test before printing."});
    EXPECT_TRUE(ui.wait.waits.empty());
    EXPECT_TRUE(ui.shell.printed.empty());
    EXPECT_TRUE(test::FileNames(tmp.Path()).empty());

    // The log tab with an empty log is empty too.
    ShowLogTab();
    // An empty log gives the same answer, a second box, and still no file.
    window->OnCommand(ctl::kPrint);
    EXPECT_EQ(BoxTexts().size(), 2u);
    EXPECT_TRUE(test::FileNames(tmp.Path()).empty());
}

TEST_F(ReportActionsTest, AnUnwritableTemporaryFolderGivesString86AndPrintsNothing) {
    const std::string missing = tmp.File("gone");
    // TMPDIR names a folder that does not exist, so opening the report fails with error 2 and its
    // path in the box; no wait or print follows.
    test::ScopedEnv elsewhere("TMPDIR", missing.c_str());
    AddMessages({"one"});
    window->OnCommand(ctl::kPrint);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to open file '" + missing + "/" + kReportName +
                                                   "'. Error = 2"});
    EXPECT_TRUE(ui.wait.waits.empty());
    EXPECT_TRUE(ui.shell.printed.empty());
    EXPECT_TRUE(test::FileNames(tmp.Path()).empty());
}

TEST_F(ReportActionsTest, AFailedPrintGivesString87AndTheFileStays) {
    // The fake shell's failure text follows the path and "Error = 1" after a '\r'; the report file
    // is kept.
    ui.shell.failure = "Unable to print: lp failed with exit code 1 (no default destination).";
    ui.shell.printError = 1;
    AddMessages({"one"});
    window->OnCommand(ctl::kPrint);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error from operating system executing file '" + reportPath +
                                                   "'. Error = 1\r" + ui.shell.failure});
    EXPECT_EQ(test::ReadFile(reportPath), "\r\none\r\n");
}

// ---- Print PDF ----------------------------------------------------------------------------------

class SavePdfTest : public ReportActionsTest {
protected:
    // Saves through a writer that records instead of writing.
    void SaveRecorded() {
        // The lambda stands in for the PDF writer: it records the lines and path it is given and
        // returns whatever result the test has set.
        SavePdfReport(*window, [this](const std::vector<std::string>& lines, const std::string& path) {
            written.push_back({lines, path});
            return result;
        });
    }
    struct Written {
        std::vector<std::string> lines;
        std::string path;
    };
    std::vector<Written> written;
    // Unless a test changes it: written, no error, one page.
    report::PdfReportResult result{report::PdfReportStatus::Written, "", 1};
};

TEST_F(SavePdfTest, TheDialogProposesTheSerialNumberAndDotPdfIsAddedByTheRule) {
    AddMessages({"one", "two"});
    window->SetSerialText("0012ABCD");
    // Each chosen name passes the ".pdf" rule before the writer sees it, and each save asks the
    // dialog once with the serial number as proposed name.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/op/report", "/home/op/report.pdf"},
        {"/home/op/a.pdf.txt", "/home/op/a.pdf.txt"},
        {"/home/op/X.PDF", "/home/op/X.PDF.pdf"},
        {"/home/op/done.pdf", "/home/op/done.pdf"},
    };
    for (const auto& [chosen, saved] : cases) {
        SCOPED_TRACE(chosen);
        ui.files.answer = chosen;
        ui.files.requests.clear();
        written.clear();
        SaveRecorded();
        EXPECT_EQ(ui.files.requests, std::vector<std::string>{"save Select PDF file name and location"});
        // The filter pairs a description and a pattern, separated and ended by '|'.
        EXPECT_EQ(ui.files.lastFilter, "PDF Files (*.pdf)|*.pdf||");
        EXPECT_EQ(ui.files.lastProposedName, "0012ABCD");
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].path, saved);
        EXPECT_EQ(written[0].lines, (std::vector<std::string>{"one", "two"}));
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SavePdfTest, ACancelledDialogOrAnEmptyNameWritesNothing) {
    AddMessages({"one"});
    window->SetSerialText("0012ABCD");
    // An empty optional is a cancelled dialog, an empty string an empty name; neither writes, and
    // the current folder gets no file under the proposed name.
    for (const std::optional<std::string>& answer : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        ui.files.answer = answer;
        window->OnCommand(ctl::kPrintPdf);  // the real writer
    }
    EXPECT_EQ(ui.files.requests.size(), 2u);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(test::FileNames(tmp.Path()).empty());
    const std::set<std::string> cwd = test::FileNames(".");
    EXPECT_EQ(cwd.count("0012ABCD.pdf"), 0u);
}

TEST_F(SavePdfTest, AnEmptyListSaysSoWithoutAskingForAName) {
    ui.files.answer = tmp.File("r.pdf");
    // The list is checked before the dialog: no name is asked for when there is nothing to print.
    window->OnCommand(ctl::kPrintPdf);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"There is nothing to print, you must start a test before printing."});
    EXPECT_TRUE(ui.files.requests.empty());
    EXPECT_TRUE(test::FileNames(tmp.Path()).empty());
}

TEST_F(SavePdfTest, FailuresAreShown) {
    AddMessages({"one"});
    ui.files.answer = "/somewhere/r.pdf";

    // NoDocument shows its fixed text alone with an empty caption; Failed puts the writer's error
    // after a general sentence and a '\r'.
    result = {report::PdfReportStatus::NoDocument, report::kCannotCreateDocumentText, 0};
    SaveRecorded();
    ASSERT_EQ(ui.messages.boxes.size(), 1u);
    EXPECT_EQ(ui.messages.boxes[0].text, "error: cannot create PdfDoc object");
    EXPECT_EQ(ui.messages.boxes[0].caption, "");

    result = {report::PdfReportStatus::Failed, "/somewhere/r.pdf: No space left on device", 0};
    SaveRecorded();
    ASSERT_EQ(ui.messages.boxes.size(), 2u);
    EXPECT_EQ(ui.messages.boxes[1].text,
              "The PDF report could not be saved.\r/somewhere/r.pdf: No space left on device");
}

TEST_F(SavePdfTest, TheButtonWritesEveryLineOfTheShownTab) {
    // 40 log lines and one message on the other tab: the name with a space gains ".pdf", and the
    // PDF holds two pages of log lines only.
    for (int i = 0; i < 40; ++i) adapter.GetLog().Append("log line " + std::to_string(i));
    AddMessages({"message"});
    ShowLogTab();
    ui.files.answer = tmp.File("log report");
    window->OnCommand(ctl::kPrintPdf);
    EXPECT_TRUE(BoxTexts().empty());

    const std::vector<test::PdfPage> pages = test::ReadPdfPages(tmp.File("log report.pdf"));
    ASSERT_EQ(pages.size(), 2u);
    std::vector<std::string> found;
    for (const test::PdfPage& page : pages) {
        for (const test::PdfLine& line : page.Lines())
            if (line.text != report::kPdfTitle) found.push_back(line.text);
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) expected.push_back("log line " + std::to_string(i));
    EXPECT_EQ(found, expected);
}

TEST_F(SavePdfTest, AFailedSaveOfTheRealWriterNamesThePath) {
    AddMessages({"one"});
    ui.files.answer = tmp.File("missing/report");
    // The real writer and a missing folder: the box names the path after ".pdf" was added, and
    // nothing is left in tmp.
    window->OnCommand(ctl::kPrintPdf);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "The PDF report could not be saved.\r" + tmp.File("missing/report.pdf") +
                                 ": No such file or directory");
    EXPECT_TRUE(test::FileNames(tmp.Path()).empty());
}

}  // namespace
}  // namespace trelvin::ui
