#include "ui/qt/QtPasswordDialog.h"

#include "ui/ControlIds.h"

namespace trelvin::ui::qt {

namespace pw = ctl::password;

QtPasswordDialog::QtPasswordDialog(QWidget* parent, const std::string& prompt)
    : QtTemplateDialog(PasswordDialogTemplate(), parent), logic_(*this, prompt) {
    SetCommandHandler([this](int id) {
        if (id == pw::kOk) {
            logic_.OnOk();
            accept();
        } else if (id == pw::kCancel) {
            reject();
        }
    });
    // Enter in the password field is OK.
    SetEnterHandler([this] {
        logic_.OnOk();
        accept();
    });
    logic_.Open();
}

std::optional<std::string> QtPasswordDialog::Ask(QWidget* parent, const std::string& prompt) {
    QtPasswordDialog dialog(parent, prompt);
    // Cancel, Escape and the title bar's close all leave no text.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Logic().Result();
}

}  // namespace trelvin::ui::qt
