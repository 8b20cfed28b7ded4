#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ui/SensorSearchDialog.h"

namespace trelvin::cli {

// The search dialog on a console: each new status text becomes a progress
// line on `err` ("trelvin-cli: Searching baud rate 250 kbit/sec..."); with
// `live` (a terminal) the node being probed is counted on that line too.
// The rate list and its selection are kept in memory.
class ConsoleSearchView final : public ui::SensorSearchView {
public:
    ConsoleSearchView(std::ostream& err, bool live) : err_(err), live_(live) {}

    void SetCaption(const std::string&) override {}
    void SetText(int id, const std::string& text) override;
    void SetEnabled(int, bool) override {}
    void ClearList(int) override { entries_.clear(); }
    int AddListEntry(int id, const std::string& text, int itemData) override;
    int ListCount(int) const override { return static_cast<int>(entries_.size()); }
    int ListItemData(int id, int index) const override;
    int GetSelection(int) const override { return selection_; }
    void SetSelection(int, int index) override { selection_ = index; }
    void SetProgressRange(int, int maximum) override { maximum_ = maximum; }
    void SetProgressPosition(int id, int position) override;
    void SetBackColor(int, ui::Rgb) override {}
    void SetTextColor(int, ui::Rgb) override {}

    // Selects the entry whose item datum is `data`; false when none has it.
    bool SelectData(int data);
    const std::string& Status() const { return status_; }
    // Ends a live progress line before other output.
    void EndLine();

private:
    struct Entry {
        std::string text;
        int data;
    };
    std::ostream& err_;
    bool live_;
    std::vector<Entry> entries_;
    int selection_ = -1;
    int maximum_ = 0;
    std::string status_;
    bool lineOpen_ = false;
};

}  // namespace trelvin::cli
