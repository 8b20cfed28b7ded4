#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/Graph.h"

namespace trelvin {
class CommLog;
}

namespace trelvin::ui {

// A red-green-blue colour.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kBlack{0, 0, 0};

// What a window's logic sees of its window: controls addressed by their
// identifier (ui/ControlIds.h). The Qt widgets implement it; tests use a
// recording fake. Every call is made on the UI thread.
//
// Lists are drop-down lists and list boxes: entries keep the order in which
// they were added, each with an integer item datum; a selection of -1 means
// none. Colours apply to indicator controls (text fields with their own
// colours).
class WindowView {
public:
    virtual ~WindowView() = default;

    // The window itself.
    virtual void SetCaption(const std::string& text) = 0;
    // Asks the window to close once the current handler has returned (a
    // posted close request).
    virtual void PostClose() = 0;

    // Any control.
    virtual void SetText(int id, const std::string& text) = 0;
    virtual std::string GetText(int id) const = 0;
    virtual void SetVisible(int id, bool visible) = 0;
    virtual bool IsVisible(int id) const = 0;
    virtual void SetEnabled(int id, bool enabled) = 0;
    virtual bool IsEnabled(int id) const = 0;
    // The control's rectangle in the window's client coordinates (pixels);
    // an empty rectangle when the view does not place its controls.
    virtual Rect GetControlRect(int /*id*/) const { return {}; }

    // Puts the keyboard focus in control `id`; for an edit field
    // `selectAll` also selects all of its text. Default: nothing.
    virtual void SetFocus(int /*id*/, bool /*selectAll*/ = false) {}

    // Progress bars: the range 0..maximum and the position. Default: nothing.
    virtual void SetProgressRange(int /*id*/, int /*maximum*/) {}
    virtual void SetProgressPosition(int /*id*/, int /*position*/) {}

    // Radio buttons and check boxes.
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;

    // Lists.
    virtual void ClearList(int id) = 0;
    // Appends an entry; answers its index.
    virtual int AddListEntry(int id, const std::string& text, int itemData = 0) = 0;
    virtual int ListCount(int id) const = 0;
    virtual std::string ListText(int id, int index) const = 0;
    virtual int ListItemData(int id, int index) const = 0;
    virtual int GetSelection(int id) const = 0;
    // Selects entry `index` (-1: none) and scrolls it into view. Changing
    // the selection from the logic never calls a selection handler back.
    virtual void SetSelection(int id, int index) = 0;
    // Fills list `id` with the first `lineCount` lines of `log` (lines are
    // fetched as they are shown, never copied whole), after which further
    // AddListEntry calls append below them. The log outlives the view.
    virtual void ShowLogLines(int id, const CommLog& log, std::size_t lineCount) = 0;

    // Tab controls.
    virtual void AddTab(int id, const std::string& text) = 0;
    virtual int GetCurrentTab(int id) const = 0;
    // Selects tab `tab` without calling the tab-change handler back.
    // Default: nothing.
    virtual void SelectTab(int /*id*/, int /*tab*/) {}

    // Indicators.
    virtual void SetBackColor(int id, Rgb colour) = 0;
    virtual Rgb GetBackColor(int id) const = 0;
    virtual void SetTextColor(int id, Rgb colour) = 0;
    virtual Rgb GetTextColor(int id) const = 0;
};

}  // namespace trelvin::ui
