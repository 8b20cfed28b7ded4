/*
 * Stands in for the desktop on the command line: both file dialogs answer nullopt as if the
 * operator had cancelled, and opening or printing a document returns kUnavailableText as the
 * reason.
 */
#include "ui/console/ConsoleDesktop.h"

namespace trelvin::ui::console {

std::optional<std::string> ConsoleDesktop::OpenFile(const std::string&, const std::string&,
                                                    const std::string&) {
    return std::nullopt;
}

std::optional<std::string> ConsoleDesktop::SaveFile(const std::string&, const std::string&,
                                                    const std::string&) {
    return std::nullopt;
}

std::string ConsoleDesktop::OpenDocument(const std::string&) { return kUnavailableText; }

std::string ConsoleDesktop::PrintFile(const std::string&) { return kUnavailableText; }

}  // namespace trelvin::ui::console
