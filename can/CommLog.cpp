/*
 * Stores log lines in blocks that are added but never moved, with count_ marking how many slots
 * are filled. Append writes its line under the mutex. Lines copies only block references and an
 * offset, so readers copy the text after releasing the lock. Clear detaches the block list, and
 * runs taken earlier keep their shared blocks.
 */
#include "can/CommLog.h"

#include <algorithm>
#include <utility>

namespace trelvin {

using commlog_detail::Block;
using commlog_detail::kBlockLines;

std::vector<std::string> CommLogLines::ToVector() const {
    std::vector<std::string> out;
    out.reserve(count_);
    for (const std::string& line : *this) out.push_back(line);
    return out;
}

CommLog::~CommLog() = default;

void CommLog::Append(std::string line) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Example: with one block, the line appended when count_ is 4096 needs a second block.
    if (count_ == blocks_.size() * kBlockLines) {
        // The last block is full: allocate the next one without the lock, so
        // that a reader is never kept waiting by the allocation either.
        lock.unlock();
        BlockPtr fresh = std::make_shared<Block>();
        lock.lock();
        // Another thread may have added a block meanwhile.
        if (count_ == blocks_.size() * kBlockLines) blocks_.push_back(std::move(fresh));
    }
    // Example: the line with index 5000 goes to block 1, slot 904.
    blocks_[count_ / kBlockLines]->lines[count_ % kBlockLines] = std::move(line);
    ++count_;
}

CommLogLines CommLog::Lines(std::size_t first, std::size_t count) const {
    CommLogLines run;
    std::lock_guard<std::mutex> lock(mutex_);
    if (first >= count_) {
        run.first_ = count_;
        return run;
    }
    run.first_ = first;
    run.count_ = std::min(count, count_ - first);
    run.offset_ = first % kBlockLines;
    const std::size_t firstBlock = first / kBlockLines;
    // Example: first 5000 with 4000 lines gives endBlock (5000+4000+4095)/4096 = 3, so blocks 1
    // and 2 are shared.
    const std::size_t endBlock = (first + run.count_ + kBlockLines - 1) / kBlockLines;
    run.blocks_.assign(blocks_.begin() + static_cast<std::ptrdiff_t>(firstBlock),
                       blocks_.begin() + static_cast<std::ptrdiff_t>(endBlock));
    return run;
}

std::vector<std::string> CommLog::Snapshot() const { return Lines().ToVector(); }

std::vector<std::string> CommLog::SnapshotFrom(std::size_t first) const {
    return Lines(first).ToVector();
}

std::size_t CommLog::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

std::string CommLog::Last() const {
    const std::size_t size = Size();
    if (size == 0) return std::string();
    // The log may be cleared between the two locked calls; the run is then empty, and the result
    // is "".
    const CommLogLines last = Lines(size - 1, 1);
    return last.empty() ? std::string() : last[0];
}

void CommLog::Clear() {
    std::vector<BlockPtr> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old.swap(blocks_);
        count_ = 0;
    }
    // The lines are freed here, outside the lock.
}

}  // namespace trelvin
