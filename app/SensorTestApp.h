#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "can/AdapterFactory.h"
#include "can/CanAdapter.h"

namespace trelvin {

class MessageService;
class Settings;

// Layouts of the main test window: the standard one and the display-only one.
inline constexpr int kLayoutStandard = 102;
inline constexpr int kLayoutDisplayOnly = 107;

// Process exit codes of Trelvin.
inline constexpr int kExitNormal = 0;          // the window was closed
inline constexpr int kExitStartupFailed = 1;   // start-up itself failed

// Set in the environment of the copy of the program that a restart after the
// Systec driver update starts, so that it restarts at most once.
inline constexpr const char* kRestartedEnvVar = "TRELVIN_RESTARTED";

// The application object of Trelvin, without the window system: it reads the
// command line and the adapter kind, creates and opens the one CAN adapter of
// the process, runs the main test window through a callback and closes the
// adapter on the way out. The Qt main() builds one, calls Run, carries out a
// restart when RestartRequested() says so, and exits with Run's answer.
//
// Start-up (InitInstance):
// 1. The framework's own initialisation result is handed in; false ends
//    start-up at once (exit code kExitStartupFailed).
// 2. Layout: ChooseLayout on the command line (the arguments after the
//    program name, joined with blanks).
// 3. Adapter kind: "CANSetup"/"Interface", default 1.
// 4. Adapter of that kind: 0 Systec, 1 PEAK, 2 NI-CAN, 3 SocketCAN (its
//    interface from "CANSetup"/"SocketCanInterface", default "can0"); any
//    other kind gives none. The adapter's message boxes go through the
//    message service handed in.
// 5. Open. A failed Open leaves the process without an adapter (the adapter
//    has already said why). When Open failed because it has just replaced an
//    outdated Systec driver (the box promised a restart), the window is not
//    run: the application asks for a restart instead, unless this process is
//    itself the restarted copy, in which case it goes on without an adapter.
// 6. Run the main test window with the adapter (or none) and the layout.
// Shut-down (ExitInstance): the adapter's GetKind becomes the adapter kind,
// then Close and delete it.
class SensorTestApp {
public:
    // Runs the main test window modally: constructs it with the adapter
    // (nullptr: none) and the layout, runs it until it closes and destroys it
    // (its destructor writes its settings). Answers false only when the window
    // could not be run at all.
    using WindowRunner = std::function<bool(CanAdapter* adapter, int layout)>;
    using AdapterMaker = std::function<std::unique_ptr<CanAdapter>(int kind, const AdapterOptions& options)>;
    // True when the adapter's failed Open replaced an outdated driver that
    // the next start of the program loads.
    using DriverUpdateCheck = std::function<bool(CanAdapter& adapter)>;

    struct Hooks {
        WindowRunner runWindow;
        // Default: CreateAdapter (can/AdapterFactory.h).
        AdapterMaker createAdapter;
        // Default: a SystecAdapter's DriverUpdated().
        DriverUpdateCheck driverUpdated;
        // True when this process was started by a restart; main() sets it
        // from RestartedFromEnvironment().
        bool restartedBefore = false;
    };

    SensorTestApp(Settings& settings, MessageService& messages, Hooks hooks);
    ~SensorTestApp();
    SensorTestApp(const SensorTestApp&) = delete;
    SensorTestApp& operator=(const SensorTestApp&) = delete;

    // 102, or 107 when the command line is not empty and holds "/D" or "/d"
    // anywhere (inside a longer argument too). Nothing else on the command
    // line is interpreted.
    static int ChooseLayout(const std::string& commandLine);
    // The arguments after the program name, joined with single blanks.
    static std::string CommandLineOf(int argc, const char* const* argv);
    static std::string CommandLineOf(const std::vector<std::string>& arguments);
    // True when kRestartedEnvVar is set in the environment.
    static bool RestartedFromEnvironment();

    // Start-up as above; false when the framework failed or the window could
    // not be run.
    bool InitInstance(const std::string& commandLine, bool frameworkReady = true);
    // Shut-down as above; answers the process exit code: kExitNormal after a
    // normal run, kExitStartupFailed when start-up failed.
    int ExitInstance();
    // InitInstance, then ExitInstance; answers the exit code.
    int Run(const std::string& commandLine, bool frameworkReady = true);

    // True when the program must start again (after the Systec driver
    // update); main() then starts itself with kRestartedEnvVar set.
    bool RestartRequested() const { return restartRequested_; }
    int GetLayout() const { return layout_; }
    // The kind read at start-up; after ExitInstance, the adapter's own answer.
    int GetAdapterKind() const { return adapterKind_; }
    // The adapter of the process, or nullptr (none, or Open failed).
    CanAdapter* GetAdapter() const { return adapter_.get(); }

private:
    Settings& settings_;
    MessageService& messages_;
    Hooks hooks_;
    std::unique_ptr<CanAdapter> adapter_;
    int adapterKind_ = 1;
    int layout_ = kLayoutStandard;
    bool startupFailed_ = false;
    bool restartRequested_ = false;
};

}  // namespace trelvin
