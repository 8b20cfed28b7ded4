/*
 * Checks typed text against the factory password and drives the password box. Open shows the
 * prompt, OnOk keeps the typed text and OnCancel clears it, so Result tells OK from Cancel.
 */
#include "ui/PasswordDialog.h"

#include <cctype>

#include "ui/ControlIds.h"

namespace trelvin::ui {

bool IsFactoryPassword(const std::string& typed) {
    const std::string expected = kFactoryPassword;
    // The lengths must match first. The loop then compares the upper-cased characters; the cast to
    // unsigned char keeps toupper defined for bytes above 127.
    if (typed.size() != expected.size()) return false;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(typed[i])) != std::toupper(static_cast<unsigned char>(expected[i])))
            return false;
    }
    return true;
}

void PasswordDialog::Open() {
    view_.SetCaption(kPasswordCaption);
    view_.SetText(ctl::password::kPrompt, prompt_);
    view_.SetFocus(ctl::password::kEdit, true);
}

void PasswordDialog::OnOk() { result_ = view_.GetText(ctl::password::kEdit); }

void PasswordDialog::OnCancel() { result_.reset(); }

}  // namespace trelvin::ui
