#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace trelvin::ui {

// The lowest and highest finite value of a range; empty when the range holds
// no finite value (lo > hi then).
struct Extremes {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool Empty() const { return lo > hi; }
    void Add(const Extremes& other) {
        if (other.lo < lo) lo = other.lo;
        if (other.hi > hi) hi = other.hi;
    }
};

// Lowest and highest value of any slot range of an array that changes one
// slot at a time, without walking the range: slots are grouped in blocks of
// kBlock, and a tree over the blocks holds each subtree's extremes. Changing a
// slot costs one block scan and one walk up the tree; a query costs at most
// two partial block scans and two walks of the tree. NaN and infinities are
// left out (they have no place on a chart).
//
// The array itself belongs to the caller, who announces each changed slot.
class RangeExtremes {
public:
    static constexpr int32_t kBlock = 16;

    // Takes `values` (`size` slots, staying valid until the next Rebuild) and
    // computes everything from scratch.
    void Rebuild(const double* values, int32_t size);
    // Slot `slot` of the array has a new value.
    void Update(int32_t slot);
    // Extremes of slots [first, last).
    Extremes Query(int32_t first, int32_t last) const;
    // Bytes held besides the array, for a size of `size` slots.
    static int64_t BytesFor(int64_t size);

private:
    Extremes ScanSlots(int32_t first, int32_t last) const;

    const double* values_ = nullptr;
    int32_t size_ = 0;
    int32_t blocks_ = 0;
    // Leaves at [blocks_, 2 * blocks_); node i combines 2i and 2i + 1.
    std::vector<Extremes> tree_;
};

}  // namespace trelvin::ui
