// A whole test in the program's main window, offscreen: the window as the
// program runs it (MainWindowRunner), the Systec stand-in library in this
// process and trelvin-sim with one sensor in another, on a private bus.
// Start, the Messages lines, the streamed positions, Stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SettingsProfile.h"
#include "can/AdapterFactory.h"
#include "tests/cli/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/qt/MainWindowRunner.h"
#include "ui/qt/QtMainTestWindow.h"
#include "ui/qt/QtUiServices.h"

namespace trelvin::ui::qt {
namespace {

using namespace std::chrono_literals;

struct VariantRun {
    const char* name;
    const char* simVariant;
    int protocol;
    int baudCode;
    const char* bitrate;
    const char* node;
    std::vector<std::string> identification;  // the lines after the opening five
};

const std::vector<std::string> kStreamLines = {"Starting sensor data stream", "Success",
                                               "Streaming sensor data, click Stop to end"};

// What the operator sees of one run.
struct Observed {
    std::vector<std::string> lines;        // the Messages list when the stream ran
    std::vector<std::string> positions;    // every position text shown, in order
    std::vector<std::string> velocities;   // the velocity text beside each
    std::vector<std::string> afterStop;    // the Messages list after Stop
    bool streamed = false;
    bool stopped = false;
    bool controlsBack = false;   // Start, lists and Search enabled, Stop disabled
    bool cursorNormal = false;   // no wait cursor left
    bool timedOut = false;
    std::string startCaption;
};

std::vector<std::string> ListLines(QtMainTestWindow& window) {
    std::vector<std::string> lines;
    for (int i = 0; i < window.ListCount(ctl::kLineList); ++i) lines.push_back(window.ListText(ctl::kLineList, i));
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// Drives the window from a polling timer: Start once the window is up,
// watch the stream until `samples` distinct positions were shown, Stop,
// wait for the stream's end, close.
class Operator {
public:
    Operator(QtMainTestWindow& window, Observed& seen, std::size_t samples)
        : window_(window), seen_(seen), samples_(samples) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
        started_ = std::chrono::steady_clock::now();
    }
    // The window's logic, whose preparation the operator waits for.
    void SetLogic(MainTestWindow* logic) { logic_ = logic; }

private:
    void Click(int id) {
        if (auto* button = qobject_cast<QAbstractButton*>(window_.Control(id))) button->click();
    }
    void Poll() {
        if (std::chrono::steady_clock::now() - started_ > 30s) {
            seen_.timedOut = true;
            seen_.lines = ListLines(window_);
            Finish();
            return;
        }
        switch (stage_) {
            case 0:
                // The operator presses Start a second after the start-up
                // check and the preparation it leads into have ended (the
                // window takes no input while the check waits).
                if (!window_.isVisible() || !window_.IsEnabled(ctl::kStart)) return;
                // A box of the start-up check (no answer from the sensor):
                // the operator reads it and presses OK.
                if (QWidget* box = QApplication::activeModalWidget(); box && box != &window_) {
                    box->close();
                    return;
                }
                if (!logic_ || logic_->GetTestState().step != 999) return;
                if (opened_ == std::chrono::steady_clock::time_point{}) opened_ = std::chrono::steady_clock::now();
                if (std::chrono::steady_clock::now() - opened_ < 1s) return;
                Click(ctl::kStart);
                stage_ = 1;
                return;
            case 1: {
                if (window_.IsEnabled(ctl::kStart) && ListLines(window_).empty()) {
                    // The press came while the start-up check still waited
                    // on the bus, and the window took no input: press again.
                    opened_ = std::chrono::steady_clock::now();
                    stage_ = 0;
                    return;
                }
                if (window_.IsEnabled(ctl::kStart)) {
                    // The test ended by itself (a failure gave the controls back).
                    seen_.lines = ListLines(window_);
                    stage_ = 2;
                    return;
                }
                const std::string text = window_.GetText(ctl::kPositionDisplay);
                if (!text.empty() && (seen_.positions.empty() || seen_.positions.back() != text)) {
                    seen_.positions.push_back(text);
                    seen_.velocities.push_back(window_.GetText(ctl::kVelocityDisplay));
                }
                const std::set<std::string> distinct(seen_.positions.begin(), seen_.positions.end());
                if (distinct.size() < samples_) return;
                seen_.streamed = true;
                seen_.lines = ListLines(window_);
                Click(ctl::kStop);
                stage_ = 2;
                return;
            }
            case 2: {
                // Settled: no new line for a second and a half.
                const std::vector<std::string> lines = ListLines(window_);
                const auto now = std::chrono::steady_clock::now();
                if (lines != lastLines_) {
                    lastLines_ = lines;
                    changed_ = now;
                    return;
                }
                if (now - changed_ < 1500ms) return;
                seen_.afterStop = lines;
                seen_.stopped = true;
                seen_.startCaption = window_.GetText(ctl::kStart);
                seen_.controlsBack = window_.IsEnabled(ctl::kStart) && !window_.IsEnabled(ctl::kStop) &&
                                     window_.IsEnabled(ctl::kProtocolList) && window_.IsEnabled(ctl::kBaudList) &&
                                     window_.IsEnabled(ctl::kSearchSensor);
                seen_.cursorNormal = QApplication::overrideCursor() == nullptr;
                Finish();
                return;
            }
            default:
                return;
        }
    }
    void Finish() {
        stage_ = 3;
        timer_.stop();
        if (QWidget* box = QApplication::activeModalWidget(); box && box != &window_) box->close();
        window_.close();
    }

    QtMainTestWindow& window_;
    Observed& seen_;
    std::size_t samples_;
    MainTestWindow* logic_ = nullptr;
    QTimer timer_;
    int stage_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point opened_{};
    std::vector<std::string> lastLines_;
    std::chrono::steady_clock::time_point changed_{};
};

// Runs the program's window against trelvin-sim started with `simArgs`,
// with the operator above.
Observed RunWindow(const std::vector<std::string>& simArgs, int protocol, int baudCode) {
    Observed seen;
    test::TempDir scratch;
    const std::string bus = scratch.File("bus");
    std::filesystem::create_directories(bus);
    // The stand-in library in this process joins the same bus.
    ::setenv("TRELVIN_VBUS", bus.c_str(), 1);
    test::BackgroundProgram sim("trelvin-sim", simArgs, {{"TRELVIN_VBUS", bus}}, scratch.Path());
    EXPECT_TRUE(test::WaitForSockets(bus, 1)) << sim.Err();

    SettingsProfile settings(scratch.File("Trelvin.ini"));
    settings.WriteInt("CANSetup", "Protocol", protocol);
    settings.WriteInt("CANSetup", "BaudRate", baudCode);
    AdapterOptions options;
    options.libraryFolder = TRELVIN_LIBRARY_FOLDER;
    std::unique_ptr<CanAdapter> adapter = CreateAdapter(kAdapterSystec, options);
    if (!adapter || adapter->Open() != 1) {
        ADD_FAILURE() << "the Systec stand-in did not open";
        return seen;
    }
    std::unique_ptr<Operator> op;
    QtUiServices services(settings);
    MainWindowRunner runner(services);
    runner.SetWindowCreated([&](QtMainTestWindow& window) { op = std::make_unique<Operator>(window, seen, 5); });
    runner.SetLogicCreated([&](MainTestWindow& logic) {
        if (op) op->SetLogic(&logic);
    });
    EXPECT_TRUE(runner.Run(adapter.get(), kStandardLayout));
    op.reset();
    adapter->Close();
    EXPECT_EQ(sim.Stop(SIGTERM), 0) << sim.Err();
    return seen;
}

class WindowTestAgainstSim : public testing::TestWithParam<VariantRun> {};

TEST_P(WindowTestAgainstSim, RunsAWholeTestAndShowsTheSimulatedPositions) {
    const VariantRun& k = GetParam();
    // The magnet moves between 100 and 200 mm at 50 mm/s.
    const Observed seen = RunWindow({"--variant", k.simVariant, "--bitrate", k.bitrate, "--wave", "triangle",
                                     "--range", "100:200", "--period", "4000"},
                                    k.protocol, k.baudCode);

    ASSERT_FALSE(seen.timedOut) << "lines:\n" << testing::PrintToString(seen.lines);
    ASSERT_TRUE(seen.streamed) << "lines:\n" << testing::PrintToString(seen.lines);
    ASSERT_GE(seen.lines.size(), 5u);
    EXPECT_EQ(seen.lines[0].rfind("Sensor Test Timestamp : ", 0), 0u) << seen.lines[0];
    std::vector<std::string> expected = {seen.lines[0], "CAN Protocol: " + std::string(k.name),
                                         std::string("Baud Rate: ") +
                                             (k.baudCode == 8 ? "500 kbit/sec" : "250 kbit/sec"),
                                         k.node,
                                         "Attempting communications with sensor"};
    expected.insert(expected.end(), k.identification.begin(), k.identification.end());
    expected.insert(expected.end(), kStreamLines.begin(), kStreamLines.end());
    EXPECT_EQ(seen.lines, expected);

    // Every position shown lies on the magnet's travel, and one sample
    // (a tick of 100 ms, two at most) moves it no further than 50 mm/s allow.
    double previous = -1.0;
    for (std::size_t i = 0; i < seen.positions.size(); ++i) {
        const std::string& text = seen.positions[i];
        const double mm = std::strtod(text.c_str(), nullptr);
        EXPECT_GE(mm, 100.0 - 0.01) << text;
        EXPECT_LE(mm, 200.0 + 0.01) << text;
        if (previous >= 0.0) {
            EXPECT_LE(std::abs(mm - previous), 10.0 + 0.01) << previous << " then " << text;
        }
        previous = mm;
        // The triangle moves at 50 mm/s one way or the other; Y63 has no
        // velocity.
        const std::string& velocity = seen.velocities[i];
        if (k.protocol == 1) {
            EXPECT_EQ(velocity, "") << velocity;
        } else {
            EXPECT_TRUE(velocity == "50.000" || velocity == "-50.000") << velocity;
        }
    }

    ASSERT_TRUE(seen.stopped);
    EXPECT_EQ(seen.afterStop.back(), "Sensor data stream ended");
    EXPECT_EQ(seen.startCaption, "Start");
    EXPECT_TRUE(seen.controlsBack);
    EXPECT_TRUE(seen.cursorNormal);
}

struct FaultRun {
    const char* name;
    std::vector<std::string> fault;
    std::vector<std::string> mustShow;  // lines the Messages list holds in the end
    const char* lastLine;               // "" when either ending is fine
};

class FaultySensor : public testing::TestWithParam<FaultRun> {};

TEST_P(FaultySensor, EndsTheTestAndGivesTheControlsBack) {
    const FaultRun& k = GetParam();
    std::vector<std::string> args = {"--variant", "q51", "--bitrate", "500k"};
    args.insert(args.end(), k.fault.begin(), k.fault.end());
    const Observed seen = RunWindow(args, 0, 8);
    ASSERT_FALSE(seen.timedOut) << testing::PrintToString(seen.lines);
    ASSERT_TRUE(seen.stopped);
    for (const std::string& line : k.mustShow)
        EXPECT_TRUE(HasLine(seen.afterStop, line)) << line << "\n" << testing::PrintToString(seen.afterStop);
    if (*k.lastLine) {
        EXPECT_EQ(seen.afterStop.back(), k.lastLine);
    }
    EXPECT_TRUE(seen.controlsBack);
    EXPECT_TRUE(seen.cursorNormal);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultySensor,
    testing::Values(FaultRun{"Silent", {"--fault", "silent"}, {}, "Unable to find a sensor on the CANBus network"},
                    // Garbage: every SDO request answered with an abort.
                    FaultRun{"Aborts", {"--fault", "abort"}, {}, "Unable to find a sensor on the CANBus network"},
                    // Silent mid-stream: the sensor leaves the bus after 15 data frames.
                    FaultRun{"DropsMidStream",
                             {"--fault", "drop-stream:15"},
                             {"Error encountered during sensor data stream"},
                             "Sensor data stream ended"},
                    FaultRun{"Floods", {"--fault", "flood:20"}, {}, ""}),
    [](const testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Variants, WindowTestAgainstSim,
    testing::Values(VariantRun{"CANOpen Protocol (Q51)", "q51", 0, 8, "500k", "Node ID: 7Fh",
                               {"Success", "Sensor Model: Q51", "Sensor Serial Number: 00012345",
                                "Sensor Firmware Revision: 731417010241", "Transmission Type = 254"}},
                    VariantRun{"CANOpen Safety (X51)", "x51", 4, 8, "500k", "Node ID: 7Fh",
                               {"Success", "Sensor Model: X51", "Sensor Serial Number: 00012345",
                                "Sensor Firmware Revision: 731445010241", "Transmission Type = 254"}},
                    VariantRun{"J1939 Y63 Version", "y63", 1, 16, "250k", "Node ID: ABh",
                               {"Success", "Sensor Connection: M12", "Sensor Input Voltage Code: 24V", "Sensor Output Type: CAN", "Sensor Model: Y63", "Sensor Serial Number: 00012345", "Sensor Firmware Revision: 731438010241"}},
                    VariantRun{"J1939 Y64 Version", "y64", 2, 16, "250k", "Node ID: CBh",
                               {"Success", "Sensor Connection: M12", "Sensor Input Voltage Code: 24V", "Sensor Output Type: CAN", "Sensor Model: Y64", "Sensor Serial Number: 00012345", "Sensor Firmware Revision: 731406010241"}},
                    VariantRun{"J1939 Y61 Version", "y61", 3, 16, "250k", "Node ID: CBh",
                               {"Success", "Sensor Connection: M12", "Sensor Input Voltage Code: 24V", "Sensor Output Type: CAN", "Sensor Model: Y61", "Sensor Serial Number: 00012345", "Sensor Firmware Revision: 731459010241", "PGN Number = FFFF hex",
                                "Min Position 100 mm", "Max Position 200 mm", "Sensor Stroke Length = 100 mm",
                                "Cycle Time = 50 ms"}}),
    [](const testing::TestParamInfo<VariantRun>& info) { return std::string(info.param.simVariant); });

}  // namespace
}  // namespace trelvin::ui::qt
