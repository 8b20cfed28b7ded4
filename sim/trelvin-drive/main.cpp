// trelvin-drive: the simulated operator. Finds the Trelvin window on an X
// display (Xvfb in tests and the headless demo) and runs a list of steps on
// it, in order:
//
//   trelvin-drive [--display :N] [--title TEXT] [--pid N] [--timeout SEC] STEP...
//
//   wait               wait for the window (always done before the first step)
//   click ID           click control ID (a number of the main test window)
//   sleep MS           wait MS milliseconds
//   screenshot FILE    write the window's contents as a PNG file
//   pixel X Y          print the colour at (X, Y) as RRGGBB
//   rect ID            print control ID's rectangle: left top right bottom
//   close              ask the window to close, as its close box does
//   gone               wait until the window has closed
//
// Exit code 0 when every step succeeded, 1 when one failed (with a message
// on standard error), 2 for a bad command line.
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sim/trelvin-drive/XWindowDriver.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: trelvin-drive [--display :N] [--title TEXT] [--pid N] [--timeout SEC] STEP...\n"
                 "steps: wait | click ID | sleep MS | screenshot FILE | pixel X Y | rect ID | close | gone\n");
    return 2;
}

bool ToInt(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end != nullptr && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string display, title = "Trelvin";
    long pid = 0, timeoutSec = 20;
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--display") {
            if (!value(display)) return Usage();
        } else if (arg == "--title") {
            if (!value(title)) return Usage();
        } else if (arg == "--pid") {
            if (!value(v) || !ToInt(v, pid)) return Usage();
        } else if (arg == "--timeout") {
            if (!value(v) || !ToInt(v, timeoutSec)) return Usage();
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else {
            steps.push_back(arg);
        }
    }
    if (steps.empty()) {
        return Usage();
    }
    // Only for writing PNG files; nothing is shown.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);

    trelvin::drive::XWindowDriver driver(display);
    if (!driver.Connected()) {
        std::fprintf(stderr, "trelvin-drive: %s\n", driver.Error().c_str());
        return 1;
    }
    const auto timeout = std::chrono::seconds(timeoutSec);
    if (!driver.WaitForWindow(title, pid, timeout)) {
        std::fprintf(stderr, "trelvin-drive: %s\n", driver.Error().c_str());
        return 1;
    }
    auto fail = [&](const std::string& step) {
        std::fprintf(stderr, "trelvin-drive: %s failed: %s\n", step.c_str(), driver.Error().c_str());
        return 1;
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        auto next = [&](long& out) { return i + 1 < steps.size() && ToInt(steps[++i], out); };
        long a = 0, b = 0;
        if (step == "wait") {
            continue;
        } else if (step == "click") {
            if (!next(a)) return Usage();
            if (!driver.ClickControl(static_cast<int>(a))) return fail(step);
        } else if (step == "sleep") {
            if (!next(a)) return Usage();
            std::this_thread::sleep_for(std::chrono::milliseconds(a));
        } else if (step == "screenshot") {
            if (i + 1 >= steps.size()) return Usage();
            if (!driver.SaveScreenshot(steps[++i])) return fail(step);
        } else if (step == "pixel") {
            if (!next(a) || !next(b)) return Usage();
            const long p = driver.PixelAt(static_cast<int>(a), static_cast<int>(b));
            if (p < 0) return fail(step);
            std::printf("%06lX\n", p);
        } else if (step == "rect") {
            if (!next(a)) return Usage();
            if (!driver.IdentifyLayout()) return fail(step);
            const trelvin::ui::Rect r = driver.ControlRect(static_cast<int>(a));
            std::printf("%d %d %d %d\n", r.left, r.top, r.right, r.bottom);
        } else if (step == "close") {
            if (!driver.RequestClose()) return fail(step);
        } else if (step == "gone") {
            if (!driver.WaitUntilGone(timeout)) return fail(step);
        } else {
            return Usage();
        }
        std::fflush(stdout);
    }
    return 0;
}
