#pragma once

#include <string>

namespace trelvin::ui {
class MainTestWindow;
}

namespace trelvin::cli {

// Where `trelvin-cli test` meets parts that are built on their own: the test
// engine, attached to the window as the desktop program attaches it, and the
// PDF report of a finished test (--report FILE.pdf).

// Attaches the test engine to `window` before it opens; false when this
// build has none (Start then does nothing).
bool AttachTestEngine(ui::MainTestWindow& window);

// Writes the PDF report of the test `window` has run to `path`; false with
// `error` set when it could not (or this build writes none).
bool WriteTestReport(ui::MainTestWindow& window, const std::string& path, std::string& error);

}  // namespace trelvin::cli
