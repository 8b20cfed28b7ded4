#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sensor/NotifyTarget.h"
#include "sensor/SensorConnection.h"

namespace trelvin::test {

// A connection whose worker thread really runs, but whose reads and writes
// answer from a script: each answers the next queued result (1 when none is
// queued), and a read puts the next queued value of its item into the cell.
// Every operation is recorded as "read N" or "write N=XXXXXXXX" (the cell's
// value in hex).
class ScriptedConnection final : public SensorConnection {
public:
    ScriptedConnection(CanAdapter& adapter, uint32_t lowest, uint32_t highest, uint32_t bauds, uint32_t nodeId);
    ~ScriptedConnection() override;

    void GetAddressRange(uint32_t& lowest, uint32_t& highest) override;
    int ReadParameter(uint32_t item) override;
    int WriteParameter(uint32_t item) override;
    // Records "download <node hex> <path>", then runs `onDownload` (on the
    // worker thread; default answers 1).
    int DownloadFirmware() override;
    std::function<int(ScriptedConnection&)> onDownload;
    void SetProgressForTest(uint32_t bytes) { SetProgress(bytes); }
    // The barrier of Settle: answers kBarrier.
    int StartStream() override { return kBarrier; }

    void QueueResults(const std::vector<int>& results);
    void QueueReadValues(uint32_t item, std::initializer_list<uint32_t> values);
    std::vector<std::string> Calls() const;

    static constexpr int kBarrier = 77;

private:
    int NextResult();
    uint32_t lowest_, highest_;
    mutable std::mutex mutex_;
    std::deque<int> results_;
    std::map<uint32_t, std::deque<uint32_t>> readValues_;
    std::vector<std::string> calls_;
};

// A notify target that queues what the worker posts.
class QueueTarget final : public NotifyTarget {
public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
    };
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Waits (at most 5 s) for a result of kBarrier and answers the messages
    // queued before it, taking them and the barrier off the queue.
    std::vector<Message> TakeUntilBarrier();
    // Waits (at most 5 s) for one message and takes it off the queue.
    std::vector<Message> TakeOne();
    // Everything queued so far.
    std::vector<Message> TakeAll();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Message> queue_;
};

}  // namespace trelvin::test
