#include "romtally/MemoryImage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace trelvin::romtally {

bool MemoryImage::Allocate(uint64_t span) {
    const uint64_t blocks = 2 * span / kBlockSize + 1;
    if (span == 0 || blocks > kMaxBlocks) return false;
    const size_t total = static_cast<size_t>(blocks * kBlockSize);
    bytes_.reset(new (std::nothrow) uint8_t[total]);
    if (!bytes_) return false;
    std::memset(bytes_.get(), 0xFF, total);
    size_ = static_cast<size_t>(2 * span);
    return true;
}

void MemoryImage::Place(size_t offset, const uint8_t* data, size_t n) {
    const size_t total = size_ + kBlockSize;
    if (offset >= total) return;
    std::memcpy(bytes_.get() + offset, data, std::min(n, total - offset));
}

uint16_t MemoryImage::Checksum() const {
    // The words' sum is the low bytes' sum plus 256 times the high bytes'
    // sum; two byte sums make a loop the compiler can widen.
    uint64_t low = 0, high = 0;
    const uint8_t* p = bytes_.get();
    for (size_t i = 0; i + 1 < size_; i += 2) {
        low += p[i];
        high += p[i + 1];
    }
    const uint32_t sum = static_cast<uint32_t>(low + (high << 8));
    return static_cast<uint16_t>(~(sum + (sum >> 16)));
}

}  // namespace trelvin::romtally
