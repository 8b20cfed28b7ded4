// The firmware download dialog's logic: address field, file choice, the
// checksum tool's outcomes, the progress poll, results, "LastFile" and a
// busy connection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/dialogs/ScriptedConnection.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/FirmwareDownloadDialog.h"

namespace trelvin::ui {
namespace {

namespace fw = ctl::firmware;
using test::QueueTarget;
using test::ScriptedConnection;
using Status = FirmwarePreparationResult::Status;

// Protocols 0 and 4 count as CANopen here, and that choice picks the connection's settings in
// Open.
bool IsCanOpen(int protocol) { return protocol == 0 || protocol == 4; }

class FirmwareDialogTest : public testing::Test {
protected:
    void Open(int protocol = 0) {
        // The worker is started before the dialog is built. The preparation callback records each
        // path and returns whatever `preparation` holds at call time, so a test sets the outcome
        // before Execute.
        connection = IsCanOpen(protocol) ? std::make_unique<ScriptedConnection>(adapter, 1, 0x7F, 0x1FF, 0x05)
                                         : std::make_unique<ScriptedConnection>(adapter, 0, 0xFF, 16, 0xF5);
        ASSERT_EQ(connection->StartWorker(), 1);
        dialog = std::make_unique<FirmwareDownloadDialog>(
            ui.view, ui.services, *connection, protocol, target, [this](const std::string& path) {
                prepared.push_back(path);
                return preparation;
            });
        dialog->Open();
    }
    void TearDown() override {
        // The dialog is destroyed before the worker stops, because it refers to the connection.
        dialog.reset();
        if (connection) connection->StopWorker();
    }
    std::string MakeFile(const std::string& name, std::size_t size) {
        const std::string path = folder.File(name);
        // Writes `size` bytes of 'x'; the dialog uses that size as the bar's maximum.
        std::ofstream(path) << std::string(size, 'x');
        return path;
    }
    void Choose(const std::string& path) {
        ui.files.answer = path;
        // The fake dialog answers with `path`; Browse must report it handled the command.
        ASSERT_TRUE(dialog->OnCommand(fw::kBrowse));
    }
    // Waits for the transfer's result and hands it to the dialog.
    void DeliverResult() {
        // Exactly one result must arrive; wParam carries the outcome and lParam is passed as 0.
        const auto result = target->TakeOne();
        ASSERT_EQ(result.size(), 1u);
        dialog->OnMessage(result[0].message, result[0].wParam, 0);
    }
    std::vector<std::string> Boxes() const { return ui.messages.Texts(); }

    test::FakeUi ui;
    test::FakeAdapter adapter;
    test::TempDir folder;
    std::shared_ptr<QueueTarget> target = std::make_shared<QueueTarget>();
    std::unique_ptr<ScriptedConnection> connection;
    std::unique_ptr<FirmwareDownloadDialog> dialog;
    FirmwarePreparationResult preparation;
    std::vector<std::string> prepared;
};

TEST_F(FirmwareDialogTest, OpeningFillsAddressAndPathAndTakesTheResults) {
    ui.settings.Set("Firmware", "LastFile", "/fw/Last.bin");
    Open(0);
    EXPECT_EQ(ui.view.caption, "Download Firmware");
    // The address field shows hex without a suffix: "5" for protocol 0 and "7F" for protocol 2.
    EXPECT_EQ(ui.view.GetText(fw::kAddressEdit), "5");
    EXPECT_EQ(ui.view.GetText(fw::kFilePath), "/fw/Last.bin");
    EXPECT_EQ(connection->GetNotifyTarget().message, kMsgConnectionResult);
    EXPECT_EQ(connection->GetNotifyTarget().target.lock(), target);
    // The dialog goes before the connection it refers to, and then a non-CANopen setup is opened.
    dialog.reset();
    connection.reset();
    Open(2);
    EXPECT_EQ(ui.view.GetText(fw::kAddressEdit), "7F");
}

TEST_F(FirmwareDialogTest, AddressIsRangeCheckedBeforeAnythingRuns) {
    struct Case {
        std::string text;
        std::string box;
    };
    const Case cases[] = {
        {"80", "The address (80h) is out of the allowable range of 01h to 7Fh"},
        {"0", "The address (00h) is out of the allowable range of 01h to 7Fh"},
        {"", "An entry is required in the highlighted field!"},
    };
    // The address is checked before any preparation or timer start. The text is read as hex, "80"
    // is 80h, and only 01h to 7Fh pass; an empty field gets its own box.
    Open(0);
    Choose(MakeFile("APP.MHX", 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.messages.boxes.clear();
        ui.view.SetText(fw::kAddressEdit, c.text);
        ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_TRUE(prepared.empty());
        EXPECT_FALSE(ui.timers.Running(kTimerProgress));
    }
}

// A .BIN file is sent as it stands, so the preparation callback is never called, and the bar's
// maximum is the file's 1234 bytes.
TEST_F(FirmwareDialogTest, AnImageIsSentAsItStandsWithProgressPolled) {
    Open(0);
    const std::string image = MakeFile("APP.BIN", 1234);
    Choose(image);
    EXPECT_TRUE(Boxes().empty());
    ui.view.SetText(fw::kAddressEdit, "7F");
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    // Runs on the worker: it sets progress to 600 and then blocks until released, keeping the
    // connection busy for the second Execute.
    connection->onDownload = [&](ScriptedConnection& c) {
        c.SetProgressForTest(600);
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return release; });
        return 1;
    };
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    EXPECT_TRUE(prepared.empty());
    EXPECT_EQ(ui.view.Find(fw::kProgress).progressMaximum, 1234);
    EXPECT_EQ(ui.view.Find(fw::kProgress).progressPosition, 0);
    EXPECT_TRUE(ui.timers.Running(kTimerProgress));
    EXPECT_EQ(ui.timers.Period(kTimerProgress), 333);
    // The wait cursor is pushed once while the transfer runs and popped when the result arrives.
    EXPECT_EQ(ui.cursor.depth, 1);
    // While it runs, a second Execute is refused with a message.
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kTransferBusyText});
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    cv.notify_all();
    DeliverResult();
    EXPECT_EQ(connection->Calls(), std::vector<std::string>{"download 7F " + image});
    EXPECT_FALSE(ui.timers.Running(kTimerProgress));
    EXPECT_EQ(ui.cursor.depth, 0);
    // On success the bar goes back to 0. Box 0 is the busy refusal and box 1 is the result.
    EXPECT_EQ(ui.view.Find(fw::kProgress).progressPosition, 0);
    ASSERT_EQ(ui.messages.boxes.size(), 2u);
    EXPECT_EQ(ui.messages.boxes[1].text, "Firmware Download Was Successful.");
    EXPECT_EQ(ui.messages.boxes[1].icon, MessageIcon::Information);
}

TEST_F(FirmwareDialogTest, TimerShowsTheProgressAndAFailureKeepsIt) {
    Open(0);
    Choose(MakeFile("APP.BIN", 100));
    // Returning 0 makes the download fail after it has set progress to 40.
    connection->onDownload = [](ScriptedConnection& c) {
        c.SetProgressForTest(40);
        return 0;
    };
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    // The result is taken before the tick, so the download has ended before the timer reads the
    // progress.
    const auto results = target->TakeOne();
    ASSERT_EQ(results.size(), 1u);
    dialog->OnTimer(kTimerProgress);
    EXPECT_EQ(ui.view.Find(fw::kProgress).progressPosition, 40);
    dialog->OnMessage(results[0].message, results[0].wParam, 0);
    // Unlike a success, a failure leaves the bar at its last polled value.
    EXPECT_EQ(ui.view.Find(fw::kProgress).progressPosition, 40);
    ASSERT_EQ(ui.messages.boxes.size(), 1u);
    EXPECT_EQ(ui.messages.boxes[0].text, "Firmware Download Was Unsuccessful.");
    EXPECT_EQ(ui.messages.boxes[0].icon, MessageIcon::Error);
    EXPECT_FALSE(ui.timers.Running(kTimerProgress));
}

TEST_F(FirmwareDialogTest, BlanksInAnSRecordPathAreWarnedAboutButKept) {
    Open(0);
    // A blank in a ".S" path raises the warning, but the path is still kept; the same folder with
    // ".BIN" raises none.
    const std::string path = folder.File("MY FILES/APP.P.S");
    Choose(path);
    EXPECT_EQ(dialog->FilePath(), path);
    EXPECT_EQ(ui.view.GetText(fw::kFilePath), path);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("The selected filename to download cannot have spaces.", 0), 0u);
    ui.messages.boxes.clear();
    Choose(folder.File("MY FILES/APP.BIN"));
    EXPECT_TRUE(Boxes().empty());
    // A Browse without an answer still makes a request, but it keeps the previous path.
    ui.files.answer.reset();
    ASSERT_TRUE(dialog->OnCommand(fw::kBrowse));
    EXPECT_EQ(dialog->FilePath(), folder.File("MY FILES/APP.BIN"));
    ASSERT_FALSE(ui.files.requests.empty());
}

TEST_F(FirmwareDialogTest, ToolOutcomesGiveTheirMessagesAndSendNothing) {
    struct Case {
        Status status;
        std::string commandText, outputPath;
        int error;
        std::vector<std::string> boxes;
    };
    // A start failure gives two boxes, the second naming an empty output path. The other outcomes
    // give only the open error for the output. None of them starts the timer or the cursor.
    const Case cases[] = {
        {Status::kStartFailed, "romtally /f/APP.MHX -x", "", ENOENT,
         {"Error shell executing file 'romtally /f/APP.MHX -x'. Error = 2\"", "Error opening file '', error = 2."}},
        {Status::kToolFailed, "romtally /f/APP.MHX -x", "/f/APP_chk.bin", ENOENT,
         {"Error opening file '/f/APP_chk.bin', error = 2."}},
        {Status::kTimedOut, "romtally /f/APP.MHX -x", "/f/APP_chk.bin", 0,
         {"Error opening file '/f/APP_chk.bin', error = 2."}},
    };
    Open(0);
    const std::string source = MakeFile("APP.MHX", 10);
    Choose(source);
    for (const Case& c : cases) {
        ui.messages.boxes.clear();
        prepared.clear();
        // Reset to defaults on each case so no field carries over from the one before.
        preparation = {};
        preparation.status = c.status;
        preparation.commandText = c.commandText;
        preparation.outputPath = c.outputPath;
        preparation.error = c.error;
        ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
        EXPECT_EQ(prepared, std::vector<std::string>{source});
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_FALSE(ui.timers.Running(kTimerProgress));
        EXPECT_EQ(ui.cursor.depth, 0);
    }
    EXPECT_TRUE(connection->Calls().empty());
}

TEST_F(FirmwareDialogTest, ThePreparedOutputIsSentWithItsSize) {
    Open(0);
    Choose(MakeFile("APP.MHX", 10));
    // On kReady, fileToSend is sent instead of the source, and its 4096-byte size sets the bar's
    // maximum; the address stays at the default 5.
    preparation.status = Status::kReady;
    preparation.fileToSend = MakeFile("APP_chk.bin", 4096);
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    EXPECT_EQ(ui.view.Find(fw::kProgress).progressMaximum, 4096);
    DeliverResult();
    EXPECT_EQ(connection->Calls(), std::vector<std::string>{"download 5 " + preparation.fileToSend});
}

TEST_F(FirmwareDialogTest, MissingOrOddFilesAreRefused) {
    Open(0);
    // The errors shown are the Linux errno values: 2 for a missing file, 21 for a folder and 22
    // for a FIFO.
    Choose(folder.File("GONE.BIN"));
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error opening file '" + folder.File("GONE.BIN") + "', error = 2."});
    ui.messages.boxes.clear();
    ASSERT_EQ(::mkdir(folder.File("DIR.MHX").c_str(), 0700), 0);
    Choose(folder.File("DIR.MHX"));
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error opening file '" + folder.File("DIR.MHX") + "', error = 21."});
    // A FIFO is never opened (an open without a writer would never return).
    ui.messages.boxes.clear();
    ASSERT_EQ(::mkfifo(folder.File("PIPE.MHX").c_str(), 0600), 0);
    Choose(folder.File("PIPE.MHX"));
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error opening file '" + folder.File("PIPE.MHX") + "', error = 22."});
    // Refused files reach neither the preparation, nor the connection, nor the timer or cursor.
    EXPECT_TRUE(prepared.empty());
    EXPECT_TRUE(connection->Calls().empty());
    EXPECT_FALSE(ui.timers.Running(kTimerProgress));
    EXPECT_EQ(ui.cursor.depth, 0);
}

TEST_F(FirmwareDialogTest, AFileThatVanishesAfterBrowseIsRefusedAtExecute) {
    Open(0);
    // Existence is checked again at Execute, for .BIN and .MHX alike, so a file deleted after
    // Browse is refused before it is prepared.
    for (const char* name : {"APP.BIN", "APP.MHX"}) {
        SCOPED_TRACE(name);
        ui.messages.boxes.clear();
        const std::string path = MakeFile(name, 100);
        Choose(path);
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Error opening file '" + path + "', error = 2."});
    }
    EXPECT_TRUE(prepared.empty());
    EXPECT_TRUE(connection->Calls().empty());
    EXPECT_FALSE(ui.timers.Running(kTimerProgress));
}

TEST_F(FirmwareDialogTest, LastFileIsWrittenHoweverTheDialogEnds) {
    Open(0);
    Choose("/fw/New.bin");
    // Close only asks the view to close; LastFile is written when the dialog object is destroyed.
    ASSERT_TRUE(dialog->OnCommand(fw::kClose));
    EXPECT_EQ(ui.view.closeRequests, 1);
    dialog.reset();
    EXPECT_EQ(ui.settings.Get("Firmware", "LastFile"), "/fw/New.bin");
}

TEST_F(FirmwareDialogTest, ClosingDuringATransferLeavesItRunningAndTheResultReachesNobody) {
    Open(0);
    Choose(MakeFile("APP.BIN", 10));
    std::atomic<bool> release{false};
    // Spins on the worker until released, keeping the first transfer running after its dialog is
    // gone.
    connection->onDownload = [&](ScriptedConnection&) {
        while (!release.load()) std::this_thread::yield();
        return 1;
    };
    ASSERT_TRUE(dialog->OnCommand(fw::kExecute));
    dialog.reset();
    target.reset();  // the dialog's window is gone
    // Destroying the dialog pops its cursor and stops its timer, but leaves the connection busy.
    EXPECT_EQ(ui.cursor.depth, 0);
    EXPECT_FALSE(ui.timers.Running(kTimerProgress));
    EXPECT_EQ(connection->IsBusy(), 1u);
    // A new dialog's Execute is refused with a message while it runs.
    auto second = std::make_shared<QueueTarget>();
    // No preparation callback is given; the busy check must refuse Execute.
    FirmwareDownloadDialog again(ui.view, ui.services, *connection, 0, second, nullptr);
    again.Open();
    ui.messages.boxes.clear();
    ASSERT_TRUE(again.OnCommand(fw::kExecute));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kTransferBusyText});
    // The first transfer goes on to its end; no second one was started.
    for (int i = 0; i < 5000 && connection->Calls().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;
    connection->StopWorker();
    EXPECT_EQ(connection->Calls().size(), 1u);
}

}  // namespace
}  // namespace trelvin::ui
