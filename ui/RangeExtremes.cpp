/*
 * Answers the minimum and maximum over any range of slots in a borrowed array of doubles, skipping
 * values that are not finite. Slots are grouped in blocks of kBlock. Each block's extremes are a
 * leaf, from index blocks_ on, of an implicit binary tree in tree_, where node i has children 2i
 * and 2i+1. Query scans the partial blocks at both ends directly and combines the whole blocks
 * through the tree. Rebuild must run before Update or Query, and Update must follow each change to
 * a slot.
 */
#include "ui/RangeExtremes.h"

#include <algorithm>
#include <cmath>

namespace trelvin::ui {

void RangeExtremes::Rebuild(const double* values, int32_t size) {
    values_ = values;
    size_ = size;
    // The count rounds up: 10 slots with a kBlock of 4 give 3 blocks, the last holding 2 slots.
    blocks_ = (size + kBlock - 1) / kBlock;
    tree_.assign(2 * static_cast<size_t>(blocks_), Extremes{});
    for (int32_t b = 0; b < blocks_; ++b) {
        tree_[blocks_ + b] = ScanSlots(b * kBlock, std::min(size_, (b + 1) * kBlock));
    }
    // Parents are filled from the highest index down to 1, so both children are ready first; index
    // 0 stays unused.
    for (int32_t i = blocks_ - 1; i >= 1; --i) {
        tree_[i] = tree_[2 * i];
        tree_[i].Add(tree_[2 * i + 1]);
    }
}

void RangeExtremes::Update(int32_t slot) {
    if (slot < 0 || slot >= size_) {
        return;
    }
    // Only the changed slot's block is rescanned, then every ancestor up to the root is
    // recombined.
    const int32_t block = slot / kBlock;
    int32_t node = blocks_ + block;
    tree_[node] = ScanSlots(block * kBlock, std::min(size_, (block + 1) * kBlock));
    for (node /= 2; node >= 1; node /= 2) {
        Extremes combined = tree_[2 * node];
        combined.Add(tree_[2 * node + 1]);
        tree_[node] = combined;
    }
}

Extremes RangeExtremes::Query(int32_t first, int32_t last) const {
    first = std::max(first, 0);
    last = std::min(last, size_);
    if (first >= last) {
        return {};
    }
    // For example, with kBlock 4, first 3 and last 14: firstFull is 1 and lastFull is 3. Slot 3
    // and slots 12-13 are scanned directly, and blocks 1-2 come from the tree.
    const int32_t firstFull = (first + kBlock - 1) / kBlock;  // first block wholly inside
    const int32_t lastFull = last / kBlock;                   // one past the last whole block
    if (firstFull >= lastFull) {
        return ScanSlots(first, last);
    }
    Extremes result = ScanSlots(first, firstFull * kBlock);
    result.Add(ScanSlots(lastFull * kBlock, last));
    // This is a bottom-up walk over the half-open leaf range [l, r). A left bound on a right child
    // and a right bound just past a left child are added alone, then both bounds move up a level.
    for (int32_t l = firstFull + blocks_, r = lastFull + blocks_; l < r; l /= 2, r /= 2) {
        if (l & 1) result.Add(tree_[l++]);
        if (r & 1) result.Add(tree_[--r]);
    }
    return result;
}

int64_t RangeExtremes::BytesFor(int64_t size) {
    // This is the size of tree_ for a given slot count, two Extremes per block; the values
    // themselves are not counted.
    return 2 * ((size + kBlock - 1) / kBlock) * static_cast<int64_t>(sizeof(Extremes));
}

Extremes RangeExtremes::ScanSlots(int32_t first, int32_t last) const {
    Extremes result;
    for (int32_t i = first; i < last; ++i) {
        const double v = values_[i];
        if (std::isfinite(v)) {
            result.lo = std::min(result.lo, v);
            result.hi = std::max(result.hi, v);
        }
    }
    return result;
}

}  // namespace trelvin::ui
