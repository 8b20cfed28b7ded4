#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "ui/WindowView.h"

namespace trelvin::test {

// One line per notable call, shared by the fakes of a test so that the order
// of events across them (a box, then the close request) can be checked.
using Journal = std::vector<std::string>;

// A window view that keeps every control's state in memory and records what
// the logic did. Controls spring into existence when first addressed:
// visible, enabled, unchecked, no text, black on yellow (a fresh indicator).
class FakeWindowView : public ui::WindowView {
public:
    struct Entry {
        std::string text;
        int data = 0;
        bool operator==(const Entry&) const = default;
    };
    struct Control {
        std::string text;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
        std::vector<Entry> entries;
        int selection = -1;
        std::vector<std::string> tabs;
        int currentTab = 0;
        ui::Rgb back = ui::kYellow;
        ui::Rgb textColour = ui::kBlack;
        int backColourSets = 0;
        // Lines shown from a communications log (ShowLogLines), before the
        // entries added after them.
        std::vector<std::string> logLines;
        ui::Rect rect;
        int progressMaximum = 0;
        int progressPosition = 0;
    };

    explicit FakeWindowView(Journal* journal = nullptr) : journal_(journal) {}

    void SetCaption(const std::string& text) override { caption = text; }
    void PostClose() override;

    void SetText(int id, const std::string& text) override { At(id).text = text; }
    std::string GetText(int id) const override { return Find(id).text; }
    void SetVisible(int id, bool visible) override { At(id).visible = visible; }
    bool IsVisible(int id) const override { return Find(id).visible; }
    void SetEnabled(int id, bool enabled) override { At(id).enabled = enabled; }
    bool IsEnabled(int id) const override { return Find(id).enabled; }
    ui::Rect GetControlRect(int id) const override { return Find(id).rect; }

    void SetFocus(int id, bool selectAll = false) override {
        focus = id;
        focusSelectedAll = selectAll;
        if (journal_) journal_->push_back("focus " + std::to_string(id) + (selectAll ? " all" : ""));
    }
    void SetProgressRange(int id, int maximum) override { At(id).progressMaximum = maximum; }
    void SetProgressPosition(int id, int position) override { At(id).progressPosition = position; }
    void SetChecked(int id, bool checked) override { At(id).checked = checked; }
    bool IsChecked(int id) const override { return Find(id).checked; }

    void ClearList(int id) override;
    int AddListEntry(int id, const std::string& text, int itemData = 0) override;
    int ListCount(int id) const override;
    std::string ListText(int id, int index) const override;
    int ListItemData(int id, int index) const override;
    int GetSelection(int id) const override { return Find(id).selection; }
    void SetSelection(int id, int index) override { At(id).selection = index; }
    void ShowLogLines(int id, const CommLog& log, std::size_t lineCount) override;

    void AddTab(int id, const std::string& text) override { At(id).tabs.push_back(text); }
    int GetCurrentTab(int id) const override { return Find(id).currentTab; }
    void SelectTab(int id, int tab) override { At(id).currentTab = tab; }

    void SetBackColor(int id, ui::Rgb colour) override;
    ui::Rgb GetBackColor(int id) const override { return Find(id).back; }
    void SetTextColor(int id, ui::Rgb colour) override { At(id).textColour = colour; }
    ui::Rgb GetTextColor(int id) const override { return Find(id).textColour; }

    // ---- Test side ----
    Control& At(int id) { return controls_[id]; }
    const Control& Find(int id) const;
    // The texts of a list's entries (log lines first), in order.
    std::vector<std::string> Lines(int id) const;
    // What the operator does: pick a list entry, switch tab, check a radio
    // of a group (the others of `group` are unchecked).
    void Pick(int id, int index) { At(id).selection = index; }
    void PickTab(int id, int tab) { At(id).currentTab = tab; }
    void CheckRadio(int id, std::initializer_list<int> group);

    std::string caption;
    int closeRequests = 0;
    int focus = 0;                  // the control last given the focus
    bool focusSelectedAll = false;  // and whether its text was selected

private:
    std::map<int, Control> controls_;
    Journal* journal_;
    static const Control kAbsent;
};

}  // namespace trelvin::test
