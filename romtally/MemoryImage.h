#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trelvin::romtally {

// The address range laid out as bytes: two image bytes per address unit,
// held as a table of 256-byte blocks filled with FFh, plus one spare block
// after the range that takes the data of records starting at its end or
// running past it. The spare block is never summed.
class MemoryImage {
public:
    static constexpr size_t kBlockSize = 256;
    static constexpr size_t kMaxBlocks = 2560;  // the block table's size, spare included

    // Sets the image up for span address units (a multiple of 100h). Returns
    // false when the block table cannot hold span (more than 4FF00h units)
    // or the memory cannot be had.
    bool Allocate(uint64_t span);

    // Image size without the spare block: 2 x span.
    size_t Size() const { return size_; }
    const uint8_t* Bytes() const { return bytes_.get(); }

    // Copies n data bytes to offset on. offset is at most Size(); what runs
    // past the spare block is dropped (a record holds at most 254 data bytes,
    // so that never happens for a record that starts in the range).
    void Place(size_t offset, const uint8_t* data, size_t n);

    // The 16-bit checksum: the little-endian words of the image summed
    // modulo 2^32, the carry folded in once, complemented.
    uint16_t Checksum() const;

private:
    // The blocks sit back to back in one allocation; that changes nothing
    // but the number of calls to the allocator.
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

}  // namespace trelvin::romtally
