/*
 * Keeps each control's state in a map entry that is created on the first write. A control never
 * written reads as a fresh one would: visible, enabled, unchecked, empty text, no entries,
 * selection -1, white back and black text. AddListEntry on kLineList also sends each line to the
 * sink and to printed_ while tab 0 is current.
 */
#include "ui/console/ConsoleWindowView.h"

#include "can/CommLog.h"
#include "ui/ControlIds.h"

namespace trelvin::ui::console {

const ConsoleWindowView::Control* ConsoleWindowView::Find(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

std::string ConsoleWindowView::GetText(int id) const {
    const Control* c = Find(id);
    return c ? c->text : std::string();
}

bool ConsoleWindowView::IsVisible(int id) const {
    const Control* c = Find(id);
    return c ? c->visible : true;
}

bool ConsoleWindowView::IsEnabled(int id) const {
    const Control* c = Find(id);
    return c ? c->enabled : true;
}

bool ConsoleWindowView::IsChecked(int id) const {
    const Control* c = Find(id);
    return c && c->checked;
}

void ConsoleWindowView::ClearList(int id) {
    Control& c = controls_[id];
    c.entries.clear();
    c.selection = -1;
}

// The tab control's selection holds the current tab, and GetCurrentTab never answers below 0, so a
// tab control never selected counts as showing Messages.
bool ConsoleWindowView::MessagesShown() const { return GetCurrentTab(ctl::kTabs) <= 0; }

int ConsoleWindowView::AddListEntry(int id, const std::string& text, int itemData) {
    Control& c = controls_[id];
    c.entries.push_back({text, itemData});
    if (id == ctl::kLineList && MessagesShown()) {
        printed_.push_back(text);
        if (messageLine_) messageLine_(text);
    }
    // The new entry's index: with three entries already present it answers 3.
    return static_cast<int>(c.entries.size()) - 1;
}

int ConsoleWindowView::ListCount(int id) const {
    const Control* c = Find(id);
    return c ? static_cast<int>(c->entries.size()) : 0;
}

std::string ConsoleWindowView::ListText(int id, int index) const {
    const Control* c = Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->entries.size())) return {};
    return c->entries[static_cast<std::size_t>(index)].first;
}

int ConsoleWindowView::ListItemData(int id, int index) const {
    const Control* c = Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->entries.size())) return 0;
    return c->entries[static_cast<std::size_t>(index)].second;
}

int ConsoleWindowView::GetSelection(int id) const {
    const Control* c = Find(id);
    return c ? c->selection : -1;
}

void ConsoleWindowView::SetSelection(int id, int index) {
    Control& c = controls_[id];
    // An out-of-range index, such as 5 in a list of 3, clears the selection to -1 instead of
    // storing it.
    c.selection = index >= 0 && index < static_cast<int>(c.entries.size()) ? index : -1;
}

void ConsoleWindowView::ShowLogLines(int id, const CommLog& log, std::size_t lineCount) {
    Control& c = controls_[id];
    c.entries.clear();
    c.selection = -1;
    // Copies the log's lines from the start and stops once lineCount entries are in; these lines
    // never go to the sink or printed_.
    for (const std::string& line : log.SnapshotFrom(0)) {
        if (c.entries.size() >= lineCount) break;
        c.entries.push_back({line, 0});
    }
}

int ConsoleWindowView::GetCurrentTab(int id) const {
    const Control* c = Find(id);
    // A selection of -1 (no tab ever selected) reads as tab 0.
    return c && c->selection > 0 ? c->selection : 0;
}

Rgb ConsoleWindowView::GetBackColor(int id) const {
    const Control* c = Find(id);
    return c ? c->back : Rgb{255, 255, 255};
}

Rgb ConsoleWindowView::GetTextColor(int id) const {
    const Control* c = Find(id);
    return c ? c->fore : Rgb{};
}

}  // namespace trelvin::ui::console
