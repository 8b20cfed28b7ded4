// Trelvin: the desktop program. The application object opens the CAN
// adapter of the settings and runs the main test window; the process exits
// with 0 after a normal close and 1 when start-up itself failed.
#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/SensorTestApp.h"
#include "app/SettingsProfile.h"
#include "ui/qt/QtMessageService.h"
#include "ui/qt/MainWindowRunner.h"
#include "ui/qt/QtMainTestWindow.h"

namespace {

// With TRELVIN_FIRST_PAINT set, the window's first paint is reported on
// standard output with the monotonic clock's time in microseconds, for the
// start-up benchmark.
void ReportFirstPaint(trelvin::ui::qt::QtMainTestWindow& window) {
    if (qEnvironmentVariableIsEmpty("TRELVIN_FIRST_PAINT")) {
        return;
    }
    QObject::connect(&window, &trelvin::ui::qt::QtMainTestWindow::firstPainted, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
        std::fflush(stdout);
    });
}

// Starts this program again with the same arguments, marked as restarted
// (after the Systec driver update, which the next start loads).
int Restart(char** argv) {
    setenv(trelvin::kRestartedEnvVar, "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("Trelvin: restart failed");
    return trelvin::kExitStartupFailed;
}

}  // namespace

int main(int argc, char** argv) {
    // The command line before Qt takes its own options out of it.
    const std::string commandLine = trelvin::SensorTestApp::CommandLineOf(argc, argv);
    std::vector<char*> originalArgs(argv, argv + argc);
    originalArgs.push_back(nullptr);

    QApplication app(argc, argv);
    trelvin::SettingsProfile settings;
    trelvin::ui::qt::QtMessageService messages;
    trelvin::ui::qt::MainWindowRunner runner(settings, messages);
    runner.SetWindowCreated(ReportFirstPaint);

    trelvin::SensorTestApp::Hooks hooks;
    hooks.runWindow = [&runner](trelvin::CanAdapter* adapter, int layout) { return runner.Run(adapter, layout); };
    hooks.restartedBefore = trelvin::SensorTestApp::RestartedFromEnvironment();
    trelvin::SensorTestApp application(settings, messages, std::move(hooks));
    const int exitCode = application.Run(commandLine);
    if (application.RestartRequested()) {
        return Restart(originalArgs.data());
    }
    return exitCode;
}
