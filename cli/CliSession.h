#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "can/CanAdapter.h"
#include "cli/CliOptions.h"
#include "cli/CliProfile.h"
#include "cli/JsonOutput.h"
#include "common/Settings.h"
#include "sensor/SensorConnection.h"

namespace trelvin::cli {

class WaitingTarget;
class CliMessages;

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimedOut = 124;
constexpr int kExitInterrupted = 130;

// One run of trelvin-cli: opens the adapter, builds the connection of the
// protocol variant, runs the command through the connection's worker and
// prints the result as text or JSON. Failures go to `err` as
// "trelvin-cli: ..." lines; with --json the result object on `out` also
// carries them ("ok": false, "error").
class CliSession {
public:
    CliSession(const CliOptions& options, const Settings& profile, std::ostream& out,
               std::ostream& err, const std::atomic<int>& interrupts);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Runs the command; returns the exit code.
    int Run();

private:
    int Execute();
    bool OpenAdapter();
    int Identify();
    int Read();
    int Write();
    int Stream();
    int Flash();
    // The sensor search and protocol detection (cli/SearchCommands.cpp).
    int Search();
    int Detect();
    int Test();

    // Puts one request to the worker and waits for its result. `onTick` runs
    // about every 100 ms while waiting. Returns the result, or -1 when the
    // run was interrupted (Ctrl-C) and `interruptible` is set.
    int Request(const std::function<void(SensorConnection&)>& issue, bool interruptible = true,
                const std::function<void()>& onTick = {});
    // Reads one item; on failure reports `failure` (with the sensor's abort
    // code when it refused) and returns false.
    bool ReadItem(uint32_t item, const std::string& failure);
    // Fails with `failure`, adding why the sensor refused when the request's
    // log lines (from `logStart` on) hold an SDO abort.
    int FailRequest(const std::string& failure, std::size_t logStart);
    // True once a signal arrived or the deadline passed (timedOut_ says which).
    bool ShouldStop();
    // True when a write to `out` or `err` has failed; reports it once.
    bool OutputFailed();
    // What an interrupted command may have left the sensor in ("" when
    // nothing is worth saying).
    std::string SensorState() const;

    int Fail(const std::string& message, int code = kExitFailed);
    int Finish(int code);
    void Line(const std::string& text);

    CliOptions options_;
    const Settings& profile_;
    RunTarget run_;
    std::ostream& out_;
    std::ostream& err_;
    const std::atomic<int>& interrupts_;
    std::unique_ptr<CliMessages> messages_;
    std::shared_ptr<WaitingTarget> target_;
    std::unique_ptr<CanAdapter> adapter_;
    std::unique_ptr<SensorConnection> connection_;
    std::size_t requestLogStart_ = 0;
    Json result_ = Json::object();
    Json details_ = Json::object();  // what the error is about
    std::string error_;
    bool interrupted_ = false;
    bool timedOut_ = false;
    bool outputFailed_ = false;
    uint32_t limitSeconds_ = 0;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    // What was asked of the sensor, for SensorState.
    bool flashRequested_ = false;
    uint32_t flashSize_ = 0;
    bool writeRequested_ = false;
    uint32_t writeItem_ = 0;
    uint32_t writeValue_ = 0;
};

// The whole program: parses `args` (without the program name) and runs with
// the settings of `profile`.
int RunCli(const std::vector<std::string>& args, const Settings& profile, std::ostream& out,
           std::ostream& err, const std::atomic<int>& interrupts);

}  // namespace trelvin::cli
