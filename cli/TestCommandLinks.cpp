/*
 * This build's links for the test command: no test engine is attached, and writing a report fails
 * with an error text.
 */
#include "cli/TestCommandLinks.h"

#include "ui/MainTestWindow.h"

namespace trelvin::cli {

bool AttachTestEngine(ui::MainTestWindow& /*window*/) { return false; }

bool WriteTestReport(ui::MainTestWindow& /*window*/, const std::string& /*path*/, std::string& error) {
    error = "this build writes no PDF report";
    return false;
}

}  // namespace trelvin::cli
