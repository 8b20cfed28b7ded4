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
    // lp's exit status when it ran and failed; ENOENT for a missing file or
    // a missing lp, EACCES for an unreadable file or an lp that could not be
    // started, ETIMEDOUT when lp did not answer in time; -1 when it crashed.
    int LastPrintError() const override { return lastPrintError_; }

private:
    Options options_;
    UiEventGate* gate_;
    int lastPrintError_ = 0;
};

}  // namespace trelvin::ui::qt
