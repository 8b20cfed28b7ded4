/*
 * Tests StripSeries, a fixed-capacity ring of doubles that keeps the newest Capacity samples and
 * answers minimum and maximum queries. Allocate sets the capacity and must succeed before Push
 * stores anything. At and Linearize give the samples oldest first, while Range, All and
 * ColumnExtremes report extremes of finite samples only. The tests compare these queries with
 * plain scans, after the ring wraps and with NaN and infinities mixed in, and check how the
 * capacity is split into chart columns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ui/StripSeries.h"

namespace trelvin::ui {
namespace {

// Copies Count samples from the contiguous, oldest-first view that Linearize returns.
std::vector<double> Contents(StripSeries& series) {
    const double* p = series.Linearize();
    return std::vector<double>(p, p + series.Count());
}

TEST(StripSeries, KeepsTheLastCapacitySamplesOldestFirst) {
    StripSeries series;
    ASSERT_TRUE(series.Allocate(4));
    for (int i = 1; i <= 3; ++i) series.Push(i);
    EXPECT_EQ((std::vector<double>{1, 2, 3}), Contents(series));
    // Seven more pushes into capacity 4 drop 1 to 6, leaving 7 to 10.
    for (int i = 4; i <= 10; ++i) series.Push(i);
    EXPECT_EQ(4, series.Count());
    EXPECT_EQ(7.0, series.At(0));
    EXPECT_EQ(10.0, series.At(3));
    EXPECT_EQ((std::vector<double>{7, 8, 9, 10}), Contents(series));
    // Linearising must not disturb what comes next.
    series.Push(11);
    EXPECT_EQ((std::vector<double>{8, 9, 10, 11}), Contents(series));
}

TEST(StripSeries, RefusesCapacitiesItCannotHold) {
    StripSeries series;
    ASSERT_TRUE(series.Allocate(3));
    series.Push(5);
    // IsValidCapacity takes int64 so values past int32 can be checked; Allocate takes int32, so
    // only values in that range are passed to it.
    for (int64_t bad : {int64_t{0}, int64_t{-5}, int64_t{StripSeries::kMaxCapacity} + 1, int64_t{2'000'000'000}}) {
        EXPECT_FALSE(StripSeries::IsValidCapacity(bad)) << bad;
        if (bad <= INT32_MAX) {
            EXPECT_FALSE(series.Allocate(static_cast<int32_t>(bad))) << bad;
        }
    }
    // The series is untouched by a refused size.
    EXPECT_EQ(3, series.Capacity());
    EXPECT_EQ(1, series.Count());
    EXPECT_TRUE(StripSeries::IsValidCapacity(1));
    EXPECT_TRUE(StripSeries::IsValidCapacity(StripSeries::kMaxCapacity));
}

TEST(StripSeries, PushWithoutRoomIsIgnored) {
    StripSeries series;
    // Without Allocate the capacity is 0, so the push is dropped and the extremes stay empty.
    series.Push(1.0);
    EXPECT_EQ(0, series.Count());
    EXPECT_TRUE(series.All().Empty());
}

// The extremes of every range agree with a plain scan, across wrap-around
// and with samples that have no place on a chart.
TEST(StripSeries, RangeExtremesMatchAScanAfterWrapping) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fixed seed, so any failure repeats with the same data.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    for (int capacity : {1, 2, 15, 16, 17, 100, 1000}) {
        StripSeries series;
        ASSERT_TRUE(series.Allocate(capacity));
        for (int n = 0; n < capacity * 3 + 5; ++n) {
            const int kind = n % 23;
            // In every 23 pushes there is one NaN, one +inf and one -inf, at fixed offsets.
            series.Push(kind == 5 ? nan : kind == 11 ? inf : kind == 17 ? -inf : value(random));
            // Queries after every seventh push, over 20 random half-open ranges [a, b), including
            // empty ones where a equals b.
            if (n % 7 != 0) continue;
            std::uniform_int_distribution<int> pos(0, series.Count());
            for (int q = 0; q < 20; ++q) {
                int a = pos(random), b = pos(random);
                if (a > b) std::swap(a, b);
                // A default Extremes is the empty result, so a range with no finite sample must
                // also come back empty from Range.
                Extremes expected;
                for (int p = a; p < b; ++p) {
                    const double v = series.At(p);
                    if (std::isfinite(v)) {
                        expected.lo = std::min(expected.lo, v);
                        expected.hi = std::max(expected.hi, v);
                    }
                }
                const Extremes got = series.Range(a, b);
                ASSERT_EQ(expected.lo, got.lo) << capacity << " " << a << ".." << b;
                ASSERT_EQ(expected.hi, got.hi) << capacity << " " << a << ".." << b;
            }
        }
    }
}

TEST(StripSeries, ClearDropsSamplesAndTheirExtremes) {
    StripSeries series;
    ASSERT_TRUE(series.Allocate(20));
    for (int i = 0; i < 30; ++i) series.Push(i);
    series.Clear();
    EXPECT_EQ(0, series.Count());
    EXPECT_TRUE(series.All().Empty());
    series.Push(-2.0);
    EXPECT_EQ(-2.0, series.All().lo);
    EXPECT_EQ(-2.0, series.All().hi);
}

// 1000 samples over 100 columns gives 10 per column, so sample 437 falls in column 43 (437 / 10).
TEST(StripSeries, ColumnsSplitTheCapacityEvenly) {
    StripSeries series;
    ASSERT_TRUE(series.Allocate(1000));
    for (int i = 0; i < 1000; ++i) series.Push(i == 437 ? 50.0 : 0.0);
    std::vector<Extremes> columns;
    series.ColumnExtremes(100, columns);
    ASSERT_EQ(100u, columns.size());
    EXPECT_EQ(43, series.ColumnOf(437, 100));
    for (int c = 0; c < 100; ++c) {
        EXPECT_EQ(c == 43 ? 50.0 : 0.0, columns[c].hi) << c;
        EXPECT_EQ(0.0, columns[c].lo) << c;
    }
    // Scrolled by 10: sample 437 is now at position 427, in column 42.
    for (int i = 0; i < 10; ++i) series.Push(0.0);
    series.ColumnExtremes(100, columns);
    EXPECT_EQ(50.0, columns[42].hi);
    EXPECT_EQ(0.0, columns[43].hi);
}

// Only 30 of 300 slots are filled; at 3 per column they cover columns 0 to 9, and the rest report
// empty.
TEST(StripSeries, ColumnsBeyondTheNewestSampleAreEmpty) {
    StripSeries series;
    ASSERT_TRUE(series.Allocate(300));
    for (int i = 0; i < 30; ++i) series.Push(1.0);
    std::vector<Extremes> columns;
    series.ColumnExtremes(100, columns);
    EXPECT_FALSE(columns[9].Empty());
    EXPECT_TRUE(columns[10].Empty());
    EXPECT_TRUE(columns[99].Empty());
}

}  // namespace
}  // namespace trelvin::ui
