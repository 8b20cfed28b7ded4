#pragma once

#include <string>

#include "ui/UiServices.h"

namespace trelvin::ui::qt {

class UiEventGate;

// The desktop shell. OpenDocument hands the file to the desktop's default
// viewer through xdg-open; PrintFile sends it to the default printer with
// `lp`. Each answers "" on success, else a sentence for the operator saying
// what went wrong (file missing, program missing, the program's complaint).
// The programs are started directly, never through a shell, with the path
// as one argument. While one runs, the UI thread keeps painting (a fixed
// wait through the event gate); a viewer that is still running when the
// open bound has passed is left running and counts as success.
class QtShell final : public Shell {
public:
    struct Options {
        std::string openCommand = "xdg-open";
        std::string printCommand = "lp";
        int openWaitMs = 3000;   // xdg-open answers once the viewer is started
        int printWaitMs = 20000;  // lp answers once the job is queued
    };

    explicit QtShell(UiEventGate* gate = nullptr);
    QtShell(Options options, UiEventGate* gate = nullptr);

    std::string OpenDocument(const std::string& path) override;
    std::string PrintFile(const std::string& path) override;

private:
    Options options_;
    UiEventGate* gate_;
};

}  // namespace trelvin::ui::qt
