#pragma once

#include <optional>
#include <string>

#include "ui/PasswordDialog.h"
#include "ui/qt/QtTemplateDialog.h"

namespace trelvin::ui::qt {

// The "Password Entry" box (dialog 116) over PasswordDialog: a read-only
// prompt, a masked password field, OK (also Enter) and Cancel (also Escape
// and the title bar's close).
class QtPasswordDialog final : public QtTemplateDialog {
    Q_OBJECT
public:
    QtPasswordDialog(QWidget* parent, const std::string& prompt);

    // Runs the box modally; the typed text after OK, nothing after Cancel.
    static std::optional<std::string> Ask(QWidget* parent, const std::string& prompt);

    PasswordDialog& Logic() { return logic_; }

private:
    PasswordDialog logic_;
};

}  // namespace trelvin::ui::qt
