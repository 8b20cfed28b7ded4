/*
 * Keeps a fixed-capacity ring of chart samples with a RangeExtremes tree over the same array.
 * Every write to a slot is followed by an Update of that slot, and every wholesale change by a
 * Rebuild. Positions in Range and in the column methods count from the oldest sample, while slots
 * count from the start of the array; head_ maps one onto the other. revision_ grows on each
 * change.
 */
#include "ui/StripSeries.h"

#include <algorithm>
#include <limits>
#include <new>

namespace trelvin::ui {

namespace {
// Free slots hold NaN, which the extremes leave out, so a block that is only
// partly filled reports the samples it holds and nothing else.
constexpr double kFree = std::numeric_limits<double>::quiet_NaN();
}  // namespace

bool StripSeries::IsValidCapacity(int64_t capacity) {
    return capacity >= 1 && capacity <= kMaxCapacity;
}

bool StripSeries::Allocate(int32_t capacity) {
    if (!IsValidCapacity(capacity)) {
        return false;
    }
    // The array and the tree are both built in locals and moved in only after both succeed, so a
    // failed Allocate leaves the existing series as it was.
    std::unique_ptr<double[]> values(new (std::nothrow) double[static_cast<size_t>(capacity)]);
    if (!values) {
        return false;
    }
    std::fill(values.get(), values.get() + capacity, kFree);
    RangeExtremes extremes;
    try {
        extremes.Rebuild(values.get(), capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    values_ = std::move(values);
    extremes_ = std::move(extremes);
    capacity_ = capacity;
    count_ = 0;
    head_ = 0;
    ++revision_;
    return true;
}

void StripSeries::Clear() {
    // Without an array, only the counters and the revision change.
    if (values_) {
        std::fill(values_.get(), values_.get() + capacity_, kFree);
        extremes_.Rebuild(values_.get(), capacity_);
    }
    count_ = 0;
    head_ = 0;
    ++revision_;
}

void StripSeries::Push(double value) {
    // Before a successful Allocate, nothing is stored.
    if (capacity_ == 0) {
        return;
    }
    int32_t slot;
    if (count_ < capacity_) {
        slot = head_ + count_;
        if (slot >= capacity_) slot -= capacity_;
        ++count_;
    } else {
        // A full ring overwrites its oldest sample: with capacity 4 and head 0, the push writes
        // slot 0 and head moves to 1.
        slot = head_;
        if (++head_ == capacity_) head_ = 0;
    }
    values_[slot] = value;
    extremes_.Update(slot);
    ++revision_;
}

const double* StripSeries::Linearize() {
    if (head_ != 0) {
        // Rotating a full ring puts the oldest sample first; a ring that has
        // wrapped is always full.
        std::rotate(values_.get(), values_.get() + head_, values_.get() + capacity_);
        head_ = 0;
        // Every sample changed slot, so the tree is rebuilt from scratch.
        extremes_.Rebuild(values_.get(), capacity_);
    }
    return values_.get();
}

Extremes StripSeries::Range(int32_t first, int32_t last) const {
    first = std::max(first, 0);
    last = std::min(last, count_);
    if (first >= last) {
        return {};
    }
    // For example, with capacity 10, head 7 and positions [0, 5), start is 7 and the range wraps
    // into slots [7, 10) and [0, 2).
    int32_t start = head_ + first;
    if (start >= capacity_) start -= capacity_;
    const int32_t length = last - first;
    if (start + length <= capacity_) {
        return extremes_.Query(start, start + length);
    }
    Extremes result = extremes_.Query(start, capacity_);
    result.Add(extremes_.Query(0, start + length - capacity_));
    return result;
}

int32_t StripSeries::ColumnOf(int32_t position, int32_t width) const {
    if (capacity_ <= 0) {
        return 0;
    }
    // The product is taken in 64 bits so that a large position times width cannot overflow.
    return static_cast<int32_t>(static_cast<int64_t>(position) * width / capacity_);
}

void StripSeries::ColumnExtremes(int32_t width, std::vector<Extremes>& columns) const {
    columns.assign(static_cast<size_t>(std::max(width, 0)), Extremes{});
    if (width <= 0 || capacity_ <= 0) {
        return;
    }
    const int64_t n = capacity_;
    for (int32_t c = 0; c < width; ++c) {
        // Column c holds the positions p with c <= p * width / n < c + 1.
        const int64_t first = (static_cast<int64_t>(c) * n + width - 1) / width;
        // Later columns start later still, so they keep their empty extremes.
        if (first >= count_) {
            break;
        }
        const int64_t last = ((static_cast<int64_t>(c) + 1) * n + width - 1) / width;
        columns[static_cast<size_t>(c)] = Range(static_cast<int32_t>(first), static_cast<int32_t>(last));
    }
}

}  // namespace trelvin::ui
