#include "can/CommLog.h"

namespace trelvin {

void CommLog::Append(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> CommLog::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<std::string>(lines_.begin(), lines_.end());
}

std::vector<std::string> CommLog::SnapshotFrom(std::size_t first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (first >= lines_.size()) return {};
    return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                                    lines_.end());
}

std::size_t CommLog::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

std::string CommLog::Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.empty() ? std::string() : lines_.back();
}

void CommLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

}  // namespace trelvin
