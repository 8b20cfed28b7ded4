/*
 * Hosts FirmwareDownloadDialog inside a template dialog and gives it its own timer service and
 * notify target. Both the timers and the target route ticks and posted results to logic_ only
 * while it exists. The services copy swaps the caller's timers for timers_, so the logic's timers
 * belong to this dialog. The destructor closes the target and stops the timer before it destroys
 * the logic, so nothing reaches the logic while it is being torn down.
 */
#include "ui/qt/QtFirmwareDownloadDialog.h"

#include "ui/ControlIds.h"
#include "ui/FirmwarePreparation.h"
#include "ui/qt/QtNotifyTarget.h"
#include "ui/qt/QtUiWait.h"

namespace trelvin::ui::qt {

QtFirmwareDownloadDialog::QtFirmwareDownloadDialog(QWidget* parent, UiEventGate& gate, const UiServices& services,
                                                   SensorConnection& connection, int protocolIndex,
                                                   FirmwareDownloadDialog::Preparer prepare)
    : QtTemplateDialog(FirmwareDialogTemplate(), parent),
      timers_(gate, [this](int id) {
          // The null check covers ticks that come before logic_ is assigned in the body or after
          // it is reset.
          if (logic_) logic_->OnTimer(id);
      }, this),
      services_{timers_,          services.wait,     services.waitCursor, services.files,
                services.shell,   services.messages, services.settings,   services.modifiers} {
    // The target must exist before the logic, which receives it in its constructor.
    results_ = QtNotifyTarget::Create(this, gate, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (logic_) logic_->OnMessage(message, wParam, lParam);
    });
    logic_ = std::make_unique<FirmwareDownloadDialog>(*this, services_, connection, protocolIndex, results_,
                                                      std::move(prepare));
    SetCommandHandler([this](int id) {
        if (logic_) logic_->OnCommand(id);
    });
    // Open runs last, once the notify target and the command handler are in place.
    logic_->Open();
}

QtFirmwareDownloadDialog::~QtFirmwareDownloadDialog() {
    // No result or tick reaches the logic any more; a transfer still running
    // goes on, and its result is dropped with the closed target.
    results_->Close();
    timers_.StopTimer(kTimerProgress);
    logic_.reset();  // writes "LastFile"
}

void QtFirmwareDownloadDialog::Run(QWidget* parent, UiEventGate& gate, const UiServices& services,
                                   SensorConnection& connection, int protocolIndex,
                                   FirmwareDownloadDialog::Preparer prepare) {
    QtFirmwareDownloadDialog dialog(parent, gate, services, connection, protocolIndex, std::move(prepare));
    dialog.exec();
}

FirmwareDownloadDialog::Preparer QtFirmwareDownloadDialog::ToolRunner(QtUiWait& wait, const Settings& settings,
                                                                      const std::string& programFolder) {
    // The tool settings are read once, here; the shared_ptr keeps one preparation alive across
    // every copy of the returned callable.
    auto preparation = std::make_shared<FirmwarePreparation>(FirmwareToolSettings::Read(settings), programFolder);
    return [&wait, preparation](const std::string& path) {
        FirmwarePreparationResult result;
        // The tool runs off the UI thread while wait keeps the windows painted; result is filled
        // by reference and returned once RunAside comes back.
        wait.RunAside([&] { result = preparation->Prepare(path); });
        return result;
    };
}

}  // namespace trelvin::ui::qt
