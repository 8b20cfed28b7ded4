#pragma once

#include <memory>
#include <string>

#include "ui/FirmwareDownloadDialog.h"
#include "ui/UiServices.h"
#include "ui/qt/QtTemplateDialog.h"
#include "ui/qt/QtTimerService.h"

namespace trelvin {
class Settings;
class SensorConnection;
}  // namespace trelvin

namespace trelvin::ui::qt {

class QtNotifyTarget;
class QtUiWait;
class UiEventGate;

// The "Download Firmware" dialog (dialog 108) over FirmwareDownloadDialog:
// its own timer 1 (the progress poll, 333 ms), its own notify target for
// the transfer's result, and the logic destroyed with the dialog, which
// writes "LastFile" however the dialog ended.
//
// Closing during a transfer leaves the transfer running on the connection's
// worker; its result is posted to this dialog's target, which has closed, so
// it reaches nobody.
class QtFirmwareDownloadDialog final : public QtTemplateDialog {
    Q_OBJECT
public:
    // `services` are the caller's; the dialog's own timers replace theirs.
    QtFirmwareDownloadDialog(QWidget* parent, UiEventGate& gate, const UiServices& services,
                             SensorConnection& connection, int protocolIndex,
                             FirmwareDownloadDialog::Preparer prepare);
    ~QtFirmwareDownloadDialog() override;

    // Runs the dialog modally and destroys it.
    static void Run(QWidget* parent, UiEventGate& gate, const UiServices& services, SensorConnection& connection,
                    int protocolIndex, FirmwareDownloadDialog::Preparer prepare);

    // The program's preparer: the checksum tool of the profile's settings
    // (read now), looked up in `programFolder` and then on PATH, run on a
    // thread of its own while the UI thread waits with `wait` (windows
    // painted, no input taken; the logic shows the wait cursor).
    static FirmwareDownloadDialog::Preparer ToolRunner(QtUiWait& wait, const Settings& settings,
                                                       const std::string& programFolder);

    FirmwareDownloadDialog& Logic() { return *logic_; }
    QtTimerService& Timers() { return timers_; }

private:
    QtTimerService timers_;
    UiServices services_;
    std::shared_ptr<QtNotifyTarget> results_;
    std::unique_ptr<FirmwareDownloadDialog> logic_;
};

}  // namespace trelvin::ui::qt
