#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/RangeExtremes.h"

namespace trelvin::ui {

// The samples of a strip chart: the last `Capacity()` values, oldest first,
// kept in a ring so that adding a sample never moves the others, plus the
// extremes of any run of samples (RangeExtremes) so that a chart finds the
// lowest and highest sample of each pixel column without walking them all.
//
// Positions count from the oldest sample held (0) to the newest
// (Count() - 1); sample number n on the chart's X axis is position n - 1.
class StripSeries {
public:
    // The largest buffer a graph accepts: 10 million samples take about
    // 100 MB with their extremes; more would let a mistyped size take the
    // machine's memory.
    static constexpr int32_t kMaxCapacity = 10'000'000;

    // True when `capacity` lies in 1..kMaxCapacity.
    static bool IsValidCapacity(int64_t capacity);

    // Makes room for `capacity` samples and empties the series. Answers false,
    // leaving the series as it was, when the capacity is out of range or the
    // memory cannot be had.
    bool Allocate(int32_t capacity);
    // Drops every sample; the capacity stays.
    void Clear();
    // Adds `value` as the newest sample; when full, the oldest one goes.
    // Constant time. Does nothing while no room is allocated.
    void Push(double value);

    int32_t Capacity() const { return capacity_; }
    int32_t Count() const { return count_; }
    bool Full() const { return capacity_ > 0 && count_ == capacity_; }
    // The sample at `position` (0 = oldest), 0 <= position < Count().
    double At(int32_t position) const {
        const int32_t slot = head_ + position;
        return values_[slot < capacity_ ? slot : slot - capacity_];
    }
    // The samples, oldest first, in one array of Count() values (nullptr when
    // none is allocated). Reorders the ring in place when it has wrapped, so
    // it costs one pass over the samples; meant for exports, not for drawing.
    const double* Linearize();

    // Lowest and highest finite sample of positions [first, last).
    Extremes Range(int32_t first, int32_t last) const;
    Extremes All() const { return Range(0, count_); }

    // Counts every change (Push, Clear, Allocate), so a view can tell
    // whether it has drawn the current samples.
    uint64_t Revision() const { return revision_; }

    // Pixel columns of a chart `width` columns wide whose X axis spans the
    // whole capacity (sample numbers 1 to Capacity()): position p lies in
    // column floor(p * width / Capacity()).
    int32_t ColumnOf(int32_t position, int32_t width) const;
    // For width <= Capacity(): the extremes of every column's samples
    // (empty for columns without samples), `width` entries.
    void ColumnExtremes(int32_t width, std::vector<Extremes>& columns) const;

private:
    std::unique_ptr<double[]> values_;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    int32_t head_ = 0;  // slot of the oldest sample
    uint64_t revision_ = 0;
    RangeExtremes extremes_;
};

}  // namespace trelvin::ui
