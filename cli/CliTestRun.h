#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "can/CanAdapter.h"
#include "cli/CliOptions.h"
#include "cli/CliProfile.h"
#include "cli/JsonOutput.h"
#include "common/MessageService.h"
#include "common/Settings.h"

namespace trelvin::ui {
class MainTestWindow;
}

namespace trelvin::cli {

// `trelvin-cli test`: the main test window's test run without a window. The
// window logic runs on the console host with the test engine attached; the
// run waits for the start-up check, presses Start, prints every line of the
// Messages list as the window shows it, prints each sample of the stream,
// and presses Stop after --samples samples or when `shouldStop` says so
// (Ctrl-C, --timeout), then waits for the stream to end.
class CliTestRun {
public:
    struct Setup {
        const CliOptions& options;
        const RunTarget& run;
        const Settings& profile;
        MessageService& messages;
        std::ostream& out;
        std::function<bool()> shouldStop;
    };

    CliTestRun(const Setup& setup, CanAdapter& adapter);

    // Runs the test; answers 0 when it ran to its end (or was stopped on
    // request), 1 when it failed, with `error` set to the window's last
    // message or what went wrong. `result` receives the identification
    // values, the sample count and (with --json) the Messages lines.
    int Run(Json& result, std::string& error);

    // How long the end of a stream (the stop's answer) is waited for.
    static constexpr uint32_t kStopWaitMs = 5000;
    // How long the start-up check (resolution and transmission type) may take.
    static constexpr uint32_t kStartupCheckWaitMs = 15000;

private:
    void OnLine(const std::string& line);
    void OnSample(ui::MainTestWindow& window);
    void TakeIdentification(ui::MainTestWindow& window, Json& result) const;

    Setup setup_;
    CanAdapter& adapter_;
    std::vector<std::string> lines_;
    uint64_t samples_ = 0;
    bool headerPrinted_ = false;
};

}  // namespace trelvin::cli
