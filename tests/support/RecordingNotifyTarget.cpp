/*
 * Collects posted results under one mutex and wakes waiters through one condition variable, so a
 * worker thread can Post while the test thread reads, waits for a count or takes results one at a
 * time, oldest first.
 */
#include "tests/support/RecordingNotifyTarget.h"

namespace trelvin::test {

void RecordingNotifyTarget::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back({message, wParam, lParam});
    }
    // Notifies only after the lock is released, so a woken waiter can take the mutex at once.
    // notify_all is used because WaitForCount and Take may both be waiting.
    arrived_.notify_all();
}

std::vector<RecordingNotifyTarget::Posted> RecordingNotifyTarget::Results() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

std::size_t RecordingNotifyTarget::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_.size();
}

bool RecordingNotifyTarget::WaitForCount(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return results_.size() >= count; });
}

std::optional<RecordingNotifyTarget::Posted> RecordingNotifyTarget::Take(
    std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before any wait, so a result already recorded returns at once. On
    // timeout nothing is removed.
    if (!arrived_.wait_for(lock, timeout, [&] { return !results_.empty(); })) return std::nullopt;
    Posted first = results_.front();
    results_.erase(results_.begin());
    return first;
}

void RecordingNotifyTarget::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.clear();
}

}  // namespace trelvin::test
