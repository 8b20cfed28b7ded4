#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/WindowView.h"

namespace trelvin::ui::console {

// A window without a screen. Every control keeps what the logic put into it
// (text, state, list entries, colours), so the logic reads back what it
// wrote, as from real controls. The Messages list box (control 1016) is
// also the program's output: each line added to it while the Messages tab
// is shown goes to the line sink at once, exactly as the window shows it.
// Lines the list shows from the communications log (the other tab) are not
// passed on.
class ConsoleWindowView final : public WindowView {
public:
    using LineSink = std::function<void(const std::string& line)>;

    explicit ConsoleWindowView(LineSink messageLine = {}) : messageLine_(std::move(messageLine)) {}

    void SetCaption(const std::string& text) override { caption_ = text; }
    void PostClose() override { closeRequested_ = true; }

    void SetText(int id, const std::string& text) override { controls_[id].text = text; }
    std::string GetText(int id) const override;
    void SetVisible(int id, bool visible) override { controls_[id].visible = visible; }
    bool IsVisible(int id) const override;
    void SetEnabled(int id, bool enabled) override { controls_[id].enabled = enabled; }
    bool IsEnabled(int id) const override;

    void SetChecked(int id, bool checked) override { controls_[id].checked = checked; }
    bool IsChecked(int id) const override;

    void ClearList(int id) override;
    int AddListEntry(int id, const std::string& text, int itemData = 0) override;
    int ListCount(int id) const override;
    std::string ListText(int id, int index) const override;
    int ListItemData(int id, int index) const override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override;
    void ShowLogLines(int id, const CommLog& log, std::size_t lineCount) override;

    void AddTab(int id, const std::string& text) override { controls_[id].entries.push_back({text, 0}); }
    int GetCurrentTab(int id) const override;
    // Shows tab `index` (the operator's click; the logic then hears OnTabChanged).
    void SelectTab(int id, int index) { controls_[id].selection = index; }

    void SetBackColor(int id, Rgb colour) override { controls_[id].back = colour; }
    Rgb GetBackColor(int id) const override;
    void SetTextColor(int id, Rgb colour) override { controls_[id].fore = colour; }
    Rgb GetTextColor(int id) const override;

    const std::string& Caption() const { return caption_; }
    bool CloseRequested() const { return closeRequested_; }
    // Every line the sink was given, in order.
    const std::vector<std::string>& PrintedLines() const { return printed_; }

private:
    struct Control {
        std::string text;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
        std::vector<std::pair<std::string, int>> entries;
        int selection = -1;
        Rgb back{255, 255, 255};
        Rgb fore{0, 0, 0};
    };
    const Control* Find(int id) const;
    bool MessagesShown() const;

    LineSink messageLine_;
    std::map<int, Control> controls_;
    std::string caption_;
    bool closeRequested_ = false;
    std::vector<std::string> printed_;
};

}  // namespace trelvin::ui::console
