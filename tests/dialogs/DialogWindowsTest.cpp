// The parameter, password and firmware dialogs' Qt windows over their logic,
// offscreen: controls from the templates, what clicks and keys do, results
// through the dialogs' own notify targets, the progress poll, the tool run
// off the UI thread, and closing during a transfer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/dialogs/ModalScript.h"
#include "tests/dialogs/ScriptedConnection.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeServices.h"
#include "tests/ui/fakes/MemorySettings.h"
#include "tests/uiqt/QtTestSupport.h"
#include "ui/ControlIds.h"
#include "ui/qt/QtFirmwareDownloadDialog.h"
#include "ui/qt/QtParameterDialog.h"
#include "ui/qt/QtPasswordDialog.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/QtWaitCursor.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

namespace p = ctl::param;
namespace fw = ctl::firmware;
namespace pw = ctl::password;
using test::ActiveModal;
using test::ClickLater;
using test::ModalScript;
using test::SpinUntil;
using trelvin::test::QueueTarget;
using trelvin::test::ScriptedConnection;

// The services of the dialogs: the program's gate, wait and wait cursor,
// recorded boxes, a file dialog that answers from the test, keys from the
// test.
struct Rig {
    // The connection posts its results to mainTarget with kMsgConnectionResult until a dialog
    // takes them over; several tests check that this pair comes back afterwards. The worker must
    // report 1 from StartWorker, and the adapter's rate set here is changed later by a node-id
    // write.
    Rig() {
        connection = std::make_unique<ScriptedConnection>(adapter, 1, 0x7F, 0x1FF, 0x05);
        connection->SetNotifyTarget(mainTarget, kMsgConnectionResult);
        EXPECT_EQ(connection->StartWorker(), 1);
        adapter.SetBaudRate(8);
    }
    // The worker is stopped here, while the adapter and every other member still exist; members
    // are destroyed only after this body has run.
    ~Rig() { connection->StopWorker(); }
    // Looks for an exact match among all recorded boxes, in any order.
    bool Boxed(const std::string& text) const {
        for (const auto& b : messages.boxes)
            if (b.text == text) return true;
        return false;
    }

    trelvin::test::TempDir scratch;
    trelvin::test::FakeAdapter adapter;
    std::unique_ptr<ScriptedConnection> connection;
    std::shared_ptr<QueueTarget> mainTarget = std::make_shared<QueueTarget>();
    UiEventGate gate;
    // wait is built on gate, so gate must stay declared above it, because members are initialized
    // in declaration order.
    QtUiWait wait{gate};
    QtWaitCursor cursor;
    trelvin::test::FakeTimers timers;
    trelvin::test::FakeFileDialogs files;
    trelvin::test::FakeShell shell;
    trelvin::test::RecordingMessageService messages;
    trelvin::test::MemorySettings settings;
    KeyModifiers keys;
    // keys is read through this lambda on each call. A test can therefore change rig.keys before
    // it builds a dialog, and that dialog sees the new modifiers.
    UiServices services{timers, wait, cursor, files, shell, messages, settings, [this] { return keys; }};
};

// The temporary stream is flushed and closed at the end of its statement, so the file holds size
// bytes before the path is returned. Returning the path lets a test create the file and store its
// path in one expression.
std::string WriteFile(const std::string& path, std::size_t size) {
    std::ofstream(path) << std::string(size, 'x');
    return path;
}

// ---- Every dialog from its template -------------------------------------------

void ExpectBuiltFromTemplate(QtTemplateDialog& dialog) {
    const DialogTemplate& t = dialog.Template();
    // The window size and every control's rectangle use the dialog's own base units, through the
    // same conversion that the template tests check.
    EXPECT_EQ(dialog.width(), DluToPixelsX(t.width, dialog.BaseUnits()));
    EXPECT_EQ(dialog.height(), DluToPixelsY(t.height, dialog.BaseUnits()));
    for (const ControlTemplate& c : t.controls) {
        SCOPED_TRACE(c.id);
        // ASSERT returns from the whole function, so a missing control also stops the checks for
        // all the controls after it.
        QWidget* w = dialog.Control(c.id);
        ASSERT_NE(w, nullptr);
        const Rect r = ToPixels(c.rect, dialog.BaseUnits());
        EXPECT_EQ(w->x(), r.left);
        EXPECT_EQ(w->y(), r.top);
        EXPECT_EQ(w->width(), r.Width());
        // Its caption, or a name (or, for a field whose text changes, a
        // description) that assistive tools read.
        QString caption;
        // Buttons, labels and group boxes each keep their visible text in a different property.
        // Other widgets, such as line edits, leave caption empty and must rely on an accessible
        // name or description.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
        EXPECT_FALSE(caption.isEmpty() && w->accessibleName().isEmpty() && w->accessibleDescription().isEmpty())
            << "control " << c.id << " has neither a caption nor an accessible name";
        // isHidden reflects an explicit hide, so it works before the dialog is shown; isVisible
        // would be false for every control at that point.
        EXPECT_EQ(w->isHidden(), !c.visible);
    }
}

TEST(DialogWindows, EachIsBuiltFromItsTemplateWithCaptionsOrNames) {
    Rig rig;
    {
        QtPasswordDialog password(nullptr, "Please Enter Password");
        ExpectBuiltFromTemplate(password);
        EXPECT_EQ(qobject_cast<QLineEdit*>(password.Control(pw::kEdit))->echoMode(), QLineEdit::Password);
        EXPECT_EQ(password.windowTitle(), "Password Entry");
    }
    {
        QtParameterDialog parameters(nullptr, rig.gate, rig.services, 0, rig.connection.get(), &rig.adapter,
                                     nullptr, nullptr);
        ExpectBuiltFromTemplate(parameters);
        EXPECT_EQ(parameters.windowTitle(), "Modify Parameters...");
        auto* bauds = qobject_cast<QComboBox*>(parameters.Control(p::kBaudList));
        ASSERT_NE(bauds, nullptr);
        // The baud list and the node-id edit are already filled when the dialog is built, before
        // it is shown.
        EXPECT_EQ(bauds->count(), 9);
        EXPECT_EQ(bauds->currentText(), "500 kbit/sec");
        EXPECT_EQ(qobject_cast<QLineEdit*>(parameters.Control(p::kNodeIdEdit))->text(), "05");
    }
    {
        QtFirmwareDownloadDialog firmware(nullptr, rig.gate, rig.services, *rig.connection, 0, nullptr);
        ExpectBuiltFromTemplate(firmware);
        EXPECT_EQ(firmware.windowTitle(), "Download Firmware");
        EXPECT_EQ(qobject_cast<QLineEdit*>(firmware.Control(fw::kAddressEdit))->text(), "5");
    }
}

// ---- Password box -----------------------------------------------------------

TEST(DialogWindows, PasswordBoxGivesTheTypedTextOnOkOrEnterAndNothingOtherwise) {
    // finish closes the box one way, and expected is what Ask must return: a value only for OK and
    // Enter.
    struct Case {
        const char* name;
        std::function<void(QtPasswordDialog&)> finish;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"OK", [](QtPasswordDialog& d) { ClickLater(d.Control(pw::kOk)); }, "Zeb_TrimLab"},
        {"Enter", [](QtPasswordDialog& d) { QTest::keyClick(d.Control(pw::kEdit), Qt::Key_Return); }, "Zeb_TrimLab"},
        {"Cancel", [](QtPasswordDialog& d) { ClickLater(d.Control(pw::kCancel)); }, std::nullopt},
        {"Escape", [](QtPasswordDialog& d) { QTest::keyClick(d.Control(pw::kEdit), Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString prompt;
        bool focusInField = false;
        ModalScript script;
        // Ask runs a modal loop and returns only when the box closes, so the typing has to happen
        // from this step inside that loop. The step reports false while no visible password box is
        // active yet.
        script.Then("the box opens", [&] {
            auto* box = ActiveModal<QtPasswordDialog>();
            if (!box || !box->isVisible()) return false;
            prompt = qobject_cast<QLineEdit*>(box->Control(pw::kPrompt))->text();
            focusInField = box->focusWidget() == box->Control(pw::kEdit);
            QTest::keyClicks(box->Control(pw::kEdit), "Zeb_TrimLab");
            c.finish(*box);
            return true;
        });
        // The script must be started before Ask blocks.
        script.Start();
        const std::optional<std::string> typed = QtPasswordDialog::Ask(nullptr, "Please Enter Password");
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(prompt, "Please Enter Password");
        // The edit, not a button, must hold the focus when the box opens.
        EXPECT_TRUE(focusInField);
        EXPECT_EQ(typed, c.expected);
    }
}

// ---- Parameter dialog -----------------------------------------------------------

TEST(DialogWindows, ParameterDialogGatesFollowTheKeysHeldAtOpening) {
    struct Case {
        KeyModifiers keys;
        bool factory, erase;
    };
    // Ctrl+Shift held at opening shows the factory controls, and adding Alt also shows the EEPROM
    // erase.
    const Case cases[] = {
        {{}, false, false},
        {{.ctrl = true, .shift = true}, true, false},
        {{.ctrl = true, .shift = true, .alt = true}, true, true},
    };
    Rig rig;
    for (const Case& c : cases) {
        rig.keys = c.keys;
        // A fresh dialog is built for each case, because the keys are taken when it opens.
        QtParameterDialog dialog(nullptr, rig.gate, rig.services, 0, rig.connection.get(), &rig.adapter, nullptr,
                                 nullptr);
        // show() is needed here, because isVisible is false for every control of a window that has
        // not been shown.
        dialog.show();
        EXPECT_EQ(dialog.Control(p::kOffsetEdit)->isVisible(), c.factory);
        EXPECT_EQ(dialog.Control(p::kOrvane)->isVisible(), c.factory);
        EXPECT_EQ(dialog.Control(p::kDownloadFirmware)->isVisible(), c.factory);
        EXPECT_EQ(dialog.Control(p::kEraseEeprom)->isVisible(), c.erase);
    }
}

TEST(DialogWindows, ParameterDialogResultsArriveThroughItsTargetWhichGoesBackOnClose) {
    Rig rig;
    // Ctrl+Shift makes the factory controls, including the kOrvane box checked below, available.
    rig.keys = {.ctrl = true, .shift = true};
    auto dialog = std::make_unique<QtParameterDialog>(nullptr, rig.gate, rig.services, 0, rig.connection.get(),
                                                      &rig.adapter, nullptr, nullptr);
    dialog->show();
    // While the dialog is shown, the connection posts to it with kMsgDialogResult instead of
    // posting to the main target.
    EXPECT_EQ(rig.connection->GetNotifyTarget().message, kMsgDialogResult);
    // Two reads of parameter 15 follow, answered in queue order, and the edit ends up with the
    // second value, 250.
    rig.connection->QueueReadValues(15, {0, 250});
    QTest::mouseClick(dialog->Control(p::kCycleTimeRead), Qt::LeftButton);
    auto* cycle = qobject_cast<QLineEdit*>(dialog->Control(p::kCycleTimeEdit));
    ASSERT_TRUE(SpinUntil([&] { return cycle->text() == "250"; })) << cycle->text().toStdString();
    EXPECT_EQ(rig.connection->Calls(), (std::vector<std::string>{"read 15", "read 15"}));

    // Check boxes and the options write, then the read-back fills them.
    rig.connection->QueueReadValues(13, {0x04});
    // Ticking one box and then writing sends the options to parameter 13 as a single value. The
    // queued read-back value 0x04 then sets the boxes again, checking kOrvane and clearing
    // kPellor, so the shown state follows the read-back and not the click.
    QTest::mouseClick(dialog->Control(p::kPellor), Qt::LeftButton);
    QTest::mouseClick(dialog->Control(p::kOptionsWrite), Qt::LeftButton);
    // The four calls are the two earlier reads, the write and the read-back of 13.
    ASSERT_TRUE(SpinUntil([&] { return rig.connection->Calls().size() == 4; }));
    EXPECT_EQ(rig.connection->Calls()[2], "write 13=00000002");
    ASSERT_TRUE(SpinUntil([&] { return qobject_cast<QCheckBox*>(dialog->Control(p::kOrvane))->isChecked(); }));
    EXPECT_FALSE(qobject_cast<QCheckBox*>(dialog->Control(p::kPellor))->isChecked());

    // Escape hides the dialog. After reset() destroys it, the connection again posts to mainTarget
    // with kMsgConnectionResult.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    EXPECT_EQ(rig.connection->GetNotifyTarget().message, kMsgConnectionResult);
    EXPECT_EQ(rig.connection->GetNotifyTarget().target.lock(), rig.mainTarget);
    // No message box appeared during the reads or the write.
    EXPECT_TRUE(rig.messages.boxes.empty());
}

TEST(DialogWindows, EnterPressesAFocusedButtonAndClosesFromAField) {
    Rig rig;
    rig.keys = {.ctrl = true, .shift = true};
    QtParameterDialog dialog(nullptr, rig.gate, rig.services, 0, rig.connection.get(), &rig.adapter, nullptr,
                             nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Return on a focused button presses that button, here starting a read of parameter 12, and
    // leaves the dialog open.
    dialog.Control(p::kOffsetRead)->setFocus();
    QTest::keyClick(dialog.Control(p::kOffsetRead), Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return !rig.connection->Calls().empty(); }));
    EXPECT_EQ(rig.connection->Calls()[0], "read 12");
    EXPECT_TRUE(dialog.isVisible());
    // Return in an edit field closes the dialog at once.
    dialog.Control(p::kCycleTimeEdit)->setFocus();
    QTest::keyClick(dialog.Control(p::kCycleTimeEdit), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogWindows, NodeIdWriteShowsTheWaitCursorUntilTheBaudRateIsWritten) {
    Rig rig;
    // No keys are held, so the factory controls stay hidden.
    QtParameterDialog dialog(nullptr, rig.gate, rig.services, 0, rig.connection.get(), &rig.adapter, nullptr,
                             nullptr);
    dialog.show();
    qobject_cast<QLineEdit*>(dialog.Control(p::kNodeIdEdit))->setText("22");
    qobject_cast<QComboBox*>(dialog.Control(p::kBaudList))->setCurrentIndex(5);  // 125 kbit/s
    // The write disables its button and sets the wait cursor before the click returns. Both are
    // undone once the parameters are written.
    QTest::mouseClick(dialog.Control(p::kWriteNodeBaud), Qt::LeftButton);
    EXPECT_FALSE(dialog.Control(p::kWriteNodeBaud)->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ASSERT_TRUE(SpinUntil([&] { return dialog.Logic().ParametersWritten(); }));
    // The node-id text 22 is written to parameter 3, then list index 5 goes to parameter 2 as
    // 0x20, and the adapter is switched to 32, the same value in decimal.
    EXPECT_EQ(rig.connection->Calls(), (std::vector<std::string>{"write 3=00000022", "write 2=00000020"}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialog.Control(p::kWriteNodeBaud)->isEnabled());
    EXPECT_EQ(rig.adapter.GetBaudRate(), 32u);
    ASSERT_EQ(rig.messages.boxes.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test and the box may
    // carry more text after it.
    EXPECT_EQ(rig.messages.boxes[0].text.rfind("Parameters written to the sensor successfully.", 0), 0u);
}

// "Download Firmware..." asks the password, runs the firmware dialog, and
// the parameter dialog's own results come back to it afterwards.
TEST(DialogWindows, FirmwareDialogRunsFromTheParameterDialogAndHandsTheResultsBack) {
    // The value 40 answers the cycle-time read that the parameter dialog makes after the firmware
    // dialog closes.
    Rig rig;
    rig.keys = {.ctrl = true, .shift = true};
    rig.connection->QueueReadValues(15, {40});
    bool firmwareOpened = false;
    bool cycleShown = false;
    // The steps run in order inside the nested modal loops, and the whole chain runs while Run
    // below blocks. Each step returns false until the window it needs is the active modal.
    ModalScript script;
    script
        .Then("the parameter dialog opens",
              [&] {
                  auto* d = ActiveModal<QtParameterDialog>();
                  if (!d) return false;
                  ClickLater(d->Control(p::kDownloadFirmware));
                  return true;
              })
        .Then("the password is asked",
              [&] {
                  auto* box = ActiveModal<QtPasswordDialog>();
                  if (!box) return false;
                  qobject_cast<QLineEdit*>(box->Control(pw::kEdit))->setText("zeb_trimlab");
                  ClickLater(box->Control(pw::kOk));
                  return true;
              })
        .Then("the firmware dialog opens",
              [&] {
                  auto* d = ActiveModal<QtFirmwareDownloadDialog>();
                  if (!d) return false;
                  // While the firmware dialog is up, the connection posts with
                  // kMsgConnectionResult rather than with the parameter dialog's kMsgDialogResult.
                  firmwareOpened = rig.connection->GetNotifyTarget().message == kMsgConnectionResult;
                  ClickLater(d->Control(fw::kClose));
                  return true;
              })
        .Then("back in the parameter dialog",
              [&] {
                  auto* d = ActiveModal<QtParameterDialog>();
                  if (!d) return false;
                  ClickLater(d->Control(p::kCycleTimeRead));
                  return true;
              })
        .Then("its read is answered to it", [&] {
            auto* d = ActiveModal<QtParameterDialog>();
            // The step waits until the read's answer reaches this dialog's edit, which shows that
            // the target came back to the parameter dialog.
            if (!d || qobject_cast<QLineEdit*>(d->Control(p::kCycleTimeEdit))->text() != "40") return false;
            cycleShown = true;
            d->reject();
            return true;
        });
    script.Start();
    QtParameterDialog::Run(nullptr, rig.gate, rig.services, 0, rig.connection.get(), &rig.adapter, nullptr,
                           nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(firmwareOpened);
    EXPECT_TRUE(cycleShown);
    // Once Run returns, the main target is in place again.
    EXPECT_EQ(rig.connection->GetNotifyTarget().target.lock(), rig.mainTarget);
}

// ---- Firmware dialog --------------------------------------------------------------

// Holds the scripted transfer until released.
struct HeldTransfer {
    // Replaces the scripted download. It sets the progress, then blocks inside the download until
    // Release is called, and finally returns result.
    void Install(ScriptedConnection& connection, uint32_t progress, int result) {
        connection.onDownload = [this, progress, result](ScriptedConnection& c) {
            c.SetProgressForTest(progress);
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate form covers a Release that comes before the wait starts, as well as
            // any spurious wakeup.
            released.wait(lock, [this] { return release; });
            return result;
        };
    }
    // The flag is set under the lock, so a waiter checking the predicate cannot miss it. Notifying
    // after the lock is dropped lets the woken thread take the lock at once.
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};

TEST(DialogWindows, FirmwareProgressIsPolledWhileTheTransferRuns) {
    Rig rig;
    HeldTransfer held;
    // Progress 600 is set as soon as the download starts, and result 1 is returned once the
    // transfer is released.
    held.Install(*rig.connection, 600, 1);
    QtFirmwareDownloadDialog dialog(nullptr, rig.gate, rig.services, *rig.connection, 0, nullptr);
    dialog.show();
    // The fake file dialog answers Browse with a 1234-byte file, and that size becomes the bar's
    // maximum.
    rig.files.answer = WriteFile(rig.scratch.File("APP.BIN"), 1234);
    QTest::mouseClick(dialog.Control(fw::kBrowse), Qt::LeftButton);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(dialog.Control(fw::kFilePath))->toPlainText().toStdString(),
              *rig.files.answer);
    QTest::mouseClick(dialog.Control(fw::kExecute), Qt::LeftButton);
    auto* bar = qobject_cast<QProgressBar*>(dialog.Control(fw::kProgress));
    EXPECT_EQ(bar->maximum(), 1234);
    // Execute has started the poll timer and set the wait cursor before it returns, while the
    // transfer is still held.
    EXPECT_TRUE(dialog.Timers().IsRunning(kTimerProgress));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The poll picks the worker's progress up within a few periods.
    ASSERT_TRUE(SpinUntil([&] { return bar->value() == 600; }, 3000)) << bar->value();
    // The transfer is let go only after its progress has been seen. Then the bar resets to 0, the
    // timer stops and the override cursor is removed.
    held.Release();
    ASSERT_TRUE(SpinUntil([&] { return rig.Boxed("Firmware Download Was Successful."); }));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(dialog.Timers().IsRunning(kTimerProgress));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Exactly one download is made, with the address from the edit and the chosen path.
    EXPECT_EQ(rig.connection->Calls(), std::vector<std::string>{"download 5 " + *rig.files.answer});
}

// Every way of closing must store the last browsed file under Firmware/LastFile.
TEST(DialogWindows, LastFileIsWrittenHoweverTheDialogCloses) {
    struct Case {
        const char* name;
        std::function<void(QtFirmwareDownloadDialog&)> close;
    };
    const Case cases[] = {
        {"Close", [](QtFirmwareDownloadDialog& d) { QTest::mouseClick(d.Control(fw::kClose), Qt::LeftButton); }},
        {"Escape", [](QtFirmwareDownloadDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"title bar", [](QtFirmwareDownloadDialog& d) { d.close(); }},
    };
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a distinct name, so a value left over from an earlier case cannot pass.
        // The file is never created, because Browse only takes the answer.
        const std::string chosen = rig.scratch.File(std::string("fw-") + c.name + ".bin");
        rig.files.answer = chosen;
        ModalScript script;
        script.Then("the dialog opens", [&] {
            auto* d = ActiveModal<QtFirmwareDownloadDialog>();
            if (!d) return false;
            QTest::mouseClick(d->Control(fw::kBrowse), Qt::LeftButton);
            c.close(*d);
            return true;
        });
        script.Start();
        QtFirmwareDownloadDialog::Run(nullptr, rig.gate, rig.services, *rig.connection, 0, nullptr);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(rig.settings.Get("Firmware", "LastFile"), chosen);
    }
}

TEST(DialogWindows, ClosingDuringATransferLeavesItRunningAndItsResultReachesNobody) {
    Rig rig;
    HeldTransfer held;
    // The transfer is held, so it is still running when the dialog closes.
    held.Install(*rig.connection, 10, 1);
    rig.files.answer = WriteFile(rig.scratch.File("APP.BIN"), 10);
    {
        QtFirmwareDownloadDialog dialog(nullptr, rig.gate, rig.services, *rig.connection, 0, nullptr);
        dialog.show();
        QTest::mouseClick(dialog.Control(fw::kBrowse), Qt::LeftButton);
        QTest::mouseClick(dialog.Control(fw::kExecute), Qt::LeftButton);
        QTest::mouseClick(dialog.Control(fw::kClose), Qt::LeftButton);
        test::Drain();
        EXPECT_FALSE(dialog.isVisible());
    }
    // Destroying the dialog clears the wait cursor, even though the transfer goes on and IsBusy
    // stays 1.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(rig.connection->IsBusy(), 1u);

    // A dialog opened meanwhile refuses Execute with a message.
    QtFirmwareDownloadDialog again(nullptr, rig.gate, rig.services, *rig.connection, 0, nullptr);
    again.show();
    // While the connection is still busy, Execute shows kTransferBusyText and starts no progress
    // poll.
    QTest::mouseClick(again.Control(fw::kExecute), Qt::LeftButton);
    ASSERT_EQ(rig.messages.boxes.size(), 1u);
    EXPECT_EQ(rig.messages.boxes[0].text, kTransferBusyText);
    EXPECT_FALSE(again.Timers().IsRunning(kTimerProgress));

    // Once released, the transfer ends and events are drained and waited on, long enough for any
    // delivery to arrive. The box count still stays 1, and only the first download was made.
    held.Release();
    ASSERT_TRUE(SpinUntil([&] { return rig.connection->IsBusy() == 0; }));
    test::Drain();
    QTest::qWait(50);
    test::Drain();
    EXPECT_EQ(rig.messages.boxes.size(), 1u) << "the transfer's result reached a window";
    EXPECT_EQ(rig.connection->Calls().size(), 1u);
}

TEST(DialogWindows, TheToolRunsOffTheUiThreadWhileTheDialogStaysPainted) {
    Rig rig;
    // A slow tool that writes the expected output.
    const std::string tool = rig.scratch.File("slow-tool");
    // The script strips .MHX from its argument and writes the five bytes IMAGE to a _chk.bin file
    // beside it. The one-second sleep gives the watch timer time to tick.
    trelvin::test::WriteFile(tool, "#!/bin/sh\nsleep 1\nprintf 'IMAGE' > \"${1%.MHX}_chk.bin\"\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    // The dialog finds the tool's path under this section and key of the settings.
    rig.settings.Set("Fimrware", "ShellUtilityEXE", tool);
    rig.files.answer = WriteFile(rig.scratch.File("APP.MHX"), 20);

    // ToolRunner is given the rig's wait, so waiting for the tool goes through QtUiWait on the
    // rig's gate.
    QtFirmwareDownloadDialog dialog(nullptr, rig.gate, rig.services, *rig.connection, 0,
                                    QtFirmwareDownloadDialog::ToolRunner(rig.wait, rig.settings,
                                                                         rig.scratch.Path()));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.Control(fw::kBrowse), Qt::LeftButton);

    // Watches the UI thread while the tool runs.
    int ticks = 0, paints = 0;
    bool waitCursor = false, gateHeld = false;
    struct PaintCount final : QObject {
        int* count;
        explicit PaintCount(int* c) : count(c) {}
        // Counts paint events and returns false, so the dialog still receives them.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } paintCount(&paints);
    dialog.installEventFilter(&paintCount);
    QTimer watch;
    watch.setInterval(50);
    // Each tick records whether the wait cursor or a held gate was ever seen, then asks for a
    // repaint, which the filter counts.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        const QCursor* shown = QGuiApplication::overrideCursor();
        waitCursor = waitCursor || (shown && shown->shape() == Qt::WaitCursor);
        gateHeld = gateHeld || rig.gate.IsHeld();
        dialog.update();
    });
    watch.start();
    // The click returns only after the tool has finished. The watch timer can therefore tick
    // during the click only if the event loop keeps running meanwhile.
    QTest::mouseClick(dialog.Control(fw::kExecute), Qt::LeftButton);
    watch.stop();

    // At 50 ms per tick, ten ticks need about half of the one-second run.
    EXPECT_GE(ticks, 10) << "the UI thread stood still during the tool run";
    EXPECT_GT(paints, 0) << "the dialog was not repainted during the tool run";
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(gateHeld);
    EXPECT_TRUE(rig.messages.boxes.empty());
    auto* bar = qobject_cast<QProgressBar*>(dialog.Control(fw::kProgress));
    // The maximum is the size of the tool's output, five bytes, not the size of the 20-byte input.
    EXPECT_EQ(bar->maximum(), 5);
    ASSERT_TRUE(SpinUntil([&] { return rig.Boxed("Firmware Download Was Successful."); }));
    // The download sends the tool's output file, not the chosen .MHX file.
    EXPECT_EQ(rig.connection->Calls(), std::vector<std::string>{"download 5 " + rig.scratch.File("APP_chk.bin")});
}

}  // namespace
}  // namespace trelvin::ui::qt
