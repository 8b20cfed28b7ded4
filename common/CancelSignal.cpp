/*
 * Keeps the raised state in an atomic flag and mirrors it in an eventfd counter, so
 * condition-variable waiters and poll() users see the same state. Raise and Reset change both
 * under the mutex.
 */
#include "common/CancelSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace trelvin {

CancelSignal::CancelSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void CancelSignal::Raise() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first Raise writes, so the eventfd counter never exceeds 1 and one read in
        // Reset empties it.
        if (raised_.exchange(true, std::memory_order_acq_rel)) return;
        if (fd_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
        }
    }
    cv_.notify_all();
}

void CancelSignal::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!raised_.exchange(false, std::memory_order_acq_rel)) return;
    if (fd_ >= 0) {
        uint64_t value = 0;
        [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
    }
}

bool CancelSignal::WaitFor(std::chrono::nanoseconds duration) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, duration, [this] { return Raised(); });
}

}  // namespace trelvin
