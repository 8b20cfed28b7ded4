/*
 * Drives one run of the application. InitInstance takes the layout from the command line and the
 * adapter kind from the settings, creates and opens the adapter through the hooks, and runs the
 * window. ExitInstance then closes the adapter and turns startupFailed_ into the exit code. The
 * constructor fills an empty createAdapter or driverUpdated hook with a default, so InitInstance
 * calls those two without checking them.
 */
#include "app/SensorTestApp.h"

#include <cstdlib>
#include <utility>

#include "can/SystecAdapter.h"
#include "common/MessageService.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"

namespace trelvin {

namespace {

// Only a SystecAdapter can report a driver update; any other adapter answers false.
bool SystecDriverUpdated(CanAdapter& adapter) {
    auto* systec = dynamic_cast<SystecAdapter*>(&adapter);
    return systec != nullptr && systec->DriverUpdated();
}

}  // namespace

SensorTestApp::SensorTestApp(Settings& settings, MessageService& messages, Hooks hooks)
    : settings_(settings), messages_(messages), hooks_(std::move(hooks)) {
    if (!hooks_.createAdapter) hooks_.createAdapter = [](int kind, const AdapterOptions& options) {
        return CreateAdapter(kind, options);
    };
    if (!hooks_.driverUpdated) hooks_.driverUpdated = SystecDriverUpdated;
}

SensorTestApp::~SensorTestApp() {
    // An adapter still held here (ExitInstance not reached) is closed all the same.
    if (adapter_) adapter_->Close();
}

// This is a plain substring search, so an argument such as "/Debug" also selects the display-only
// layout.
int SensorTestApp::ChooseLayout(const std::string& commandLine) {
    if (!commandLine.empty() &&
        (commandLine.find("/D") != std::string::npos || commandLine.find("/d") != std::string::npos))
        return kLayoutDisplayOnly;
    return kLayoutStandard;
}

std::string SensorTestApp::CommandLineOf(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += argument;
    }
    return line;
}

std::string SensorTestApp::CommandLineOf(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program name; null entries are passed over.
    for (int i = 1; i < argc && argv != nullptr; ++i)
        if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
    return CommandLineOf(arguments);
}

bool SensorTestApp::RestartedFromEnvironment() { return std::getenv(kRestartedEnvVar) != nullptr; }

bool SensorTestApp::InitInstance(const std::string& commandLine, bool frameworkReady) {
    // Both flags are reset so that a repeated call does not carry over an earlier result.
    startupFailed_ = false;
    restartRequested_ = false;
    if (!frameworkReady) {
        startupFailed_ = true;
        return false;
    }

    layout_ = ChooseLayout(commandLine);
    adapterKind_ = setting::kInterface.Read(settings_);

    AdapterOptions options;
    options.socketCanInterface = setting::kSocketCanInterface.Read(settings_);
    std::unique_ptr<CanAdapter> adapter = hooks_.createAdapter(adapterKind_, options);
    if (adapter) {
        adapter->SetMessageService(&messages_);
        if (adapter->Open() != 1) {
            // The adapter has told the operator why; a failed object is not handed on.
            const bool updated = hooks_.driverUpdated(*adapter);
            adapter->Close();
            adapter.reset();
            // The restarted copy never asks again, so a driver that keeps failing cannot cause a
            // restart loop.
            if (updated && !hooks_.restartedBefore) {
                // The box has promised a restart: the new driver is loaded by
                // the next start, so the window is not shown now.
                restartRequested_ = true;
                // startupFailed_ stays false and adapter_ stays empty, so ExitInstance answers
                // kExitNormal.
                return true;
            }
        }
    }
    adapter_ = std::move(adapter);

    if (!hooks_.runWindow || !hooks_.runWindow(adapter_.get(), layout_)) {
        startupFailed_ = true;
        return false;
    }
    return true;
}

int SensorTestApp::ExitInstance() {
    if (adapter_) {
        // GetKind is asked before Close and reset, while the object still exists.
        adapterKind_ = adapter_->GetKind();
        adapter_->Close();
        adapter_.reset();
    }
    return startupFailed_ ? kExitStartupFailed : kExitNormal;
}

int SensorTestApp::Run(const std::string& commandLine, bool frameworkReady) {
    // The result is not needed here, because ExitInstance reads startupFailed_.
    InitInstance(commandLine, frameworkReady);
    return ExitInstance();
}

}  // namespace trelvin
