/*
 * Implements a SensorConnection for the dialog tests whose worker thread really runs, and a
 * NotifyTarget that collects what that worker posts. Each read, write and download appends a line
 * to calls_ and takes its answer from results_, all under mutex_. A read also moves the next
 * queued value for its item into the parameter cell through SetParameter. Tests call QueueResults
 * and QueueReadValues before driving the worker, then compare Calls() with the expected script.
 * QueueTarget's Post appends to a deque and wakes the condition variable that TakeUntilBarrier and
 * TakeOne wait on.
 */
#include "tests/dialogs/ScriptedConnection.h"

#include <chrono>
#include <cstdio>

namespace trelvin::test {

ScriptedConnection::ScriptedConnection(CanAdapter& adapter, uint32_t lowest, uint32_t highest, uint32_t bauds,
                                       uint32_t nodeId)
    : SensorConnection(adapter), lowest_(lowest), highest_(highest) {
    supportedBauds_.store(bauds);
    nodeId_.store(nodeId);
}

// StopWorker runs here, before this class's mutex and queues are destroyed, so the worker cannot
// call the overrides below while their members are being torn down.
ScriptedConnection::~ScriptedConnection() { StopWorker(); }

void ScriptedConnection::GetAddressRange(uint32_t& lowest, uint32_t& highest) {
    lowest = lowest_;
    highest = highest_;
}

// Callers already hold mutex_. An empty queue answers 1, so any operation a test leaves unscripted
// still gets an answer.
int ScriptedConnection::NextResult() {
    if (results_.empty()) return 1;
    const int result = results_.front();
    results_.pop_front();
    return result;
}

int ScriptedConnection::ReadParameter(uint32_t item) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("read " + std::to_string(item));
    // operator[] creates an empty deque for an item that was never scripted, so the read leaves
    // that item's cell unchanged.
    auto& values = readValues_[item];
    if (!values.empty()) {
        SetParameter(item, values.front());
        values.pop_front();
    }
    return NextResult();
}

int ScriptedConnection::WriteParameter(uint32_t item) {
    std::lock_guard<std::mutex> lock(mutex_);
    char text[40];
    // The cell is printed as eight hex digits, so item 3 holding 255 gives "write 3=000000FF". At
    // most 26 characters, which fits in 40.
    std::snprintf(text, sizeof text, "write %u=%08X", item, GetParameter(item));
    calls_.push_back(text);
    return NextResult();
}

int ScriptedConnection::DownloadFirmware() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        char text[32];
        std::snprintf(text, sizeof text, "download %X ", GetFirmwareNode());
        calls_.push_back(text + GetFirmwarePath());
    }
    // With no callback set, the download answers 1, the same default that NextResult uses.
    return onDownload ? onDownload(*this) : 1;
}

void ScriptedConnection::QueueResults(const std::vector<int>& results) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.insert(results_.end(), results.begin(), results.end());
}

void ScriptedConnection::QueueReadValues(uint32_t item, std::initializer_list<uint32_t> values) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& queue = readValues_[item];
    queue.insert(queue.end(), values);
}

std::vector<std::string> ScriptedConnection::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// lParam is ignored. Only the message and wParam reach the test.
void QueueTarget::Post(uint32_t message, uintptr_t wParam, intptr_t) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({message, wParam});
    }
    // The waiters are woken after the lock is released, so they can take mutex_ at once.
    posted_.notify_all();
}

std::vector<QueueTarget::Message> QueueTarget::TakeUntilBarrier() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto isBarrier = [](const Message& m) { return m.wParam == ScriptedConnection::kBarrier; };
    std::vector<Message> before;
    // The predicate scans the whole queue, because the barrier may arrive behind other messages.
    // If 5 s pass without one, wait_for answers false.
    const bool seen = posted_.wait_for(lock, std::chrono::seconds(5), [&] {
        for (const Message& m : queue_)
            if (isBarrier(m)) return true;
        return false;
    });
    // On timeout nothing is taken, so the queue stays as it was for a later call.
    if (!seen) return before;
    while (!queue_.empty()) {
        const Message m = queue_.front();
        queue_.pop_front();
        // The barrier is removed but not returned. Anything posted after it stays queued.
        if (isBarrier(m)) break;
        before.push_back(m);
    }
    return before;
}

std::vector<QueueTarget::Message> QueueTarget::TakeOne() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<Message> one;
    // On timeout the vector comes back empty instead of blocking the test.
    if (posted_.wait_for(lock, std::chrono::seconds(5), [&] { return !queue_.empty(); })) {
        one.push_back(queue_.front());
        queue_.pop_front();
    }
    return one;
}

// This does not wait. It takes only what has already been posted.
std::vector<QueueTarget::Message> QueueTarget::TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Message> all(queue_.begin(), queue_.end());
    queue_.clear();
    return all;
}

}  // namespace trelvin::test
