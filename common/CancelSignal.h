#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trelvin {

// A flag that ends waits early. Raising it wakes every thread sleeping in
// WaitFor and makes Fd() readable, so poll()-based waits can include it.
// It stays raised until Reset().
class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    void Raise();
    void Reset();
    bool Raised() const { return raised_.load(std::memory_order_acquire); }

    // Sleeps up to `duration`; returns true when the signal was raised
    // (possibly before the call), false when the full time passed.
    bool WaitFor(std::chrono::nanoseconds duration) const;

    // An eventfd that is readable while the signal is raised.
    int Fd() const { return fd_; }

private:
    std::atomic<bool> raised_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    int fd_ = -1;
};

}  // namespace trelvin
