/*
 * Keeps each control's state in a map whose entries are created on first write. Reads of unknown
 * ids fall back to a shared default control, so reads never add entries. A list is seen as its log
 * lines followed by its added entries, and every index-based query maps into that combined
 * sequence.
 */
#include "tests/ui/fakes/FakeWindowView.h"

#include "can/CommLog.h"

namespace trelvin::test {

const FakeWindowView::Control FakeWindowView::kAbsent{};

const FakeWindowView::Control& FakeWindowView::Find(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? kAbsent : it->second;
}

void FakeWindowView::PostClose() {
    ++closeRequests;
    if (journal_) journal_->push_back("close");
}

void FakeWindowView::ClearList(int id) {
    Control& c = At(id);
    c.entries.clear();
    c.logLines.clear();
    // Clearing also drops the log lines and resets the selection to -1.
    c.selection = -1;
}

int FakeWindowView::AddListEntry(int id, const std::string& text, int itemData) {
    Control& c = At(id);
    c.entries.push_back({text, itemData});
    // The index counts log lines too: with 3 log lines and one earlier entry, the new entry is at
    // index 4.
    return static_cast<int>(c.logLines.size() + c.entries.size()) - 1;
}

int FakeWindowView::ListCount(int id) const {
    const Control& c = Find(id);
    return static_cast<int>(c.logLines.size() + c.entries.size());
}

std::string FakeWindowView::ListText(int id, int index) const {
    const Control& c = Find(id);
    if (index < 0) return "";
    const auto i = static_cast<std::size_t>(index);
    if (i < c.logLines.size()) return c.logLines[i];
    // Past the log lines the index is shifted, so with 2 log lines index 3 reads entries[1].
    if (i - c.logLines.size() < c.entries.size()) return c.entries[i - c.logLines.size()].text;
    return "";
}

int FakeWindowView::ListItemData(int id, int index) const {
    const Control& c = Find(id);
    if (index < 0) return 0;
    const auto i = static_cast<std::size_t>(index);
    // Log lines carry no item data, so they answer 0.
    if (i < c.logLines.size()) return 0;
    if (i - c.logLines.size() < c.entries.size()) return c.entries[i - c.logLines.size()].data;
    return 0;
}

void FakeWindowView::ShowLogLines(int id, const CommLog& log, std::size_t lineCount) {
    Control& c = At(id);
    c.entries.clear();
    c.logLines = log.Snapshot();
    // Only the first lineCount lines of the snapshot are kept, and earlier entries are discarded.
    if (c.logLines.size() > lineCount) c.logLines.resize(lineCount);
    if (journal_) journal_->push_back("log " + std::to_string(lineCount));
}

void FakeWindowView::SetBackColor(int id, ui::Rgb colour) {
    Control& c = At(id);
    c.back = colour;
    ++c.backColourSets;
}

std::vector<std::string> FakeWindowView::Lines(int id) const {
    std::vector<std::string> lines;
    const int count = ListCount(id);
    for (int i = 0; i < count; ++i) lines.push_back(ListText(id, i));
    return lines;
}

void FakeWindowView::CheckRadio(int id, std::initializer_list<int> group) {
    // Group members are cleared before id is checked, so id ends up checked even when it is listed
    // in group.
    for (int other : group) At(other).checked = false;
    At(id).checked = true;
}

}  // namespace trelvin::test
