/*
 * Tests the axis helpers in ui/AxisTicks.h. NiceStep picks a step of 1, 2 or 5 times a power of
 * ten for a span and a wanted tick count. MakeTicks turns a range into tick values and labels with
 * as many decimals as the step. MakeSampleTicks numbers samples from 1, and FitRange widens a
 * range so it covers the samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/AxisTicks.h"

namespace trelvin::ui {
namespace {

TEST(AxisTicks, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
    const struct {
        double span;
        int target;
        double step;
    } cases[] = {{10, 10, 1}, {120, 4, 50}, {1, 3, 0.5}, {7, 1, 10}, {2500, 5, 500}, {0.003, 3, 0.001}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.step, NiceStep(c.span, c.target)) << c.span << "/" << c.target;
    }
    // A zero or infinite span has no usable step, so the answer is 0.
    EXPECT_EQ(0.0, NiceStep(0.0, 5));
    EXPECT_EQ(0.0, NiceStep(std::numeric_limits<double>::infinity(), 5));
}

TEST(AxisTicks, LabelsCarryTheDecimalsOfTheStep) {
    const AxisTicks ticks = MakeTicks(-0.5, 1.0, 6);
    EXPECT_DOUBLE_EQ(0.5, ticks.step);  // 1.5 / 6 rounded up to a nice step
    EXPECT_EQ((std::vector<std::string>{"-0.5", "0.0", "0.5", "1.0"}), ticks.labels);
    // 0.1/2 = 0.05 is already a nice step, and its two decimals carry to every label, including
    // "0.00".
    EXPECT_EQ((std::vector<std::string>{"0.00", "0.05", "0.10"}), MakeTicks(0, 0.1, 2).labels);
    const AxisTicks whole = MakeTicks(40, 160, 3);
    // 120/3 = 40 rounds up to 50. Only the multiples of 50 inside 40..160 get ticks.
    EXPECT_EQ((std::vector<std::string>{"50", "100", "150"}), whole.labels);
}

TEST(AxisTicks, RangesWithoutTicks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An empty range, a reversed range and a NaN bound give no ticks.
    EXPECT_TRUE(MakeTicks(5, 5, 4).values.empty());
    EXPECT_TRUE(MakeTicks(6, 5, 4).values.empty());
    EXPECT_TRUE(MakeTicks(nan, 5, 4).values.empty());
    const double big = std::numeric_limits<double>::max();
    // The span from -max to max overflows to infinity, yet ticks still come back, finite and at
    // most 200 of them.
    const AxisTicks huge = MakeTicks(-big, big, 4);
    EXPECT_FALSE(huge.values.empty());
    EXPECT_LE(huge.values.size(), 200u);
    for (double v : huge.values) EXPECT_TRUE(std::isfinite(v));
}

TEST(AxisTicks, SampleNumbersStartAtOne) {
    // The step is 2500/5 = 500, but the first tick is sample 1, not 0.
    EXPECT_EQ((std::vector<std::string>{"1", "500", "1000", "1500", "2000", "2500"}), MakeSampleTicks(2500, 5).labels);
    EXPECT_EQ((std::vector<std::string>{"1"}), MakeSampleTicks(1, 5).labels);
    // With more ticks wanted than samples, each of the 10 samples gets at most one tick.
    EXPECT_EQ(10u, MakeSampleTicks(10, 20).values.size());
    EXPECT_TRUE(MakeSampleTicks(0, 5).values.empty());
}

TEST(AxisTicks, AutomaticRangeCoversTheSamplesInWholeSteps) {
    double lo = 50, hi = 150;
    FitRange(lo, hi, 5);
    EXPECT_LE(lo, 50);
    EXPECT_GE(hi, 150);
    EXPECT_LE(hi - lo, 200);
    double flatLo = 3, flatHi = 3;
    // A flat range is widened on both sides, so the axis has a span to divide.
    FitRange(flatLo, flatHi, 5);
    EXPECT_LT(flatLo, 3);
    EXPECT_GT(flatHi, 3);
    double zeroLo = 0, zeroHi = 0;
    FitRange(zeroLo, zeroHi, 5);
    EXPECT_LT(zeroLo, zeroHi);
    const double big = std::numeric_limits<double>::max();
    double bigLo = -big, bigHi = big;
    // Even the full double range comes back finite and ordered.
    FitRange(bigLo, bigHi, 5);
    EXPECT_TRUE(std::isfinite(bigLo) && std::isfinite(bigHi) && bigLo < bigHi);
}

}  // namespace
}  // namespace trelvin::ui
