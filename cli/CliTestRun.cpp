#include "cli/CliTestRun.h"

#include <algorithm>
#include <ostream>

#include "can/AdapterFactory.h"
#include "can/BaudRate.h"
#include "cli/ParameterItems.h"
#include "cli/SampleOutput.h"
#include "common/MessageCatalogue.h"
#include "common/SettingsKeys.h"
#include "report/PdfReport.h"
#include "sensor/ConnectionFactory.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/StartupProtocolCheck.h"
#include "ui/TestSequence.h"
#include "ui/console/ConsoleWindowHost.h"

namespace trelvin::cli {

namespace {
constexpr uint32_t kSettleAfterPreparationMs = 1500;
}  // namespace

using ui::MainTestWindow;
namespace ctl = ui::ctl;

CliTestRun::CliTestRun(const Setup& setup, CanAdapter& adapter) : setup_(setup), adapter_(adapter) {}

void CliTestRun::OnLine(const std::string& line) {
    lines_.push_back(line);
    if (!setup_.options.json) setup_.out << line << std::endl;
}

void CliTestRun::OnSample(MainTestWindow& window) {
    SensorConnection* connection = window.GetConnection();
    if (!connection) return;
    ++samples_;
    const Sample sample = TakeSample(*connection, setup_.run.protocol, samples_);
    if (setup_.options.json) {
        setup_.out << DumpJson(SampleJson(sample)) << std::endl;
        return;
    }
    if (!headerPrinted_) {
        setup_.out << SampleHeader() << std::endl;
        headerPrinted_ = true;
    }
    setup_.out << SampleText(sample) << std::endl;
}

void CliTestRun::TakeIdentification(MainTestWindow& window, Json& result) const {
    SensorConnection* connection = window.GetConnection();
    if (!connection) return;
    const int protocol = setup_.run.protocol;
    auto code = [&](uint32_t item) { return CodeText(connection->GetParameter(item)); };
    if (!IsCanOpenProtocol(protocol)) {
        result["connection"] = code(9);
        result["input_voltage"] = code(10);
        result["output_type"] = code(11);
    }
    result["model"] = code(7);
    result["serial_number"] = connection->GetParameter(0);
    std::string revision;
    connection->GetRevisionText(1, revision);
    result["firmware_revision"] = revision;
    if (IsCanOpenProtocol(protocol)) result["transmission_type"] = window.GetTestState().transmissionType;
    if (protocol == kProtocolY61) {
        const double minimum = static_cast<int32_t>(connection->GetParameter(22)) * 0.1;
        const double maximum = static_cast<int32_t>(connection->GetParameter(23)) * 0.1;
        result["pgn"] = connection->GetParameter(21);
        result["min_position_mm"] = Millimetres(minimum);
        result["max_position_mm"] = Millimetres(maximum);
        result["stroke_mm"] = Millimetres(maximum - minimum);
        result["cycle_time_ms"] = connection->GetParameter(15);
    }
}

int CliTestRun::Run(Json& result, std::string& error) {
    const CliOptions& options = setup_.options;
    ui::console::ConsoleWindowHost host(setup_.profile, setup_.messages,
                                        [this](const std::string& line) { OnLine(line); });
    // The run's choices, for this run only (the profile is not written).
    host.Settings().WriteInt(setting::kProtocol.section, setting::kProtocol.key, setup_.run.protocol);
    host.Settings().WriteInt(setting::kBaudRate.section, setting::kBaudRate.key,
                             static_cast<int>(BaudCodeFromBitsPerSecond(setup_.run.bitsPerSecond)));
    host.Settings().WriteInt(setting::kNodeId.section, setting::kNodeId.key, static_cast<int>(setup_.run.node));

    MainTestWindow& window = host.Create(&adapter_);
    // The engine and the start-up check that leads into its preparation
    // (resolution and transmission type), attached as the desktop program
    // attaches them.
    ui::TestSequence::Attach(window);
    window.GetHooks().startupCheck = [](MainTestWindow& w) { ui::CheckSensorProtocol(w); };
    // Samples are the stream's successful results: those that reach the
    // engine while it streams (phase 1) at its sampling step (1).
    bool identified = false;
    auto engineResult = window.GetHooks().connectionResult;
    window.GetHooks().connectionResult = [&](MainTestWindow& w, uintptr_t value) {
        const MainTestWindow::TestState before = w.GetTestState();
        if (engineResult) engineResult(w, value);
        if (!identified && w.GetTestState().phase == 1) {
            identified = true;
            TakeIdentification(w, result);
        }
        if (before.phase == 1 && before.step == 1 && value == 1) OnSample(w);
    };

    host.Open();
    auto& state = window.GetTestState();
    // The start-up check (timer 2) and the preparation it starts.
    host.RunUntil([&] { return setup_.shouldStop() || !host.Loop().IsTimerRunning(ui::kTimerStartupCheck); });
    if (window.GetHooks().startupCheck)
        host.RunUntil([&] { return setup_.shouldStop() || state.phase != 3 || state.step == 999; },
                      kStartupCheckWaitMs);
    // Results carry no request of their own: the answers to the check's own
    // reads reach the preparation as if they were its answers, so it can end
    // while one of its requests is still out. Let those stragglers arrive
    // while no step expects them (they are ignored then) before Start, as an
    // operator's pause does; otherwise identification step 0 takes one.
    host.RunUntil([&] { return setup_.shouldStop(); }, kSettleAfterPreparationMs);
    if (setup_.shouldStop()) return 0;

    // Start; a synchronous transmission type counts Start presses down first.
    const int presses = state.transmissionType >= 1 && state.transmissionType <= 240
                            ? std::max(state.syncCountdown, 1)
                            : 1;
    for (int press = 0; press < presses; ++press) {
        if (!host.Press(ctl::kStart) || state.phase == 0) break;
    }
    if (state.phase != 0 || state.step != 0) {
        error = "the test did not start";
        return 1;
    }
    const bool eventDriven = state.transmissionType > 240;

    bool stopPressed = false;
    std::size_t linesAtStop = 0;
    bool failed = false;
    auto stopNow = [&] {
        return setup_.shouldStop() || (options.samples && samples_ >= options.samples);
    };
    auto streamEnded = [&] {
        for (std::size_t i = linesAtStop; i < lines_.size(); ++i)
            if (lines_[i] == Msg(48) || lines_[i] == Msg(46)) return true;
        return false;
    };
    host.RunUntil([&] {
        if (!eventDriven) {
            // Synchronous readings: three display refreshes, then done.
            if (state.phase == 1 && state.step == 999 && !host.Loop().IsTimerRunning(ui::kTimerUpdate))
                return true;
        }
        // The Stop routine ran without the operator (it gives the controls
        // back and shows the wait cursor): the test failed.
        if (host.Cursor().Shown() ||
            (eventDriven && host.View().IsEnabled(ctl::kStart) && !host.View().IsEnabled(ctl::kStop)))
            return failed = true;
        if (stopNow()) {
            linesAtStop = lines_.size();
            host.Press(ctl::kStop);
            return stopPressed = true;
        }
        return false;
    });
    // A running stream is stopped by the next tick of timer 1; its answer
    // ends the run (waited for a while, then the run ends anyway). After a
    // failure during the stream the Stop routine has asked for the same.
    std::string failure = lines_.empty() ? "the test failed" : lines_.back();
    if (failed) linesAtStop = lines_.size();
    if ((stopPressed || failed) && state.phase == 1)
        host.RunUntil(streamEnded, kStopWaitMs);
    if (!identified && state.phase == 1) TakeIdentification(window, result);

    int code = 0;
    if (failed) {
        error = failure;
        code = 1;
    } else if (stopPressed && state.phase == 1) {
        bool stoppedCleanly = false;
        for (std::size_t i = linesAtStop; i < lines_.size(); ++i)
            if (lines_[i] == Msg(48)) stoppedCleanly = true;
        if (!stoppedCleanly) {
            error = Msg(46);
            code = 1;
        }
    }
    if (options.report && !options.report->empty()) {
        // The same PDF the window's "Print PDF" writes, of the same lines.
        const report::PdfReportResult written = report::WritePdfReport(window.GetMessageStore(), *options.report);
        if (!written.ok() && code == 0) {
            error = "unable to write the report: " + written.error;
            code = 1;
        }
    }
    result["samples"] = samples_;
    if (options.json) result["messages"] = lines_;
    host.Close();
    return code;
}

}  // namespace trelvin::cli
