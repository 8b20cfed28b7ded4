// The main window's "Modify Parameters..." button end to end, offscreen: the
// window and its dialogs as the program wires them, the PEAK stand-in on a
// private bus, trelvin-sim with a Q51 sensor in another process, and the
// real checksum tool beside the test.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/SettingsProfile.h"
#include "can/AdapterFactory.h"
#include "common/MessageCatalogue.h"
#include "tests/cli/ProgramRunner.h"
#include "tests/dialogs/ModalScript.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/LiveGraph.h"
#include "ui/MainTestWindow.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/ParameterDialogHook.h"
#include "ui/qt/QtFirmwareDownloadDialog.h"
#include "ui/qt/QtMainTestWindow.h"
#include "ui/qt/QtNotifyTarget.h"
#include "ui/qt/QtParameterDialog.h"
#include "ui/qt/QtPasswordDialog.h"
#include "ui/qt/QtTimerService.h"
#include "ui/qt/QtUiServices.h"

namespace trelvin::ui::qt {
namespace {

namespace p = ctl::param;
namespace fw = ctl::firmware;
namespace pw = ctl::password;
using namespace std::chrono_literals;
using test::ActiveModal;
using test::ClickLater;
using test::ModalScript;

// Boxes are recorded, never shown; the connection's worker shows some too,
// so the record is guarded.
class LockedMessages final : public MessageService {
public:
    // Records only the text, under the lock, and answers Ok at once, so a box raised on the
    // connection's worker thread never blocks it; the title, icon and buttons are dropped.
    MessageAnswer Show(const std::string& text, const std::string&, MessageIcon, MessageButtons) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
        return MessageAnswer::Ok;
    }
    // Hands back a copy made under the lock, so a caller can scan it while the worker keeps adding
    // boxes.
    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    // Searches one snapshot from Texts, so a box added after the copy is only seen on a later
    // call.
    bool Has(const std::string& text) const {
        const auto all = Texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Counts via a full copy; the firmware steps save it in before_ as a mark, so only boxes
    // raised after that point are searched.
    std::size_t Count() const { return Texts().size(); }

private:
    // Mutable so the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// A sum-checked S2 record of `data` at `address`.
std::string S2Record(uint32_t address, const std::vector<uint8_t>& data) {
    // The record's bytes are a count, the address's low three bytes with the high byte first, the
    // data, then a one's-complement sum; each byte is written as two upper-case hex digits.
    std::vector<uint8_t> bytes;
    bytes.reserve(data.size() + 5);
    // The count covers the three address bytes, the data and the sum byte: 32 data bytes give 36,
    // written "24".
    bytes.push_back(static_cast<uint8_t>(data.size() + 4));
    bytes.push_back(static_cast<uint8_t>(address >> 16));
    bytes.push_back(static_cast<uint8_t>(address >> 8));
    bytes.push_back(static_cast<uint8_t>(address));
    for (uint8_t b : data) bytes.push_back(b);
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // Only the low byte of the sum survives the cast. For example, a sum of 1234h keeps 34h, and
    // its complement is CBh.
    bytes.push_back(static_cast<uint8_t>(~sum));
    std::string line = "S2";
    for (uint8_t b : bytes) line += FormatText("%02X", b);
    return line + "\n";
}

// Firmware of `records` records of 32 bytes from FF0000h on, with its end record.
std::string MhxFirmware(int records) {
    // Record r starts at FF0000h + 32·r, so 64 records cover FF0000h to FF07FFh, 2048 data bytes
    // in all. Byte i of record r is (7r + 13i) mod 256, so the content changes from record to
    // record and along each one.
    std::string text;
    for (int r = 0; r < records; ++r) {
        std::vector<uint8_t> data(32);
        for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(r * 7 + i * 13);
        text += S2Record(0xFF0000 + static_cast<uint32_t>(r) * 32, data);
    }
    return text + "S804FF0000FC\n";
}

std::vector<char> Bytes(const std::string& path) {
    // A missing or unreadable file gives an empty vector, because the failed stream yields no
    // bytes.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t SocketsAt(const std::string& bus, const std::string& rate) {
    // Counts the bus folder's entries whose names begin with "<rate>-" and end in ".sock"; the
    // tests read each one as one party on the bus at that rate, the adapter included.
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(bus)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(rate + "-", 0) == 0 && e.path().extension() == ".sock") ++n;
    }
    return n;
}

// The program's main window with the PEAK stand-in at 250 kbit/s, a Q51
// sensor at node 7Fh in trelvin-sim, and the "Modify Parameters..." hook as
// the program attaches it.
class DialogsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the bus folder and TRELVIN_VBUS come first so the simulator and the
        // adapter find the same private bus, and the INI is written before the simulator starts
        // and before SettingsProfile reads it.
        bus_ = scratch_.File("bus");
        std::filesystem::create_directories(bus_);
        vbus_ = std::make_unique<trelvin::test::ScopedEnv>("TRELVIN_VBUS", bus_.c_str());
        received_ = scratch_.File("received.bin");
        trelvin::test::WriteFile(scratch_.File("Trelvin.ini"),
                                 "[CANSetup]\nInterface=1\nProtocol=0\nBaudRate=16\nNodeID=127\nShowFactory=1\n");
        sim_ = std::make_unique<trelvin::test::BackgroundProgram>(
            "trelvin-sim", std::vector<std::string>{"--variant", "q51", "--firmware-out", received_},
            std::map<std::string, std::string>{{"TRELVIN_VBUS", bus_}}, scratch_.Path());
        // Waits for the simulator's first socket so it is listening before the adapter opens; on
        // failure the simulator's error output is printed.
        ASSERT_TRUE(trelvin::test::WaitForSockets(bus_, 1)) << sim_->Err();

        settings_ = std::make_unique<SettingsProfile>(scratch_.File("Trelvin.ini"));
        uiServices_ = std::make_unique<QtUiServices>(*settings_);
        adapter_ = CreateAdapter(kAdapterPeak);
        ASSERT_NE(adapter_, nullptr);
        // The adapter's Open reports success as 1.
        ASSERT_EQ(adapter_->Open(), 1);
        window_ = std::make_unique<QtMainTestWindow>(kStandardLayout);
        // The callback goes through logic_ only when it exists, because the timer service is built
        // before MainTestWindow and outlives its reset in TearDown.
        timers_ = std::make_unique<QtTimerService>(uiServices_->Gate(), [this](int id) {
            if (logic_) logic_->OnTimer(id);
        }, window_.get());
        // As the program has them, but with recorded boxes and a file dialog
        // that answers from the test.
        services_ = std::make_unique<UiServices>(UiServices{*timers_, uiServices_->Wait(), uiServices_->Cursor(),
                                                            files_, uiServices_->Shell(), messages_, *settings_,
                                                            [] { return QtUiServices::CurrentModifiers(); }});
        chartHost_ = std::make_unique<ChartWidgetHost>(window_.get());
        graph_ = std::make_unique<LiveGraph>(*settings_, chartHost_.get());
        // Results posted to this target reach logic_->OnMessage, with the same check on logic_ as
        // the timer callback.
        results_ = QtNotifyTarget::Create(window_.get(), uiServices_->Gate(),
                                          [this](uint32_t m, uintptr_t w, intptr_t l) {
                                              if (logic_) logic_->OnMessage(m, w, l);
                                          });
        logic_ = std::make_unique<MainTestWindow>(*window_, *services_, *graph_, adapter_.get(), kStandardLayout);
        logic_->SetNotifyTarget(results_);
        // From here on, pressing "Modify Parameters..." opens the Qt parameter dialog; each test
        // below reaches its dialogs that way.
        AttachParameterDialog(*logic_, window_.get(), uiServices_->Gate(), uiServices_->Wait());
        window_->SetCommandHandler([this](int id) {
            if (logic_) logic_->OnCommand(id);
        });
        // The window must hold a connection after Open; the dialogs and the busy check in the last
        // test use it.
        logic_->Open();
        ASSERT_NE(logic_->GetConnection(), nullptr);
        window_->show();
        // Waiting until the window is exposed lets the later mouse clicks land on a mapped widget,
        // even offscreen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override {
        // The results target is closed first, so no late worker result can reach logic_ while it
        // is being destroyed; logic_ then goes before the graph, chart host, timers and window it
        // uses.
        if (results_) results_->Close();
        logic_.reset();
        graph_.reset();
        chartHost_.reset();
        timers_.reset();
        window_.reset();
        if (adapter_) adapter_->Close();
        adapter_.reset();
        // The adapter is closed before the simulator is stopped. A test that called StopSim has
        // already left sim_ null.
        if (sim_) sim_->Stop(SIGTERM);
    }

    // Presses "Modify Parameters..." while `script` acts in the dialogs.
    void ModifyParameters(ModalScript& script) {
        // The script is started before the click, because the click only returns once every dialog
        // it opened has closed; Finished then tells whether every step ran.
        script.Start();
        QTest::mouseClick(window_->Control(ctl::kModifyParameters), Qt::LeftButton);
        EXPECT_TRUE(script.Finished());
    }

    // Steps that open the firmware dialog from the parameter dialog.
    static void OpenFirmwareDialog(ModalScript& script) {
        // A step returns false while its dialog is not yet the active modal and is tried again
        // later; returning true moves the script on to the next step.
        script
            .Then("the parameter dialog opens",
                  [] {
                      auto* d = ActiveModal<QtParameterDialog>();
                      if (!d) return false;
                      ClickLater(d->Control(p::kDownloadFirmware));
                      return true;
                  })
            .Then("the password is asked", [] {
                auto* box = ActiveModal<QtPasswordDialog>();
                if (!box) return false;
                // The password is typed straight into the edit before OK is queued.
                qobject_cast<QLineEdit*>(box->Control(pw::kEdit))->setText("Zeb_Trimlab");
                ClickLater(box->Control(pw::kOk));
                return true;
            });
    }

    // Steps that choose `path` and press Execute, then wait for `box`.
    void ExecuteAndAwait(ModalScript& script, const std::string& path, const std::string& box) {
        script
            .Then("Browse and Execute " + path,
                  [this, path] {
                      // The fake file dialog's answer is set before Browse, and the box count is
                      // saved before Execute, so the next step only sees boxes from this Execute.
                      // Browse and Execute are queued in that order.
                      auto* d = ActiveModal<QtFirmwareDownloadDialog>();
                      if (!d) return false;
                      files_.answer = path;
                      before_ = messages_.Count();
                      ClickLater(d->Control(fw::kBrowse));
                      ClickLater(d->Control(fw::kExecute));
                      return true;
                  })
            .Then("the box '" + box + "' for " + path, [this, box] {
                // While the firmware dialog is up, this step samples the bar's maximum and the
                // highest value it has seen; it passes once `box` appears among the new boxes.
                auto* d = ActiveModal<QtFirmwareDownloadDialog>();
                if (d) {
                    auto* bar = qobject_cast<QProgressBar*>(d->Control(fw::kProgress));
                    barMaximum_ = bar->maximum();
                    barHighest_ = std::max(barHighest_, bar->value());
                }
                const auto texts = messages_.Texts();
                // The start index is clamped to the current size so the iterator stays in range.
                // If two boxes were shown before Execute, before_ is 2 and only the texts from
                // index 2 on are searched.
                return std::find(texts.begin() + static_cast<long>(std::min(before_, texts.size())), texts.end(),
                                 box) != texts.end();
            });
    }

    static void CloseDialogs(ModalScript& script) {
        script
            .Then("the firmware dialog closes",
                  [] {
                      auto* d = ActiveModal<QtFirmwareDownloadDialog>();
                      if (!d) return false;
                      // Closing the firmware dialog leaves the parameter dialog as the active
                      // modal for the last step.
                      ClickLater(d->Control(fw::kClose));
                      return true;
                  })
            .Then("the parameter dialog closes", [] {
                auto* d = ActiveModal<QtParameterDialog>();
                if (!d) return false;
                // reject is queued so it runs after the step has returned, from the dialog's own
                // event loop.
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                return true;
            });
    }

    // Stops the simulator; its standard output.
    std::string StopSim() {
        // A clean exit on SIGTERM must give status 0. Resetting sim_ afterwards makes TearDown
        // skip the simulator.
        EXPECT_EQ(sim_->Stop(SIGTERM), 0) << sim_->Err();
        std::string out = sim_->Out();
        sim_.reset();
        return out;
    }

    // Declared first, so it is destroyed last, after every member that uses files in it.
    trelvin::test::TempDir scratch_;
    std::string bus_, received_;
    std::unique_ptr<trelvin::test::ScopedEnv> vbus_;
    std::unique_ptr<trelvin::test::BackgroundProgram> sim_;
    std::unique_ptr<SettingsProfile> settings_;
    std::unique_ptr<QtUiServices> uiServices_;
    std::unique_ptr<CanAdapter> adapter_;
    std::unique_ptr<QtMainTestWindow> window_;
    std::unique_ptr<QtTimerService> timers_;
    // files_ and messages_ are declared before services_, which refers to both, so they outlive
    // it.
    trelvin::test::FakeFileDialogs files_;
    LockedMessages messages_;
    std::unique_ptr<UiServices> services_;
    std::unique_ptr<ChartWidgetHost> chartHost_;
    std::unique_ptr<LiveGraph> graph_;
    std::shared_ptr<QtNotifyTarget> results_;
    std::unique_ptr<MainTestWindow> logic_;
    // The box count when the latest Execute step began.
    std::size_t before_ = 0;
    // Both stay -1 if the bar was never sampled.
    int barMaximum_ = -1, barHighest_ = -1;
};

const std::string kSuccess = "Firmware Download Was Successful.";
const std::string kFailure = "Firmware Download Was Unsuccessful.";

// The image carries 2048 data bytes, so the tool's output must be larger than that.
TEST_F(DialogsEndToEnd, AnMhxFileGoesThroughTheChecksumToolToTheBootLoaderByteForByte) {
    const std::string firmware = scratch_.File("APP.MHX");
    trelvin::test::WriteFile(firmware, MhxFirmware(64));
    ModalScript script(90000);
    OpenFirmwareDialog(script);
    ExecuteAndAwait(script, firmware, kSuccess);
    CloseDialogs(script);
    ModifyParameters(script);

    const std::string output = scratch_.File("APP_chk.bin");
    const std::vector<char> sent = Bytes(output);
    ASSERT_GT(sent.size(), 2048u);
    // Exactly one box, the success box, is expected: no warning for the path and nothing from the
    // worker.
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{kSuccess});
    // The bar's range was the tool output's size, and the poll saw it full.
    EXPECT_EQ(barMaximum_, static_cast<int>(sent.size()));
    EXPECT_EQ(barHighest_, static_cast<int>(sent.size()));
    // LastFile stores the chosen source file, not the tool's output.
    EXPECT_EQ(settings_->ReadString("Firmware", "LastFile", ""), firmware);

    const std::string simOut = StopSim();
    // The simulator reports the image size, and the byte comparison below shows it received
    // exactly the tool's output.
    EXPECT_NE(simOut.find(FormatText("received a firmware image of %zu bytes", sent.size())), std::string::npos)
        << simOut;
    EXPECT_EQ(Bytes(received_), sent);
}

TEST_F(DialogsEndToEnd, NodeIdAndBaudRateTakeEffectAtTheSensorsNextPowerUp) {
    // "22" is taken as hex: the stored NodeID becomes 22h (34), and the sensor's later power-up
    // line reads "now at 22h".
    ModalScript script(30000);
    script
        .Then("the parameter dialog opens",
              [] {
                  auto* d = ActiveModal<QtParameterDialog>();
                  if (!d) return false;
                  qobject_cast<QLineEdit*>(d->Control(p::kNodeIdEdit))->setText("22");
                  auto* bauds = qobject_cast<QComboBox*>(d->Control(p::kBaudList));
                  bauds->setCurrentIndex(bauds->findText("125 kbit/sec"));
                  ClickLater(d->Control(p::kWriteNodeBaud));
                  return true;
              })
        .Then("the parameters are written",
              [this] {
                  // The first box is the write's answer. The dialog is then closed only if it is
                  // still the active modal.
                  if (messages_.Count() == 0) return false;
                  if (auto* d = ActiveModal<QtParameterDialog>())
                      QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                  return true;
              });
    ModifyParameters(script);
    ASSERT_EQ(messages_.Count(), 1u);
    EXPECT_EQ(messages_.Texts()[0], Msg(71));

    // The window took the new values over and stored them.
    EXPECT_EQ(window_->GetText(ctl::kNodeIdEdit), "22");
    EXPECT_EQ(window_->GetText(ctl::kBaudList), "125 kbit/sec");
    EXPECT_EQ(settings_->ReadInt("CANSetup", "NodeID", 0), 0x22);
    EXPECT_EQ(settings_->ReadInt("CANSetup", "BaudRate", 0), 32);
    // The adapter already runs at the new rate, so the rate code 32 is both stored and applied.
    EXPECT_EQ(adapter_->GetBaudRate(), 32u);

    // The sensor still runs at 250 kbit/s until its power is cycled.
    EXPECT_EQ(SocketsAt(bus_, "250000"), 1u);
    EXPECT_EQ(SocketsAt(bus_, "125000"), 1u);  // the adapter
    // SIGHUP makes the simulator do a power cycle, as its output line shows. The loop waits up to
    // 500 × 10 ms, 5 s, for that line.
    ASSERT_EQ(::kill(sim_->Pid(), SIGHUP), 0);
    bool cycled = false;
    for (int i = 0; i < 500 && !cycled; ++i) {
        cycled = sim_->Out().find("power cycle: q51@7F now at 22h, 125000 bit/s") != std::string::npos;
        if (!cycled) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(cycled) << sim_->Out();
    EXPECT_EQ(SocketsAt(bus_, "125000"), 2u);
    EXPECT_EQ(SocketsAt(bus_, "250000"), 0u);
}

// The gates read the keyboard as it is when the dialog opens.
TEST_F(DialogsEndToEnd, CtrlShiftHeldAtThePressOpensTheFactoryGate) {
    // ShowFactory is cleared first, so only the keys held at the press can show the factory
    // controls.
    ASSERT_TRUE(settings_->WriteInt("CANSetup", "ShowFactory", 0));
    struct Case {
        Qt::KeyboardModifiers keys;
        bool factory, erase;
    };
    const Case cases[] = {
        {Qt::NoModifier, false, false},
        {Qt::ControlModifier | Qt::ShiftModifier, true, false},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keys));
        // Both start as the opposite of the expected value, so a step that never ran fails both
        // checks below.
        bool factory = !c.factory, erase = !c.erase;
        ModalScript script;
        script.Then("the parameter dialog opens", [&] {
            auto* d = ActiveModal<QtParameterDialog>();
            if (!d) return false;
            factory = !d->Control(p::kOffsetEdit)->isHidden();
            erase = !d->Control(p::kEraseEeprom)->isHidden();
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            return true;
        });
        // The Shift press and release bracket the click, so the keyboard state read when the
        // dialog opens shows Shift during the press, not only the click event's modifiers.
        if (c.keys & Qt::ShiftModifier) QTest::keyPress(window_.get(), Qt::Key_Shift, c.keys);
        script.Start();
        QTest::mouseClick(window_->Control(ctl::kModifyParameters), Qt::LeftButton, c.keys);
        if (c.keys & Qt::ShiftModifier) QTest::keyRelease(window_.get(), Qt::Key_Shift, Qt::NoModifier);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(factory, c.factory);
        EXPECT_EQ(erase, c.erase);
    }
    // No gate case may raise a box.
    EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(DialogsEndToEnd, FileNamesAreNeverRunAsCommands) {
    const std::string previous = std::filesystem::current_path();
    // The working folder is moved into the scratch folder, so a stray "touch PWNED" would create
    // its file there, where the scan below looks; it is restored after the click.
    std::filesystem::current_path(scratch_.Path());
    // The names hold shell separators and a command substitution as well as a blank.
    const std::vector<std::string> names = {"a;touch PWNED;.MHX", "$(touch PWNED).MHX"};
    ModalScript script(90000);
    OpenFirmwareDialog(script);
    for (const std::string& name : names) {
        trelvin::test::WriteFile(scratch_.File(name), MhxFirmware(2));
        ExecuteAndAwait(script, scratch_.File(name), kSuccess);
    }
    CloseDialogs(script);
    ModifyParameters(script);
    std::filesystem::current_path(previous);

    // Both names hold a blank: each is warned about, kept, and sent.
    EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{Msg(109), kSuccess, Msg(109), kSuccess}));
    // The whole scratch tree is searched, and the working folder is checked after it was restored.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.Path()))
        EXPECT_NE(entry.path().filename(), "PWNED");
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
    // Each name's own output was made and sent.
    EXPECT_TRUE(std::filesystem::exists(scratch_.File("a;touch PWNED;_chk.bin")));
    StopSim();
    // The received image must match the second name's output, the one sent last.
    EXPECT_EQ(Bytes(received_), Bytes(scratch_.File("$(touch PWNED)_chk.bin")));
}

TEST_F(DialogsEndToEnd, OddFilesNeverHangTheDialogOrTheWorker) {
    const std::string folder = scratch_.File("DIR.MHX");
    std::filesystem::create_directory(folder);
    const std::string fifo = scratch_.File("PIPE.MHX");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = scratch_.File("BIG.BIN");
    trelvin::test::WriteFile(big, std::string(70000, '\x5A'));
    const std::string gone = scratch_.File("GONE.MHX");

    ModalScript script(60000);
    OpenFirmwareDialog(script);
    // Each odd file is refused with Msg(111) holding its path and an errno: EISDIR for the folder,
    // EINVAL for the FIFO and ENOENT for the missing file.
    ExecuteAndAwait(script, folder, FormatText(Msg(111), folder.c_str(), EISDIR));
    ExecuteAndAwait(script, fifo, FormatText(Msg(111), fifo.c_str(), EINVAL));
    ExecuteAndAwait(script, gone, FormatText(Msg(111), gone.c_str(), ENOENT));
    // A file too large for the transfer is refused by the worker, which says
    // so; the dialog gets its failure.
    ExecuteAndAwait(script, big, kFailure);
    CloseDialogs(script);
    ModifyParameters(script);

    // Five boxes: three refusals, the worker's own box for the large file and the failure box.
    EXPECT_EQ(messages_.Count(), 5u);
    // No transfer is left running once the dialogs are closed.
    EXPECT_EQ(logic_->GetConnection()->IsBusy(), 0u);
    const std::string simOut = StopSim();
    // None of the refused files reached the sensor.
    EXPECT_EQ(simOut.find("received a firmware image"), std::string::npos) << simOut;
}

}  // namespace
}  // namespace trelvin::ui::qt
