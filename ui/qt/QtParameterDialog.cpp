/*
 * Builds the "Modify Parameters" dialog on its template and connects it to the ParameterDialog
 * logic. The constructor creates the notify target before the logic, because the logic is given
 * it. It then fills the logic's hooks, routes control commands to the logic, and opens the logic
 * last. The destructor closes the target before destroying the logic, and Run wraps the whole
 * lifetime in one modal exec.
 */
#include "ui/qt/QtParameterDialog.h"

#include "ui/qt/QtFirmwareDownloadDialog.h"
#include "ui/qt/QtNotifyTarget.h"
#include "ui/qt/QtPasswordDialog.h"

namespace trelvin::ui::qt {

QtParameterDialog::QtParameterDialog(QWidget* parent, UiEventGate& gate, const UiServices& services,
                                     int protocolIndex, SensorConnection* connection, CanAdapter* adapter,
                                     int* transmissionTypeOut, PreparerMaker makePreparer)
    : QtTemplateDialog(ParameterDialogTemplate(), parent), gate_(gate), services_(services) {
    results_ = QtNotifyTarget::Create(this, gate, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        // logic_ is null until the next statement and again after the destructor resets it.
        if (logic_) logic_->OnMessage(message, wParam, lParam);
    });
    logic_ = std::make_unique<ParameterDialog>(*this, services_, protocolIndex, connection, adapter,
                                               transmissionTypeOut, results_);
    ParameterDialog::Hooks& hooks = logic_->GetHooks();
    hooks.askPassword = [this](const std::string& prompt) { return QtPasswordDialog::Ask(this, prompt); };
    // The maker moves into the hook and is called each time the firmware dialog opens. A null
    // maker passes a null preparer.
    hooks.runFirmwareDialog = [this, makePreparer = std::move(makePreparer)](ParameterDialog& logic) {
        if (SensorConnection* c = logic.GetConnection()) {
            QtFirmwareDownloadDialog::Run(this, gate_, services_, *c, logic.GetProtocolIndex(),
                                          makePreparer ? makePreparer() : nullptr);
        }
    };
    SetCommandHandler([this](int id) {
        if (logic_) logic_->OnCommand(id);
    });
    // Without a default button, Enter in a field ends the dialog.
    SetEnterHandler([this] { accept(); });
    // Opening last ensures the hooks and command handler are in place before the logic acts.
    logic_->Open();
}

QtParameterDialog::~QtParameterDialog() {
    // Nothing more reaches the logic; its destruction hands the connection's
    // results back to the target it had before.
    results_->Close();
    logic_.reset();
}

bool QtParameterDialog::Run(QWidget* parent, UiEventGate& gate, const UiServices& services, int protocolIndex,
                            SensorConnection* connection, CanAdapter* adapter, int* transmissionTypeOut,
                            PreparerMaker makePreparer) {
    QtParameterDialog dialog(parent, gate, services, protocolIndex, connection, adapter, transmissionTypeOut,
                             std::move(makePreparer));
    dialog.exec();
    // Read after exec returns, while the dialog still exists; it is destroyed at the end of this
    // scope.
    return dialog.Logic().ParametersWritten();
}

}  // namespace trelvin::ui::qt
