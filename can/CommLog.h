#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trelvin {

namespace commlog_detail {
// Lines are stored in fixed blocks that never move once allocated: a block
// is filled slot by slot and stays where it is, so a reader that has seen a
// line count under the lock can read those lines afterwards without it.
inline constexpr std::size_t kBlockLines = 4096;
struct Block {
    std::unique_ptr<std::string[]> lines{new std::string[kBlockLines]};
};
}  // namespace commlog_detail

// A fixed run of consecutive log lines, taken from a CommLog in a few
// microseconds however long the log is. Reading it needs no lock: it shares
// the log's storage for lines that are already complete and are never
// changed again. It stays valid after the log is cleared or destroyed.
class CommLogLines {
public:
    CommLogLines() = default;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Line i of the run (0 <= i < size()).
    const std::string& operator[](std::size_t i) const {
        const std::size_t at = offset_ + i;
        return blocks_[at / commlog_detail::kBlockLines]->lines[at % commlog_detail::kBlockLines];
    }
    // Index in the log of the run's first line.
    std::size_t First() const { return first_; }
    // The run as a vector of copies.
    std::vector<std::string> ToVector() const;

    class Iterator {
    public:
        Iterator(const CommLogLines* lines, std::size_t i) : lines_(lines), i_(i) {}
        const std::string& operator*() const { return (*lines_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return i_ == other.i_; }

    private:
        const CommLogLines* lines_;
        std::size_t i_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, count_); }

private:
    friend class CommLog;
    // blocks_[0] is the block that holds the run's first line, at slot
    // offset_.
    std::vector<std::shared_ptr<const commlog_detail::Block>> blocks_;
    std::size_t offset_ = 0;
    std::size_t count_ = 0;
    std::size_t first_ = 0;
};

// The communications log: an append-only list of text lines. The worker
// thread appends while the UI thread reads. An append holds the lock only to
// move its line into place; readers take a CommLogLines under the lock
// (a handful of block references, never the lines themselves) and read or
// copy the lines after releasing it, so a reader never holds up an append
// for longer than that, whatever the size of the log, and never sees half a
// line.
class CommLog {
public:
    CommLog() = default;
    ~CommLog();
    CommLog(const CommLog&) = delete;
    CommLog& operator=(const CommLog&) = delete;

    void Append(std::string line);

    // The lines from index `first` on, at most `count` of them, as the log
    // stands now. Lines appended later are not part of the run.
    CommLogLines Lines(std::size_t first = 0, std::size_t count = static_cast<std::size_t>(-1)) const;

    // A copy of every line, in order (copied outside the lock).
    std::vector<std::string> Snapshot() const;
    // A copy of the lines from index `first` on (for refreshing a view).
    std::vector<std::string> SnapshotFrom(std::size_t first) const;
    std::size_t Size() const;
    std::string Last() const;  // "" when empty
    // Empties the log. Runs taken before keep their lines.
    void Clear();

private:
    using BlockPtr = std::shared_ptr<commlog_detail::Block>;

    mutable std::mutex mutex_;
    std::vector<BlockPtr> blocks_;
    std::size_t count_ = 0;
};

}  // namespace trelvin
