/*
 * Stands in for a CAN driver. One mutex guards the receive queue that the test fills and the
 * records of writes, writer threads, resets, filter calls and read timeouts. One condition
 * variable wakes both a blocked ReadFrame and test threads waiting on those records. Every setter
 * and record accessor takes the lock, so a test may script and inspect while a worker thread reads
 * and writes.
 */
#include "tests/support/ScriptedAdapter.h"

#include <algorithm>

namespace trelvin::test {

namespace {
// How often a waiting read looks at the abort signal.
constexpr auto kAbortPoll = std::chrono::milliseconds(1);
}  // namespace

// Bytes past the eighth are dropped, so ten bytes give length 8 and lose the last two.
CanFrame MakeFrame(uint32_t identifier, std::initializer_list<uint8_t> bytes, uint8_t flags) {
    CanFrame frame;
    frame.identifier = identifier;
    frame.flags = flags;
    for (uint8_t b : bytes) {
        if (frame.length == 8) break;
        frame.data[frame.length++] = b;
    }
    return frame;
}

int ScriptedAdapter::ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) {
    // The deadline is fixed once, so wakeups for unrelated changes do not extend the wait, and a
    // timeout of 0 still looks at the queue once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool got = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // readersWaiting_ is raised, with a notify, even when a frame is already queued;
        // WaitUntilReading watches this count.
        readTimeouts_.push_back(timeoutMs);
        ++readersWaiting_;
        changed_.notify_all();
        for (;;) {
            // Abort takes precedence over queued frames: the read returns 0 and leaves them for a
            // later read.
            if (WaitAbort().Raised()) break;
            if (!queue_.empty()) {
                frame = queue_.front();
                queue_.pop_front();
                got = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            // Waits at most kAbortPoll per turn, so the abort signal is seen within about a
            // millisecond even when nothing notifies changed_.
            changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                        deadline - now, kAbortPoll));
        }
        --readersWaiting_;
    }
    // Logging happens after the lock is dropped. A received frame is logged only with flag 1,
    // while a read that gets no frame logs the bare line whatever the flag.
    if (got) {
        if (logFlag == 1) LogFrame(&frame, 0);
        return 1;
    }
    LogFrame(nullptr, 0);
    return 0;
}

int ScriptedAdapter::WriteFrame(const CanFrame& frame, int logFlag) {
    WriteHook hook;
    int result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        written_.push_back(frame);
        writers_.push_back(std::this_thread::get_id());
        result = writeResult_;
        hook = onWrite_;
    }
    changed_.notify_all();
    // A failing write has already been recorded and counted by WaitForWrites; its scripted result
    // is returned unchanged.
    if (result != 1) {
        LogFrame(nullptr, 1);
        return result;
    }
    LogSentFrame(frame, logFlag);
    if (hook) hook(frame, *this);
    return result;
}

int ScriptedAdapter::ResetReceive() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The reset is counted even when the scripted result is a failure.
    ++resets_;
    if (discardOnReset_) queue_.clear();
    return resetResult_;
}

int ScriptedAdapter::SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB,
                                   int remote, int anyRemote) {
    std::lock_guard<std::mutex> lock(mutex_);
    acceptance_.push_back({extended, remote, anyRemote, identifierA, identifierB});
    return acceptanceResult_;
}

void ScriptedAdapter::QueueFrame(const CanFrame& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(frame);
    }
    changed_.notify_all();
}

void ScriptedAdapter::QueueFrames(std::initializer_list<CanFrame> frames) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.insert(queue_.end(), frames.begin(), frames.end());
    }
    changed_.notify_all();
}

void ScriptedAdapter::SetOnWrite(WriteHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onWrite_ = std::move(hook);
}

void ScriptedAdapter::SetWriteResult(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeResult_ = result;
}

void ScriptedAdapter::SetResetResult(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    resetResult_ = result;
}

void ScriptedAdapter::SetAcceptanceResult(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    acceptanceResult_ = result;
}

void ScriptedAdapter::SetDiscardOnReset(bool discard) {
    std::lock_guard<std::mutex> lock(mutex_);
    discardOnReset_ = discard;
}

std::vector<CanFrame> ScriptedAdapter::Written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

std::size_t ScriptedAdapter::WrittenCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_.size();
}

std::vector<std::thread::id> ScriptedAdapter::WriterThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writers_;
}

bool ScriptedAdapter::WaitForWrites(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return written_.size() >= count; });
}

std::vector<uint32_t> ScriptedAdapter::ReadTimeouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return readTimeouts_;
}

bool ScriptedAdapter::WaitUntilReading(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return readersWaiting_ > 0; });
}

int ScriptedAdapter::ResetCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

std::vector<ScriptedAdapter::AcceptanceCall> ScriptedAdapter::AcceptanceCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return acceptance_;
}

std::size_t ScriptedAdapter::QueuedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

}  // namespace trelvin::test
