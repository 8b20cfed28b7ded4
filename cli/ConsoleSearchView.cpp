/*
 * Implements the console search view: status texts become lines on the error stream, progress
 * rewrites one open line in place, and list entries live in a vector whose positions are the
 * indices AddListEntry returns.
 */
#include "cli/ConsoleSearchView.h"

#include <ostream>

namespace trelvin::cli {

void ConsoleSearchView::SetText(int id, const std::string& text) {
    // Only the status control is echoed, and an empty text never replaces the last status.
    if (id != ui::ctl::search::kStatus || text.empty()) return;
    status_ = text;
    // Closes any open progress line first, so the status starts on a line of its own.
    EndLine();
    err_ << "trelvin-cli: " << text << std::endl;
}

int ConsoleSearchView::AddListEntry(int, const std::string& text, int itemData) {
    entries_.push_back({text, itemData});
    return static_cast<int>(entries_.size()) - 1;
}

int ConsoleSearchView::ListItemData(int, int index) const {
    // An out-of-range index answers item datum 0.
    if (index < 0 || index >= static_cast<int>(entries_.size())) return 0;
    return entries_[static_cast<std::size_t>(index)].data;
}

void ConsoleSearchView::SetProgressPosition(int, int position) {
    // Without a terminal, or before the first status text, no counter is drawn.
    if (!live_ || status_.empty()) return;
    // The carriage return rewrites the same line, e.g. "  3/127" after SetProgressRange set 127.
    err_ << "\r  " << position << "/" << maximum_ << std::flush;
    lineOpen_ = true;
}

bool ConsoleSearchView::SelectData(int data) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].data == data) {
            selection_ = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void ConsoleSearchView::EndLine() {
    if (!lineOpen_) return;
    err_ << "\n";
    lineOpen_ = false;
}

}  // namespace trelvin::cli
