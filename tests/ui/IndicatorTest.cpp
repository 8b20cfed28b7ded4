// Colour indicators and the please-wait box, without a screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/fakes/FakeWindowView.h"
#include "ui/ColorIndicatorState.h"
#include "ui/PleaseWait.h"

namespace trelvin::ui {
namespace {

// A fresh state starts black on yellow with a yellow brush, and building it never calls the
// repaint callback.
TEST(ColorIndicatorState, FreshIndicatorShowsBlackOnYellowWithoutRepainting) {
    int repaints = 0;
    ColorIndicatorState state([&] { ++repaints; });
    EXPECT_EQ(state.GetTextColor(), kBlack);
    EXPECT_EQ(state.GetBackColor(), kYellow);
    EXPECT_EQ(state.GetBrush().colour, kYellow);
    EXPECT_EQ(repaints, 0);
}

TEST(ColorIndicatorState, BackColourRebuildsTheBrushAndRepaintsEvenWhenUnchanged) {
    int repaints = 0;
    ColorIndicatorState state([&] { ++repaints; });
    // The brush generation is kept so the test can tell a rebuilt brush from the old one even when
    // both have the same colour.
    const uint32_t first = state.GetBrush().generation;

    state.SetBackColor(kYellow);  // the colour it already has
    EXPECT_EQ(state.GetBrush().colour, kYellow);
    EXPECT_GT(state.GetBrush().generation, first);
    EXPECT_EQ(repaints, 1);

    state.SetBackColor(kRed);
    EXPECT_EQ(state.GetBackColor(), kRed);
    EXPECT_EQ(state.GetBrush().colour, kRed);
    EXPECT_EQ(repaints, 2);
    // RepaintCount counts the same repaints the callback saw: one per SetBackColor call, so two
    // here.
    EXPECT_EQ(state.RepaintCount(), 2u);
}

TEST(ColorIndicatorState, TextColourRepaintsAndKeepsTheBrush) {
    int repaints = 0;
    ColorIndicatorState state([&] { ++repaints; });
    state.SetBackColor(kSilver);
    const ColorIndicatorState::Brush brush = state.GetBrush();

    state.SetTextColor(kRed);
    EXPECT_EQ(state.GetTextColor(), kRed);
    // An unchanged generation shows that SetTextColor keeps the brush; of the two repaints, one
    // comes from SetBackColor and one from SetTextColor.
    EXPECT_EQ(state.GetBrush().generation, brush.generation);
    EXPECT_EQ(state.GetBackColor(), kSilver);
    EXPECT_EQ(repaints, 2);
}

TEST(ColorIndicatorState, ChangeBackColourRepaintsOnlyOnAChangeOfState) {
    ColorIndicatorState state;
    struct Step {
        Rgb colour;
        bool changes;
    };
    // Unlike SetBackColor, ChangeBackColor returns whether the colour differed and repaints only
    // then; yellow is the starting colour, so the first step returns false with no repaint, as
    // does each repeated colour after a change.
    const std::vector<Step> steps = {{kYellow, false}, {kGreen, true}, {kGreen, false},
                                     {kRed, true},     {kRed, false},  {kGreen, true}};
    uint32_t expectedRepaints = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(state.ChangeBackColor(step.colour), step.changes);
        if (step.changes) ++expectedRepaints;
        EXPECT_EQ(state.RepaintCount(), expectedRepaints);
        EXPECT_EQ(state.GetBackColor(), step.colour);
    }
}

TEST(ColorIndicatorState, ChangeThroughAViewAsksForTheColourFirst) {
    test::FakeWindowView view;
    const int id = 1031;
    // The free ChangeBackColor reads the view's colour first; the control already shows yellow, so
    // no set reaches the view and backColourSets stays 0 until red arrives.
    EXPECT_FALSE(ChangeBackColor(view, id, kYellow));
    EXPECT_EQ(view.Find(id).backColourSets, 0);
    EXPECT_TRUE(ChangeBackColor(view, id, kRed));
    EXPECT_FALSE(ChangeBackColor(view, id, kRed));
    EXPECT_EQ(view.Find(id).backColourSets, 1);
    EXPECT_EQ(view.GetBackColor(id), kRed);
}

class RecordingPleaseWait : public PleaseWaitView {
public:
    void ShowAndPaint(const std::string& text) override { calls.push_back("show " + text); }
    void Close() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

TEST(PleaseWaitBox, ShownAndPaintedAtOnceAndClosedOnceWhicheverWayTheCallerLeaves) {
    RecordingPleaseWait view;
    {
        PleaseWaitBox box(view);
        // The constructor shows and paints at once, so exactly one call is recorded before the box
        // is used at all.
        ASSERT_EQ(view.calls.size(), 1u);
        EXPECT_EQ(view.calls[0], "show Please wait while we try to determine your protocol...");
    }
    EXPECT_EQ(view.calls.back(), "close");

    view.calls.clear();
    try {
        PleaseWaitBox box(view);
        // An explicit Close followed by leaving through an exception must still record a single
        // close, so the destructor does not close a box that is already closed.
        box.Close();
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(view.calls, (std::vector<std::string>{"show Please wait while we try to determine your protocol...",
                                                    "close"}));
}

}  // namespace
}  // namespace trelvin::ui
