// Trelvin: the desktop program. Starts the application object, which opens
// the CAN adapter of the settings and runs the main test window.
#include <QApplication>

#include <cstdio>
#include <ctime>
#include <string>

#include "app/SettingsProfile.h"
#include "can/AdapterFactory.h"
#include "common/MessageCatalogue.h"
#include "ui/DialogTemplates.h"
#include "ui/qt/QtMainTestWindow.h"

namespace {

// The command line as one text, the way the program has always seen it.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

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

}  // namespace

int main(int argc, char** argv) {
    const std::string commandLine = CommandLine(argc, argv);
    QApplication app(argc, argv);
    trelvin::SettingsProfile settings;
    const bool displayOnly = commandLine.find("/D") != std::string::npos || commandLine.find("/d") != std::string::npos;
    const int layout = displayOnly ? trelvin::ui::kDisplayOnlyLayout : trelvin::ui::kStandardLayout;
    auto adapter = trelvin::CreateAdapter(settings.ReadInt("CANSetup", "Interface", 1));
    if (adapter && adapter->Open() != 1) {
        adapter.reset();
    }
    {
        trelvin::ui::qt::QtMainTestWindow window(layout);
        ReportFirstPaint(window);
        window.SetCaption(trelvin::FormatText(trelvin::Msg(1), 2, 35));
        window.LoadArtwork();
        window.exec();
    }
    if (adapter) {
        adapter->Close();
    }
    return 0;
}
