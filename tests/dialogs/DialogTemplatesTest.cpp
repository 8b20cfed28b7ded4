/*
 * Checks the dialog layouts, which are kept in dialog units, and their conversion to pixels.
 * MulDiv and BaseUnitsFromFont are checked against traced values first. ToPixels is then shown to
 * convert each edge on its own, so controls that share an edge still meet after rounding.
 * MainWindowTemplate is run for both layouts through a parameterized suite, and each layout's
 * sizes, visible set and fixed rectangles are checked separately; an unknown number falls back to
 * the standard layout. The please-wait, parameter, password and firmware templates are checked for
 * unique, named controls that fit inside their window, and for a few captions, styles and kinds.
 */
#include "ui/DialogTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

#include "common/MessageCatalogue.h"
#include "ui/ControlIds.h"

namespace trelvin::ui {
namespace {

// ---- MulDiv and the conversion ------------------------------------------

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    // The sign cases show that rounding works on the magnitude and then takes the sign of the
    // quotient: any one negative operand gives -11, and two negative operands give 11.
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {8, 6, 4, 12},      // exact
        {7, 6, 4, 11},      // 10.5 rounds up
        {-7, 6, 4, -11},    // -10.5 rounds away from zero
        {7, -6, 4, -11},
        {7, 6, -4, -11},
        {-7, -6, 4, 11},
        {5, 13, 8, 8},      // 8.125
        {3, 13, 8, 5},      // 4.875
        {1, 1, 3, 0},       // 0.33
        {2, 1, 3, 1},       // 0.67
        {0, 5, 7, 0},
        {INT_MAX, 2, 2, INT_MAX},  // the product does not overflow
    };
    for (const Case& k : cases) {
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << "*" << k.b << "/" << k.c;
    }
}

// The answer is -1 both for a zero divisor and for a quotient outside int: INT_MAX*INT_MAX/1 lies
// far above INT_MAX and INT_MIN*2/1 lies below INT_MIN, while INT_MAX*2/2 in the test above fits
// again once it is divided.
TEST(MulDiv, AnswersMinusOneForZeroDivisorAndOverflow) {
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
    EXPECT_EQ(MulDiv(INT_MAX, INT_MAX, 1), -1);
    EXPECT_EQ(MulDiv(INT_MIN, 2, 1), -1);
}

// Height passes through unchanged. Per the cases, width is the alphabet width over 26 letter
// pairs, truncated, then halved with rounding up: 338/26 = 13, and (13+1)/2 = 7. A zero font gives
// zero units.
TEST(DialogBaseUnits, AverageWidthIsTheAlphabetOverFiftyTwoRounded) {
    struct Case {
        int alphabetWidth, height;
        DialogBaseUnits expected;
    } cases[] = {
        {312, 13, {6, 13}},  // 12 per pair of letters: 6
        {311, 13, {6, 13}},  // 11.96 truncated to 11 per pair, halved up: 6
        {285, 13, {5, 13}},  // 10.96 truncated to 10 per pair, halved up: 5
        {338, 16, {7, 16}},
        {0, 0, {0, 0}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(BaseUnitsFromFont(k.alphabetWidth, k.height), k.expected) << k.alphabetWidth;
    }
}

// The expected pixels fit a quarter of cx per horizontal unit and an eighth of cy per vertical
// unit, rounded by MulDiv: left 139*6/4 = 208.5 gives 209, right (139+326)*6/4 = 697.5 gives 698,
// and bottom (5+31)*13/8 = 58.5 gives 59. Rect holds edges, while DluRect holds left, top, width
// and height.
TEST(DialogUnits, EdgesAreConvertedSoNeighboursMeet) {
    const DialogBaseUnits units{6, 13};
    // The CAN interface group: 139, 5, 326, 31.
    EXPECT_EQ(ToPixels({139, 5, 326, 31}, units), (Rect{209, 8, 698, 59}));
    EXPECT_EQ(DluToPixelsX(586, units), 879);
    EXPECT_EQ(DluToPixelsY(438, units), 712);
    // The five status-bit fields of a row touch each other at every scale,
    // which converting widths instead of edges would break.
    const DialogTemplate& t = MainWindowTemplate(kStandardLayout);
    // Neighbours are compared at several base units. Both sides of a shared edge come from the
    // same dialog-unit value, so they must convert to the same pixel at every scale.
    for (DialogBaseUnits u : {DialogBaseUnits{6, 13}, DialogBaseUnits{7, 15}, DialogBaseUnits{9, 19},
                              DialogBaseUnits{13, 29}}) {
        // Only bits 0 to 4, the first row, are paired here; bit 4 is not compared with bit 5,
        // which starts the second row.
        for (int bit = 0; bit < 4; ++bit) {
            const Rect left = ToPixels(t.Find(ctl::kStatusBits[bit])->rect, u);
            const Rect right = ToPixels(t.Find(ctl::kStatusBits[bit + 1])->rect, u);
            EXPECT_EQ(left.right, right.left) << "bit " << bit << " at " << u.cx << "x" << u.cy;
        }
        // The two displays side by side.
        EXPECT_EQ(ToPixels(t.Find(ctl::kPositionDisplay)->rect, u).right,
                  ToPixels(t.Find(ctl::kVelocityDisplay)->rect, u).left);
    }
}

// ---- The main window's templates ----------------------------------------

std::set<int> MainWindowIds() {
    // Lists every control that both main-window layouts must hold, shown or hidden. The status-bit
    // ids are added from their array, so its length is not written out here.
    std::set<int> ids = {ctl::kInterfaceGroup, ctl::kAdapterDescription, ctl::kProtocolLabel, ctl::kProtocolList,
                         ctl::kBaudLabel, ctl::kBaudList, ctl::kNodeIdLabel, ctl::kNodeIdEdit, ctl::kNodeIdUnit,
                         ctl::kStart, ctl::kStop, ctl::kSearchSensor, ctl::kTabs, ctl::kAdapterStatus,
                         ctl::kLineList, ctl::kPositionDisplay, ctl::kVelocityDisplay, ctl::kPositionLabel,
                         ctl::kVelocityLabel, ctl::kGraphPlaceholder, ctl::kGraphChannelGroup, ctl::kGraphPosition,
                         ctl::kGraphVelocity, ctl::kDetectProtocol, ctl::kStatusBitGroup, ctl::kModifyParameters,
                         ctl::kSetupGraph, ctl::kResetGraph, ctl::kPrint, ctl::kHelp, ctl::kPrintPdf,
                         ctl::kSystecRadio, ctl::kPeakRadio, ctl::kNiCanRadio, ctl::kSocketCanRadio,
                         ctl::kLogo};
    ids.insert(std::begin(ctl::kStatusBits), std::end(ctl::kStatusBits));
    return ids;
}

// Runs each test below for both main-window layouts. The parameter is the layout number, which is
// also expected as the template's resource id.
class MainWindowLayout : public ::testing::TestWithParam<int> {};

TEST_P(MainWindowLayout, HoldsEveryControlOnceInsideTheWindow) {
    const DialogTemplate& t = MainWindowTemplate(GetParam());
    EXPECT_EQ(t.resourceId, GetParam());
    EXPECT_EQ(t.fontName, "MS Sans Serif");
    EXPECT_EQ(t.fontPoints, 8);
    // A multiset keeps duplicates, so a control listed twice makes seen larger than expected, even
    // though the sets compared at the end would still match.
    std::multiset<int> seen;
    for (const ControlTemplate& c : t.controls) {
        seen.insert(c.id);
        EXPECT_GE(c.rect.left, 0) << c.id;
        EXPECT_GE(c.rect.top, 0) << c.id;
        EXPECT_GT(c.rect.width, 0) << c.id;
        EXPECT_GT(c.rect.height, 0) << c.id;
        // Right and bottom edges may touch the window's edge but must not pass it. Both the
        // control rectangles and the template size are in dialog units.
        EXPECT_LE(c.rect.left + c.rect.width, t.width) << c.id;
        EXPECT_LE(c.rect.top + c.rect.height, t.height) << c.id;
    }
    const std::set<int> expected = MainWindowIds();
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_EQ(std::set<int>(seen.begin(), seen.end()), expected);
}

TEST_P(MainWindowLayout, EveryControlHasACaptionOrAnAccessibleName) {
    for (const ControlTemplate& c : MainWindowTemplate(GetParam()).controls) {
        // A control with no caption, such as a display, passes if it carries an accessible name
        // instead.
        EXPECT_TRUE(!c.Caption().empty() || !c.accessibleName.empty()) << c.id;
        // Text marked live is set at run time, so its template must leave templateText empty and
        // captionMsg zero.
        if (c.style & style::kLiveText) {
            EXPECT_TRUE(c.templateText.empty() && c.captionMsg == 0) << c.id;
        }
    }
}

// Ids are written as plain numbers rather than ctl constants, so a change to a constant's value
// also fails here.
TEST_P(MainWindowLayout, CaptionsComeFromTheCatalogue) {
    struct Case {
        int id;
        const char* caption;
    } cases[] = {
        {1002, "CAN Hardware Interface"}, {1004, "CAN Protocol"}, {1006, "Baud Rate"}, {1008, "Node ID"},
        {1010, "hexadecimal"}, {1011, "Start"}, {1012, "Stop"}, {1013, "Search For Sensor..."},
        {1019, "Position (mm)"}, {1020, "Velocity (mm/sec)"}, {1022, "Graph Channel"}, {1039, "Status Bits"},
        {1046, "Modify Parameters..."}, {1047, "Setup Graph..."}, {1048, "Reset Graph"}, {1049, "Print..."},
        {1050, "Help..."}, {1023, "Position"}, {1024, "Velocity"}, {1051, "Print PDF"}, {1056, "Peak"},
        {1055, "Systec"}, {1057, "NI CAN"}, {1058, "SocketCAN"},
    };
    const DialogTemplate& t = MainWindowTemplate(GetParam());
    for (const Case& k : cases) {
        // ASSERT stops the test before the next line dereferences a null result from Find.
        ASSERT_NE(t.Find(k.id), nullptr) << k.id;
        EXPECT_EQ(t.Find(k.id)->Caption(), k.caption) << k.id;
    }
    // This is the one caption that differs between the two layouts.
    EXPECT_EQ(t.Find(ctl::kDetectProtocol)->Caption(),
              GetParam() == kStandardLayout ? "Search Sensor Protocol" : "Determine My Protocol");
}

TEST_P(MainWindowLayout, RadioGroupsPairTheInterfaceAndTheChannelButtons) {
    const DialogTemplate& t = MainWindowTemplate(GetParam());
    std::set<int> groups;
    for (const ControlTemplate& c : t.controls) {
        // radioGroup must be nonzero for radio buttons and zero for every other kind. The nonzero
        // values must form exactly two groups: the four interface radios and the two graph-channel
        // radios.
        EXPECT_EQ(c.radioGroup != 0, c.kind == ControlKind::RadioButton) << c.id;
        if (c.radioGroup) groups.insert(c.radioGroup);
    }
    EXPECT_EQ(groups.size(), 2u);
    for (int id : {ctl::kSystecRadio, ctl::kNiCanRadio, ctl::kSocketCanRadio}) {
        EXPECT_EQ(t.Find(ctl::kPeakRadio)->radioGroup, t.Find(id)->radioGroup) << id;
    }
    EXPECT_EQ(t.Find(ctl::kGraphPosition)->radioGroup, t.Find(ctl::kGraphVelocity)->radioGroup);
    EXPECT_NE(t.Find(ctl::kPeakRadio)->radioGroup, t.Find(ctl::kGraphPosition)->radioGroup);
}

INSTANTIATE_TEST_SUITE_P(Both, MainWindowLayout, ::testing::Values(kStandardLayout, kDisplayOnlyLayout));

// Collects the ids of the controls that pick accepts. pick is a plain function pointer, so only
// lambdas without captures can be passed to it.
std::set<int> Where(const DialogTemplate& t, bool (*pick)(const ControlTemplate&)) {
    std::set<int> ids;
    for (const ControlTemplate& c : t.controls) {
        if (pick(c)) ids.insert(c.id);
    }
    return ids;
}

TEST(StandardLayout, HidesTheOtherRadiosDescriptionHelpPlaceholderAndStatusBits) {
    const DialogTemplate& t = MainWindowTemplate(kStandardLayout);
    EXPECT_EQ(t.width, 586);
    EXPECT_EQ(t.height, 438);
    std::set<int> hidden = {ctl::kSystecRadio, ctl::kNiCanRadio, ctl::kSocketCanRadio, ctl::kAdapterDescription,
                            ctl::kHelp, ctl::kGraphPlaceholder, ctl::kStatusBitGroup};
    hidden.insert(std::begin(ctl::kStatusBits), std::end(ctl::kStatusBits));
    // Comparing whole sets also fails when an extra control is hidden, not only when one of these
    // is shown.
    EXPECT_EQ(Where(t, [](const ControlTemplate& c) { return !c.visible; }), hidden);
    EXPECT_EQ(Where(t, [](const ControlTemplate& c) { return !c.enabled; }), std::set<int>{ctl::kStop});
    EXPECT_TRUE(t.Find(ctl::kStart)->style & style::kMultiLine);
    EXPECT_TRUE(t.Find(ctl::kTabs)->style & style::kTabsAtBottom);
    EXPECT_TRUE(t.Find(ctl::kBaudList)->style & style::kUnsorted);
    EXPECT_EQ(t.Find(ctl::kGraphPlaceholder)->rect, (DluRect{215, 204, 364, 168}));
    // The interface radios lie inside their group.
    const DluRect group = t.Find(ctl::kInterfaceGroup)->rect;
    for (int id : {ctl::kPeakRadio, ctl::kSystecRadio, ctl::kNiCanRadio, ctl::kSocketCanRadio}) {
        const DluRect r = t.Find(id)->rect;
        // The comparisons are strict, so a radio that sits on the group box's border fails as
        // well.
        EXPECT_TRUE(r.left > group.left && r.top > group.top && r.left + r.width < group.left + group.width &&
                    r.top + r.height < group.top + group.height)
            << id;
    }
    // The status bits lie in rows of five, each 36 units wide and spaced 36 apart, so bit 4 starts
    // at 384 + 4*36 = 528. The second row begins at top 401.
    EXPECT_EQ(t.Find(ctl::kStatusBits[0])->rect, (DluRect{384, 384, 36, 18}));
    EXPECT_EQ(t.Find(ctl::kStatusBits[4])->rect, (DluRect{528, 384, 36, 18}));
    EXPECT_EQ(t.Find(ctl::kStatusBits[5])->rect, (DluRect{384, 401, 36, 18}));
    EXPECT_EQ(t.Find(ctl::kStatusBits[9])->rect, (DluRect{528, 401, 36, 18}));
    // The list box comes after the tab control, so it is drawn over it.
    auto pos = [&](int id) {
        // Iterators into the same vector compare by position, so pos orders controls by where they
        // sit in the list.
        return std::find_if(t.controls.begin(), t.controls.end(), [id](auto& c) { return c.id == id; });
    };
    EXPECT_LT(pos(ctl::kTabs), pos(ctl::kLineList));
}

TEST(DisplayOnlyLayout, ShowsOnlyTheDisplaysTheChannelButtonsAndStartStop) {
    const DialogTemplate& t = MainWindowTemplate(kDisplayOnlyLayout);
    // The display-only window is wider and slightly taller than the standard one, which is 586 by
    // 438.
    EXPECT_EQ(t.width, 810);
    EXPECT_EQ(t.height, 446);
    const std::set<int> visible = {ctl::kStart, ctl::kStop, ctl::kPositionLabel, ctl::kVelocityLabel,
                                   ctl::kPositionDisplay, ctl::kVelocityDisplay, ctl::kGraphChannelGroup,
                                   ctl::kGraphPosition, ctl::kGraphVelocity, ctl::kSetupGraph, ctl::kLogo};
    // Every control outside these eleven ids is hidden. The graph placeholder is one of the hidden
    // controls, yet its rectangle is still checked below.
    EXPECT_EQ(Where(t, [](const ControlTemplate& c) { return c.visible; }), visible);
    EXPECT_EQ(Where(t, [](const ControlTemplate& c) { return !c.enabled; }), std::set<int>{ctl::kStop});
    struct Case {
        int id;
        DluRect rect;
    } cases[] = {
        {ctl::kStart, {216, 10, 125, 26}},           {ctl::kStop, {342, 10, 125, 26}},
        {ctl::kPositionLabel, {222, 45, 182, 14}},   {ctl::kVelocityLabel, {404, 45, 182, 14}},
        {ctl::kPositionDisplay, {222, 60, 182, 52}}, {ctl::kVelocityDisplay, {404, 60, 182, 52}},
        {ctl::kGraphChannelGroup, {477, 5, 114, 30}}, {ctl::kGraphPosition, {485, 16, 51, 14}},
        {ctl::kGraphVelocity, {542, 17, 46, 14}},    {ctl::kSetupGraph, {601, 14, 84, 18}},
        {ctl::kLogo, {23, 24, 15, 13}},              {ctl::kGraphPlaceholder, {7, 120, 796, 313}},
    };
    // The labels sit directly above their displays. The position pair ends at 222 + 182 = 404,
    // which is where the velocity pair begins.
    for (const Case& k : cases) {
        EXPECT_EQ(t.Find(k.id)->rect, k.rect) << k.id;
    }
    // Start keeps a single line here, unlike the standard layout, where it is multi-line.
    EXPECT_FALSE(t.Find(ctl::kStart)->style & style::kMultiLine);
}

TEST(PleaseWaitLayout, OneCentredLine) {
    const DialogTemplate& t = PleaseWaitTemplate();
    EXPECT_EQ(t.resourceId, 109);
    EXPECT_EQ(t.width, 346);
    EXPECT_EQ(t.height, 46);
    // ASSERT keeps the indexed checks below from reading an empty control list.
    ASSERT_EQ(t.controls.size(), 1u);
    EXPECT_EQ(t.controls[0].id, ctl::kPleaseWaitText);
    EXPECT_EQ(t.controls[0].Caption(), "Please wait while we try to determine your protocol...");
    EXPECT_EQ(t.controls[0].rect, (DluRect{28, 19, 295, 14}));
    EXPECT_TRUE(t.controls[0].style & style::kCentred);
}

// Addresses are compared, so an unknown number must return the very same template object as the
// standard layout, not an equal copy.
TEST(MainWindowTemplate, AnyOtherNumberGivesTheStandardLayout) {
    EXPECT_EQ(&MainWindowTemplate(0), &MainWindowTemplate(kStandardLayout));
    EXPECT_EQ(&MainWindowTemplate(108), &MainWindowTemplate(kStandardLayout));
}

// ---- Dialogs of the parameter and firmware work ------------------------------

struct DialogCase {
    // get returns the template to check, resourceId is the id it must carry, and controls is how
    // many distinct ids it must hold.
    const DialogTemplate& (*get)();
    int resourceId;
    std::size_t controls;
};

class SmallDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(SmallDialogs, ControlsAreUniqueInsideTheWindowAndNamed) {
    const DialogTemplate& t = GetParam().get();
    EXPECT_EQ(t.resourceId, GetParam().resourceId);
    std::set<int> ids;
    for (const ControlTemplate& c : t.controls) {
        // The second member of insert's result is false when the id is already present, which
        // flags the duplicate by its id.
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        EXPECT_GT(c.rect.width, 0) << c.id;
        EXPECT_GT(c.rect.height, 0) << c.id;
        EXPECT_LE(c.rect.left + c.rect.width, t.width) << c.id;
        EXPECT_LE(c.rect.top + c.rect.height, t.height) << c.id;
        EXPECT_TRUE(!c.Caption().empty() || !c.accessibleName.empty()) << c.id;
    }
    // Distinct ids are counted, so when there are no duplicates this equals the number of
    // controls.
    EXPECT_EQ(ids.size(), GetParam().controls);
}

INSTANTIATE_TEST_SUITE_P(All, SmallDialogs,
                         ::testing::Values(DialogCase{&ParameterDialogTemplate, 105, 33},
                                           DialogCase{&PasswordDialogTemplate, 116, 4},
                                           DialogCase{&FirmwareDialogTemplate, 108, 9}));

TEST(ParameterDialogLayout, OnlyNodeIdBaudAndCycleTimeShowAtFirst) {
    namespace p = ctl::param;
    const std::set<int> shown = {p::kNodeIdLabel,   p::kNodeIdEdit,     p::kNodeIdUnit,     p::kBaudLabel,
                                 p::kBaudList,      p::kWriteNodeBaud,  p::kCycleTimeLabel, p::kCycleTimeEdit,
                                 p::kCycleTimeUnit, p::kCycleTimeRead,  p::kCycleTimeWrite};
    // Each control must be visible exactly when it is one of the eleven listed. A listed control
    // that is hidden fails, and so does an unlisted one that shows.
    for (const ControlTemplate& c : ParameterDialogTemplate().controls)
        EXPECT_EQ(c.visible, shown.count(c.id) == 1) << c.id;
    EXPECT_EQ(ParameterDialogTemplate().Find(p::kNodeIdLabel)->Caption(), "Node ID");
    EXPECT_EQ(ParameterDialogTemplate().Find(p::kNodeIdUnit)->Caption(), "hexadecimal");
    EXPECT_EQ(ParameterDialogTemplate().Find(p::kWriteNodeBaud)->Caption(), "Write");
    EXPECT_EQ(ParameterDialogTemplate().Find(p::kOrvane)->kind, ControlKind::CheckBox);
}

TEST(PasswordDialogLayout, ThePasswordIsMasked) {
    const ControlTemplate* edit = PasswordDialogTemplate().Find(ctl::password::kEdit);
    ASSERT_NE(edit, nullptr);
    // kPassword is one bit of the style mask; any nonzero masked value means it is set.
    EXPECT_NE(edit->style & style::kPassword, 0u);
    // The prompt is a read-only field rather than a label, and the windows test reads its text
    // from a line edit.
    EXPECT_EQ(PasswordDialogTemplate().Find(ctl::password::kPrompt)->kind, ControlKind::ReadOnlyField);
}

}  // namespace
}  // namespace trelvin::ui
