#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sensor/NotifyTarget.h"

namespace trelvin::test {

// A notify target that records every posted result. Safe to post from the
// worker thread while the test thread waits or reads.
class RecordingNotifyTarget final : public NotifyTarget {
public:
    struct Posted {
        uint32_t message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
    };

    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Every result so far, oldest first.
    std::vector<Posted> Results() const;
    std::size_t Count() const;
    // Waits until at least `count` results have arrived; false on timeout.
    bool WaitForCount(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Removes and returns the oldest result, waiting up to `timeout` for one.
    std::optional<Posted> Take(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Posted> results_;
};

}  // namespace trelvin::test
