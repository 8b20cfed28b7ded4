/*
 * Builds every window's control layout as plain data and converts dialog units to pixels. Small
 * helpers create a ControlTemplate and adjust copies of it, so each Build function is a flat list
 * of push_backs in tab order. The display-only layout starts from the standard one and rewrites
 * it. Each public accessor keeps its template in a function-local static, built on first use and
 * returned by reference from then on.
 */
#include "ui/DialogTemplates.h"

#include <climits>
#include <cstdlib>

#include "common/MessageCatalogue.h"
#include "ui/ControlIds.h"

namespace trelvin::ui {

// The catalogue text applies only when the message number is non-zero and the catalogue has an
// entry for it. Otherwise the template text is shown exactly as stored, which may be empty or
// start with '*'.
std::string ControlTemplate::Caption() const {
    if (captionMsg != 0 && HasMsg(captionMsg)) {
        return Msg(captionMsg);
    }
    return templateText;
}

// A linear search in creation order, where the first control with a matching id wins. The pointer
// refers into `controls`, so it stays valid while the template lives; the accessors' statics live
// for the whole program.
const ControlTemplate* DialogTemplate::Find(int id) const {
    for (const ControlTemplate& c : controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

namespace {

using K = ControlKind;
using namespace style;

// Fields not passed keep their defaults: visible, enabled and in no radio group. The modifiers
// below change a copy afterwards.
ControlTemplate Control(int id, K kind, std::string text, int msg, DluRect rect, uint32_t flags = 0,
                        std::string name = {}) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.templateText = std::move(text);
    c.captionMsg = msg;
    c.rect = rect;
    c.style = flags;
    c.accessibleName = std::move(name);
    return c;
}

// Hidden, Disabled and InGroup take the template by value and return the changed copy, so they
// nest around Control() in any order.
ControlTemplate Hidden(ControlTemplate c) {
    c.visible = false;
    return c;
}

ControlTemplate Disabled(ControlTemplate c) {
    c.enabled = false;
    return c;
}

ControlTemplate InGroup(ControlTemplate c, int group) {
    c.radioGroup = group;
    return c;
}

// Radio buttons are exclusive only within their own group number. Checking Velocity therefore
// leaves the chosen adapter button checked.
constexpr int kInterfaceRadios = 1;
constexpr int kChannelRadios = 2;

DialogTemplate BuildStandard() {
    DialogTemplate t;
    // With base units of 6 by 13 pixels, 586 by 438 dialog units become MulDiv(586, 6, 4) = 879 by
    // MulDiv(438, 13, 8) = 712 pixels (711.75 rounded).
    t.resourceId = kStandardLayout;
    t.width = 586;
    t.height = 438;
    t.fontName = "MS Sans Serif";
    t.fontPoints = 8;
    auto& c = t.controls;
    // The CAN Interface group holds a radio button for every adapter kind
    // this build supports; it is taller than the original two-kind group so
    // that the Systec, NI-CAN and SocketCAN buttons sit in a row below the
    // PEAK button and the status field. The window logic shows the ones it
    // offers.
    c.push_back(Control(ctl::kInterfaceGroup, K::GroupBox, "CAN Interface", 2, {139, 5, 326, 48}));
    c.push_back(InGroup(Control(ctl::kPeakRadio, K::RadioButton, "Peak", 0, {155, 16, 49, 11}), kInterfaceRadios));
    c.push_back(InGroup(Hidden(Control(ctl::kSystecRadio, K::RadioButton, "Systec", 0, {155, 39, 45, 11})),
                        kInterfaceRadios));
    c.push_back(InGroup(Hidden(Control(ctl::kNiCanRadio, K::RadioButton, "NI CAN", 0, {215, 39, 50, 11})),
                        kInterfaceRadios));
    c.push_back(InGroup(Hidden(Control(ctl::kSocketCanRadio, K::RadioButton, "SocketCAN", 0, {270, 39, 60, 11})),
                        kInterfaceRadios));
    c.push_back(Control(ctl::kAdapterStatus, K::TextField, "", 0, {215, 15, 190, 14}, kLiveText, "Adapter status"));
    // Starts hidden on the row at top 39, below the status field. With kLiveText, "Adapter
    // description" serves as its description while its text is read.
    c.push_back(Hidden(Control(ctl::kAdapterDescription, K::ReadOnlyField, "", 0, {216, 39, 190, 14}, kLiveText,
                               "Adapter description")));
    c.push_back(Control(ctl::kLogo, K::Picture, "", 0, {6, 4, 15, 13}, 0, "Trelvin logo"));
    c.push_back(Hidden(Control(ctl::kHelp, K::PushButton, "*Help...", 99, {497, 7, 82, 25})));
    c.push_back(Control(ctl::kProtocolLabel, K::Label, "*CAN Protocol", 3, {7, 64, 85, 14}));
    c.push_back(Control(ctl::kDetectProtocol, K::PushButton, "Search Sensor Protocol", 0, {113, 63, 87, 14}));
    c.push_back(Control(ctl::kProtocolList, K::DropDownList, "", 0, {12, 79, 190, 145}, 0, "CAN Protocol"));
    c.push_back(Control(ctl::kBaudLabel, K::Label, "*Baud Rate", 9, {223, 64, 85, 14}));
    c.push_back(Control(ctl::kBaudList, K::DropDownList, "", 0, {228, 79, 105, 145}, kUnsorted, "Baud Rate"));
    c.push_back(Control(ctl::kNodeIdLabel, K::Label, "*Node ID", 10, {355, 64, 85, 14}));
    c.push_back(Control(ctl::kNodeIdEdit, K::Edit, "", 0, {362, 79, 65, 15}, 0, "Node ID"));
    c.push_back(Control(ctl::kNodeIdUnit, K::Label, "*unit", 11, {429, 84, 85, 10}));
    c.push_back(Control(ctl::kStart, K::PushButton, "*Start Test", 23, {65, 97, 125, 26}, kMultiLine));
    c.push_back(Disabled(Control(ctl::kStop, K::PushButton, "*Stop Test", 25, {191, 97, 125, 26})));
    c.push_back(Control(ctl::kSearchSensor, K::PushButton, "*Search for Sensor", 24, {317, 97, 125, 26}));
    c.push_back(Control(ctl::kTabs, K::TabControl, "", 0, {7, 128, 200, 245}, kTabsAtBottom, "Messages and log"));
    // The list box, 13 to 198 across and 135 to 357 down, lies inside the tab control's area,
    // which runs 7 to 207 across and 128 to 373 down.
    c.push_back(Control(ctl::kLineList, K::ListBox, "", 0, {13, 135, 185, 222}, kVScroll | kUnsorted,
                        "Lines of the selected tab"));
    c.push_back(Control(ctl::kPositionLabel, K::Label, "*Position (mm)", 49, {215, 136, 182, 14}, kCentred | kSunken));
    c.push_back(Control(ctl::kVelocityLabel, K::Label, "*Velocity (mm/sec)", 50, {397, 136, 182, 14},
                        kCentred | kSunken));
    c.push_back(Control(ctl::kPositionDisplay, K::TextField, "", 0, {215, 151, 182, 52}, kCentred | kBordered | kLiveText,
                        "Position display"));
    c.push_back(Control(ctl::kVelocityDisplay, K::TextField, "", 0, {397, 151, 182, 52}, kCentred | kBordered | kLiveText,
                        "Velocity display"));
    // Stays hidden; it only reserves the area the chart window is created over.
    c.push_back(Hidden(Control(ctl::kGraphPlaceholder, K::BlackFrame, "", 0, {215, 204, 364, 168}, 0, "Graph")));
    c.push_back(Control(ctl::kGraphChannelGroup, K::GroupBox, "*Graph Channel", 51, {216, 374, 71, 48}));
    c.push_back(InGroup(Control(ctl::kGraphPosition, K::RadioButton, "*Position", 52, {224, 385, 55, 14}), kChannelRadios));
    c.push_back(InGroup(Control(ctl::kGraphVelocity, K::RadioButton, "*Velocity", 53, {224, 401, 56, 14}), kChannelRadios));
    c.push_back(Control(ctl::kSetupGraph, K::PushButton, "*Setup Graph...", 72, {291, 379, 68, 18}));
    c.push_back(Control(ctl::kResetGraph, K::PushButton, "*Reset Graph", 73, {291, 397, 68, 18}));
    c.push_back(Hidden(Control(ctl::kStatusBitGroup, K::GroupBox, "*Status Bits", 67, {374, 374, 199, 49})));
    // The status bits form two rows of five fields, each 36 units wide with left edges 36 apart.
    // For example, bit 7 is kStatusBits[7] = 1038 at left lefts[2] = 456 and top 401.
    const int lefts[5] = {384, 420, 456, 492, 528};
    for (int bit = 0; bit < 10; ++bit) {
        const int top = bit < 5 ? 384 : 401;
        c.push_back(Hidden(Control(ctl::kStatusBits[bit], K::TextField, "", 0, {lefts[bit % 5], top, 36, 18},
                                   kCentred | kBordered | kLiveText, "Status bit " + std::to_string(bit))));
    }
    c.push_back(Control(ctl::kModifyParameters, K::PushButton, "*Modify Parameters", 55, {30, 377, 144, 18}));
    c.push_back(Control(ctl::kPrint, K::PushButton, "*Print...", 84, {30, 396, 144, 18}));
    c.push_back(Control(ctl::kPrintPdf, K::PushButton, "Print PDF", 0, {30, 416, 144, 18}));
    return t;
}

// The display-only layout: the same controls, most of them hidden, the
// displays and the chart in front.
DialogTemplate BuildDisplayOnly() {
    // A full copy of the standard layout: the same controls in the same order. Only the size,
    // visibility, some rectangles, one style and one caption change.
    DialogTemplate t = BuildStandard();
    t.resourceId = kDisplayOnlyLayout;
    t.width = 810;
    t.height = 446;
    struct Shown {
        int id;
        DluRect rect;
    };
    // The controls visible in this layout, with their rectangles here. Every control not listed
    // ends up hidden, including the interface radios and the status bits.
    const Shown shown[] = {
        {ctl::kStart, {216, 10, 125, 26}},          {ctl::kStop, {342, 10, 125, 26}},
        {ctl::kPositionLabel, {222, 45, 182, 14}},  {ctl::kVelocityLabel, {404, 45, 182, 14}},
        {ctl::kPositionDisplay, {222, 60, 182, 52}}, {ctl::kVelocityDisplay, {404, 60, 182, 52}},
        {ctl::kGraphChannelGroup, {477, 5, 114, 30}}, {ctl::kGraphPosition, {485, 16, 51, 14}},
        {ctl::kGraphVelocity, {542, 17, 46, 14}},   {ctl::kSetupGraph, {601, 14, 84, 18}},
        {ctl::kLogo, {23, 24, 15, 13}},
    };
    // Each control is hidden first, then shown again with its new rectangle if the list names it.
    for (ControlTemplate& c : t.controls) {
        c.visible = false;
        for (const Shown& s : shown) {
            if (s.id == c.id) {
                c.visible = true;
                c.rect = s.rect;
            }
        }
        if (c.id == ctl::kStart) {
            c.style &= ~kMultiLine;
        } else if (c.id == ctl::kGraphPlaceholder) {
            // The placeholder is not in the list, so it stays hidden. Its rectangle still grows to
            // 796 by 313 units below the displays, the area the chart covers in this layout.
            c.rect = {7, 120, 796, 313};
        } else if (c.id == ctl::kDetectProtocol) {
            // Only the caption changes; the button stays hidden because it is not in the list.
            c.templateText = "Determine My Protocol";
        }
    }
    return t;
}

DialogTemplate BuildPleaseWait() {
    DialogTemplate t;
    t.resourceId = kPleaseWaitLayout;
    t.width = 346;
    t.height = 46;
    t.fontName = "MS Sans Serif";
    t.fontPoints = 8;
    t.controls.push_back(Control(ctl::kPleaseWaitText, K::Label,
                                 "Please wait while we try to determine your protocol...", 0, {28, 19, 295, 14},
                                 kCentred));
    return t;
}

// The parameter dialog: node ID and baud rate on top for every operator, the
// factory controls below them (hidden until the factory gate opens).
DialogTemplate BuildParameterDialog() {
    namespace p = ctl::param;
    DialogTemplate t;
    t.resourceId = kParameterDialogId;
    t.width = 286;
    t.height = 196;
    t.fontName = "MS Sans Serif";
    t.fontPoints = 8;
    auto& c = t.controls;
    // The node ID, unit and baud captions use messages 10, 11 and 9, as on the main window. When
    // the catalogue has those entries, both windows show the same text, and "hexadecimal" appears
    // only without one.
    c.push_back(Control(p::kNodeIdLabel, K::Label, "*Node ID", 10, {10, 10, 50, 10}));
    c.push_back(Control(p::kNodeIdEdit, K::Edit, "", 0, {64, 8, 40, 14}, 0, "Node ID"));
    c.push_back(Control(p::kNodeIdUnit, K::Label, "*hexadecimal", 11, {108, 10, 50, 10}));
    c.push_back(Control(p::kBaudLabel, K::Label, "*Baud Rate", 9, {10, 28, 50, 10}));
    c.push_back(Control(p::kBaudList, K::DropDownList, "", 0, {64, 26, 80, 110}, kUnsorted, "Baud Rate"));
    c.push_back(Control(p::kWriteNodeBaud, K::PushButton, "*Write", 68, {160, 16, 50, 14}));
    // The offset, transmission type and PGN rows, the options group and the firmware and EEPROM
    // buttons all start hidden. When the dialog opens, only the node ID, baud rate and cycle time
    // rows are visible.
    c.push_back(Hidden(Control(p::kOffsetLabel, K::Label, "Offset", 0, {10, 50, 60, 10})));
    c.push_back(Hidden(Control(p::kOffsetEdit, K::Edit, "", 0, {74, 48, 50, 14}, 0, "Offset")));
    c.push_back(Hidden(Control(p::kOffsetUnit, K::Label, "Counts", 0, {128, 50, 30, 10})));
    c.push_back(Hidden(Control(p::kOffsetRead, K::PushButton, "Read", 0, {160, 48, 40, 14}, 0, "Read offset")));
    c.push_back(Hidden(Control(p::kOffsetWrite, K::PushButton, "Write", 0, {204, 48, 40, 14}, 0, "Write offset")));
    c.push_back(Control(p::kCycleTimeLabel, K::Label, "Cycle Time", 0, {10, 68, 60, 10}));
    c.push_back(Control(p::kCycleTimeEdit, K::Edit, "", 0, {74, 66, 50, 14}, 0, "Cycle Time"));
    c.push_back(Control(p::kCycleTimeUnit, K::Label, "ms", 0, {128, 68, 30, 10}));
    c.push_back(Control(p::kCycleTimeRead, K::PushButton, "Read", 0, {160, 66, 40, 14}, 0, "Read cycle time"));
    c.push_back(Control(p::kCycleTimeWrite, K::PushButton, "Write", 0, {204, 66, 40, 14}, 0, "Write cycle time"));
    c.push_back(Hidden(Control(p::kTransmissionLabel, K::Label, "Transmission Type", 0, {10, 86, 62, 10})));
    c.push_back(Hidden(Control(p::kTransmissionEdit, K::Edit, "", 0, {74, 84, 50, 14}, 0, "Transmission Type")));
    c.push_back(Hidden(Control(p::kTransmissionRead, K::PushButton, "Read", 0, {160, 84, 40, 14}, 0,
                               "Read transmission type")));
    c.push_back(Hidden(Control(p::kTransmissionWrite, K::PushButton, "Write", 0, {204, 84, 40, 14}, 0,
                               "Write transmission type")));
    c.push_back(Hidden(Control(p::kPgnLabel, K::Label, "PGN Number", 0, {10, 104, 60, 10})));
    c.push_back(Hidden(Control(p::kPgnEdit, K::Edit, "", 0, {74, 102, 50, 14}, 0, "PGN Number")));
    c.push_back(Hidden(Control(p::kPgnRead, K::PushButton, "Read", 0, {160, 102, 40, 14}, 0, "Read PGN")));
    c.push_back(Hidden(Control(p::kPgnWrite, K::PushButton, "Write", 0, {204, 102, 40, 14}, 0, "Write PGN")));
    c.push_back(Hidden(Control(p::kOptionsGroup, K::GroupBox, "Options", 0, {8, 122, 192, 48})));
    c.push_back(Hidden(Control(p::kOrvane, K::CheckBox, "Orvane Compatible", 0, {16, 134, 84, 10})));
    c.push_back(Hidden(Control(p::kPellor, K::CheckBox, "Pellor Compatible", 0, {16, 148, 84, 10})));
    c.push_back(Hidden(Control(p::kEnablePdo, K::CheckBox, "Enable PDO", 0, {106, 134, 84, 10})));
    c.push_back(Hidden(Control(p::kReverse, K::CheckBox, "Reverse Measurement", 0, {106, 148, 90, 10})));
    c.push_back(Hidden(Control(p::kOptionsRead, K::PushButton, "Read", 0, {204, 130, 40, 14}, 0, "Read options")));
    c.push_back(Hidden(Control(p::kOptionsWrite, K::PushButton, "Write", 0, {204, 148, 40, 14}, 0, "Write options")));
    c.push_back(Hidden(Control(p::kDownloadFirmware, K::PushButton, "Download Firmware...", 0, {10, 176, 90, 14})));
    c.push_back(Hidden(Control(p::kEraseEeprom, K::PushButton, "Erase EEPROM...", 0, {110, 176, 90, 14})));
    return t;
}

DialogTemplate BuildPasswordDialog() {
    namespace pw = ctl::password;
    DialogTemplate t;
    t.resourceId = kPasswordDialogId;
    t.width = 186;
    t.height = 70;
    t.fontName = "MS Sans Serif";
    t.fontPoints = 8;
    auto& c = t.controls;
    c.push_back(Control(pw::kPrompt, K::ReadOnlyField, "", 0, {8, 8, 170, 12}, kLiveText, "Prompt"));
    c.push_back(Control(pw::kEdit, K::Edit, "", 0, {8, 26, 170, 14}, kPassword, "Password"));
    c.push_back(Control(pw::kOk, K::PushButton, "OK", 0, {40, 48, 50, 14}));
    c.push_back(Control(pw::kCancel, K::PushButton, "Cancel", 0, {96, 48, 50, 14}));
    return t;
}

DialogTemplate BuildFirmwareDialog() {
    namespace fw = ctl::firmware;
    DialogTemplate t;
    t.resourceId = kFirmwareDialogId;
    t.width = 262;
    t.height = 112;
    t.fontName = "MS Sans Serif";
    t.fontPoints = 8;
    auto& c = t.controls;
    c.push_back(Control(fw::kFileLabel, K::Label, "Firmware File", 0, {8, 8, 60, 10}));
    c.push_back(Control(fw::kFilePath, K::ReadOnlyField, "", 0, {8, 20, 190, 26}, kMultiLine | kLiveText,
                        "Firmware File"));
    c.push_back(Control(fw::kBrowse, K::PushButton, "Browse...", 0, {204, 20, 50, 14}));
    c.push_back(Control(fw::kAddressLabel, K::Label, "Address", 0, {8, 54, 40, 10}));
    c.push_back(Control(fw::kAddressEdit, K::Edit, "", 0, {52, 52, 40, 14}, 0, "Address"));
    c.push_back(Control(fw::kAddressUnit, K::Label, "hex", 0, {96, 54, 20, 10}));
    c.push_back(Control(fw::kExecute, K::PushButton, "Execute", 0, {204, 52, 50, 14}));
    c.push_back(Control(fw::kProgress, K::ProgressBar, "", 0, {8, 74, 246, 10}, kLiveText, "Download progress"));
    c.push_back(Control(fw::kClose, K::PushButton, "Close", 0, {204, 92, 50, 14}));
    return t;
}

}  // namespace

// Both main layouts are built on the first call, whichever layout is asked for. The language makes
// the initialisation of a function-local static happen once, even when first calls are concurrent.
// Only 107 selects the display-only layout.
const DialogTemplate& MainWindowTemplate(int layout) {
    static const DialogTemplate standard = BuildStandard();
    static const DialogTemplate displayOnly = BuildDisplayOnly();
    return layout == kDisplayOnlyLayout ? displayOnly : standard;
}

const DialogTemplate& PleaseWaitTemplate() {
    static const DialogTemplate pleaseWait = BuildPleaseWait();
    return pleaseWait;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    // The product of two ints always fits a long long, so no step overflows before the range
    // check.
    const long long product = static_cast<long long>(a) * b;
    const long long divisor = c;
    // Round half away from zero on the magnitudes, then give the sign back.
    const long long magnitude = (std::llabs(product) + std::llabs(divisor) / 2) / std::llabs(divisor);
    // Differing signs give a negative result. MulDiv(7, 3, 2) has magnitude (21 + 1) / 2 = 11 and
    // returns 11; MulDiv(-7, 3, 2) returns -11.
    const long long quotient = (product < 0) != (divisor < 0) ? -magnitude : magnitude;
    // A result outside the int range, such as MulDiv(INT_MAX, 2, 1), gives -1, the same value as a
    // zero divisor.
    if (quotient > INT_MAX || quotient < INT_MIN) {
        return -1;
    }
    return static_cast<int>(quotient);
}

// Example: an alphabet 364 pixels wide gives 364 / 26 = 14, then (14 + 1) / 2 = 7 pixels per
// average character. The height passes through unchanged.
DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int height) {
    return {(alphabetWidth / 26 + 1) / 2, height};
}

// Example with base units of 6 by 13: 139 horizontal units are 139 * 6 / 4 = 208.5, which rounds
// to 209 pixels.
int DluToPixelsX(int dlu, DialogBaseUnits units) { return MulDiv(dlu, units.cx, 4); }

int DluToPixelsY(int dlu, DialogBaseUnits units) { return MulDiv(dlu, units.cy, 8); }

// The right and bottom values come from converting left + width and top + height. With base units
// of 6 by 13, the interface group {139, 5, 326, 48} spans pixels 209 to 698 across and 8 to 86
// down.
Rect ToPixels(const DluRect& rect, DialogBaseUnits units) {
    return {DluToPixelsX(rect.left, units), DluToPixelsY(rect.top, units),
            DluToPixelsX(rect.left + rect.width, units), DluToPixelsY(rect.top + rect.height, units)};
}

// Like the main-window templates, each dialog template is built on the first call and shared for
// the rest of the program.
const DialogTemplate& ParameterDialogTemplate() {
    static const DialogTemplate dialog = BuildParameterDialog();
    return dialog;
}

const DialogTemplate& PasswordDialogTemplate() {
    static const DialogTemplate dialog = BuildPasswordDialog();
    return dialog;
}

const DialogTemplate& FirmwareDialogTemplate() {
    static const DialogTemplate dialog = BuildFirmwareDialog();
    return dialog;
}

}  // namespace trelvin::ui
