#pragma once

#include <optional>
#include <string>

#include "ui/WindowView.h"

namespace trelvin::ui {

inline constexpr const char* kPasswordCaption = "Password Entry";
inline constexpr const char* kPasswordPrompt = "Please Enter Password";
// The factory password; typed text is compared without regard to case.
inline constexpr const char* kFactoryPassword = "ZEB_TRIMLAB";
inline constexpr const char* kInvalidPasswordText = "Invalid Password";

// True when `typed` is the factory password in any mix of upper and lower
// case.
bool IsFactoryPassword(const std::string& typed);

// The password entry box, without the window system: the Qt dialog calls
// Open once its widgets exist and OnOk / OnCancel for its two buttons, then
// ends its modal loop; the caller reads Result().
class PasswordDialog {
public:
    PasswordDialog(WindowView& view, std::string prompt) : view_(view), prompt_(std::move(prompt)) {}

    // Shows the prompt and puts the focus in the password field with all of
    // its text selected.
    void Open();
    // Copies the typed text.
    void OnOk();
    void OnCancel();
    // The typed text after OK; nothing after Cancel (or before either).
    const std::optional<std::string>& Result() const { return result_; }

private:
    WindowView& view_;
    std::string prompt_;
    std::optional<std::string> result_;
};

}  // namespace trelvin::ui
