#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Graph.h"

namespace trelvin::ui {

// Dialog templates: every window's controls, placed in dialog units as the
// window was designed, and the conversion of dialog units to pixels with
// the font the window really uses. Plain data; the Qt layer builds widgets
// from it.

enum class ControlKind {
    GroupBox,
    RadioButton,
    ReadOnlyField,  // a read-only edit field
    Picture,        // a bitmap
    PushButton,
    Label,
    DropDownList,
    Edit,
    TabControl,
    ListBox,
    TextField,      // a static text with its own colours (ColorIndicator)
    BlackFrame,
    CheckBox,
    ProgressBar,
};

// Style flags of a control.
namespace style {
inline constexpr uint32_t kCentred = 1u << 0;
inline constexpr uint32_t kSunken = 1u << 1;
inline constexpr uint32_t kBordered = 1u << 2;
inline constexpr uint32_t kMultiLine = 1u << 3;     // a button caption on several lines
inline constexpr uint32_t kVScroll = 1u << 4;
inline constexpr uint32_t kUnsorted = 1u << 5;      // entries keep their insertion order
inline constexpr uint32_t kTabsAtBottom = 1u << 6;
// The control's text changes at run time (displays, status fields): screen
// readers read the current text, so it gets a description, never a fixed
// name over the text.
inline constexpr uint32_t kLiveText = 1u << 7;
// An edit field that masks what is typed (a password).
inline constexpr uint32_t kPassword = 1u << 8;
}  // namespace style

// A rectangle in dialog units: left, top, width, height.
struct DluRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const DluRect&) const = default;
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    // The caption stored in the template ("*Help..."), empty for none.
    std::string templateText;
    // The catalogue entry that replaces the caption when the window opens,
    // 0 for none (the template text stays).
    int captionMsg = 0;
    DluRect rect;
    bool visible = true;
    bool enabled = true;
    uint32_t style = 0;
    // For controls without a caption: what assistive tools call the
    // control (its name, or its description for kLiveText controls).
    std::string accessibleName;
    // Radio buttons of one group share a number (0: none).
    int radioGroup = 0;

    // The text the control shows when the window opens: the catalogue
    // entry when there is one, otherwise the template text.
    std::string Caption() const;
};

struct DialogTemplate {
    int resourceId = 0;
    int width = 0, height = 0;  // dialog units
    std::string fontName;
    int fontPoints = 0;
    std::vector<ControlTemplate> controls;  // in creation (tab and stacking) order

    // The control `id`, or nullptr.
    const ControlTemplate* Find(int id) const;
};

// Layout numbers of the main test window.
inline constexpr int kStandardLayout = 102;
inline constexpr int kDisplayOnlyLayout = 107;
inline constexpr int kPleaseWaitLayout = 109;

// The main test window's template for layout 102 or 107 (any other number
// gives layout 102).
const DialogTemplate& MainWindowTemplate(int layout);
// The please-wait box (dialog 109).
const DialogTemplate& PleaseWaitTemplate();
// The parameter dialog (105), the password dialog (116) and the firmware
// download dialog (108).
inline constexpr int kParameterDialogId = 105;
inline constexpr int kPasswordDialogId = 116;
inline constexpr int kFirmwareDialogId = 108;
const DialogTemplate& ParameterDialogTemplate();
const DialogTemplate& PasswordDialogTemplate();
const DialogTemplate& FirmwareDialogTemplate();

// A font's dialog base units in pixels: the average width of its
// characters and its height.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;
    bool operator==(const DialogBaseUnits&) const = default;
};

// Windows' MulDiv: a * b / c computed without overflow and rounded to the
// nearest integer, halves away from zero; -1 when c is 0 or the result
// does not fit an int.
int MulDiv(int a, int b, int c);

// Base units from a font's measures: `alphabetWidth` is the width in pixels
// of "A".."Z" followed by "a".."z" (52 letters), `height` the font's line
// height. The average width is the alphabet's width over 26, halved and
// rounded up (so the width over 52, rounded), as Windows computes it.
DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int height);
// The 52 letters that BaseUnitsFromFont measures.
inline constexpr const char* kBaseUnitAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Horizontal and vertical dialog units to pixels (4 horizontal units per
// average character width, 8 vertical units per character height).
int DluToPixelsX(int dlu, DialogBaseUnits units);
int DluToPixelsY(int dlu, DialogBaseUnits units);
// A dialog-unit rectangle in client pixels. The edges are converted, not the
// sizes, so neighbouring controls meet exactly as they do on Windows.
Rect ToPixels(const DluRect& rect, DialogBaseUnits units);

}  // namespace trelvin::ui
