#pragma once

#include <QString>

#include <optional>
#include <string>

#include "ui/UiServices.h"

namespace trelvin::ui::qt {

// The file-open and file-save dialogs, over the active window.
class QtFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                        const std::string& initialPath) override;
    std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                        const std::string& proposedName) override;

    // Turns a filter of the Windows form "Text (*.txt)|*.txt|All (*.*)|*.*||"
    // into Qt's "Text (*.txt);;All (*)": one entry per description and
    // pattern pair; the description's own parenthesised patterns give way
    // to the pair's patterns; ";"-separated patterns become blank-separated;
    // "*.*" (every file on Windows) becomes "*". A description without a
    // pattern keeps "*". Empty input gives an empty filter (every file).
    static QString ConvertFilter(const std::string& windowsFilter);
};

}  // namespace trelvin::ui::qt
