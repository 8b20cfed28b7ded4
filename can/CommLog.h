#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace trelvin {

// The communications log: an append-only list of text lines. The worker
// thread appends while the UI thread copies; every append and every copy-out
// holds the lock, so no reader ever sees half a line.
class CommLog {
public:
    void Append(std::string line);
    // A copy of every line, in order.
    std::vector<std::string> Snapshot() const;
    // A copy of the lines from index `first` on (for refreshing a view).
    std::vector<std::string> SnapshotFrom(std::size_t first) const;
    std::size_t Size() const;
    std::string Last() const;  // "" when empty
    void Clear();

private:
    mutable std::mutex mutex_;
    // A deque: growing it never moves the lines already stored, so an
    // append under the lock stays cheap however long the log gets.
    std::deque<std::string> lines_;
};

}  // namespace trelvin
