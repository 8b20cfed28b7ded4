#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sensor/SensorConnection.h"

namespace trelvin::test {

// A connection whose operations record what the worker asked for and, while
// their kind is held, stay inside the operation until the test releases it
// (or the worker is told to quit). Each operation answers 100 + its request kind,
// so posted results show which operation produced them.
class ProbeConnection : public SensorConnection {
public:
    struct Call {
        RequestKind kind;
        uint32_t item;  // request item, stop flag or firmware node
        bool operator==(const Call&) const = default;
    };

    using SensorConnection::SensorConnection;
    ~ProbeConnection() override { StopWorker(); }

    static constexpr uint32_t kImageSize = 1234;

    static int ResultOf(RequestKind kind) { return 100 + kind; }

    int ReadParameter(uint32_t item) override { return Enter(kRequestRead, item); }
    int WriteParameter(uint32_t item) override { return Enter(kRequestWrite, item); }
    int StartStream() override { return Enter(kRequestStartStream, 0); }
    int ReadSample() override { return Enter(kRequestSample, 0); }
    int StopStream() override { return Enter(kRequestStopStream, GetStopFlag()); }
    int DownloadFirmware() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            firmwarePaths_.push_back(GetFirmwarePath());
        }
        const int result = Enter(kRequestFirmwareDownload, GetFirmwareNode());
        SetProgress(kImageSize);  // as if the whole image had been sent
        return result;
    }

    // Operations of a held kind stay inside until released.
    void Hold(RequestKind kind) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ |= 1u << kind;
    }
    void Release(RequestKind kind) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ &= ~(1u << kind);
        }
        changed_.notify_all();
    }
    void ReleaseAll() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = 0;
        }
        changed_.notify_all();
    }
    // Waits until `count` operations have been entered.
    bool WaitEntered(std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<std::string> FirmwarePaths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return firmwarePaths_;
    }

    // Protected helpers, opened up for the tests.
    using SensorConnection::Pause;
    using SensorConnection::QuitRequested;
    using SensorConnection::SetRevisionText;
    void SetLiveValue(int index, double value) { liveValues_[index] = value; }

private:
    int Enter(RequestKind kind, uint32_t item) {
        std::unique_lock<std::mutex> lock(mutex_);
        calls_.push_back({kind, item});
        changed_.notify_all();
        while ((held_ & (1u << kind)) != 0 && !QuitRequested())
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        return ResultOf(kind);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned held_ = 0;
    std::vector<Call> calls_;
    std::vector<std::string> firmwarePaths_;
};

}  // namespace trelvin::test
