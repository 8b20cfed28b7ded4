#pragma once

#include <functional>
#include <memory>

#include "ui/FirmwareDownloadDialog.h"
#include "ui/ParameterDialog.h"
#include "ui/UiServices.h"
#include "ui/qt/QtTemplateDialog.h"

namespace trelvin {
class CanAdapter;
class SensorConnection;
}  // namespace trelvin

namespace trelvin::ui::qt {

class QtNotifyTarget;
class UiEventGate;

// The "Modify Parameters" dialog (dialog 105) over ParameterDialog. The
// logic takes the connection's results over for the dialog's own notify
// target and hands the previous target back when the dialog is destroyed.
// The password box is QtPasswordDialog; "Download Firmware..." runs
// QtFirmwareDownloadDialog with the preparer the dialog was given.
//
// No button is a default button: Enter on a button presses it, Enter in a
// field closes the dialog, as do Escape and the title bar's close.
class QtParameterDialog final : public QtTemplateDialog {
    Q_OBJECT
public:
    // Makes the firmware dialog's preparer when that dialog opens.
    using PreparerMaker = std::function<FirmwareDownloadDialog::Preparer()>;

    QtParameterDialog(QWidget* parent, UiEventGate& gate, const UiServices& services, int protocolIndex,
                      SensorConnection* connection, CanAdapter* adapter, int* transmissionTypeOut,
                      PreparerMaker makePreparer);
    ~QtParameterDialog() override;

    // Runs the dialog modally and destroys it; answers the parameters-written
    // flag.
    static bool Run(QWidget* parent, UiEventGate& gate, const UiServices& services, int protocolIndex,
                    SensorConnection* connection, CanAdapter* adapter, int* transmissionTypeOut,
                    PreparerMaker makePreparer);

    ParameterDialog& Logic() { return *logic_; }

private:
    UiEventGate& gate_;
    UiServices services_;
    std::shared_ptr<QtNotifyTarget> results_;
    std::unique_ptr<ParameterDialog> logic_;
};

}  // namespace trelvin::ui::qt
