#pragma once

#include <optional>
#include <string>

#include "ui/UiServices.h"

namespace trelvin::ui::console {

// The desktop features a console run does not have: every file dialog is
// cancelled, and the shell opens and prints nothing, saying why.
class ConsoleDesktop final : public FileDialogs, public Shell {
public:
    static constexpr const char* kUnavailableText = "not available on the command line";

    std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                        const std::string& initialPath) override;
    std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                        const std::string& proposedName) override;
    std::string OpenDocument(const std::string& path) override;
    std::string PrintFile(const std::string& path) override;
};

}  // namespace trelvin::ui::console
