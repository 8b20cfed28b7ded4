#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "can/CanAdapter.h"
#include "can/CanFrame.h"

namespace trelvin::test {

// A frame with the given identifier and data bytes (length = number of
// bytes, at most eight); `flags` as in CanFrame (kExtended, kRemote).
CanFrame MakeFrame(uint32_t identifier, std::initializer_list<uint8_t> bytes,
                   uint8_t flags = 0);

// A CAN adapter driven by the test instead of a bus.
//
// Receive side: frames queued with QueueFrame are the frames that "arrive";
// ReadFrame hands them out oldest first and, when none is queued, blocks in
// real time up to its timeout. A frame queued from another thread (or from
// the write hook) wakes a waiting read. Like the drivers, ReadFrame returns 0
// promptly while WaitAbort() is raised.
//
// Transmit side: every WriteFrame is recorded; the write hook, when set, runs
// after each recorded write (without the adapter's lock held) and typically
// queues the sensor's reply.
//
// Logging follows the Systec/PEAK drivers: written frames as TX lines (log
// flag 0: "TX->[RESERVED]"), received frames as RX lines when the log flag
// is 1, a bare "RX<-" when a read ends without a frame, a bare "TX->" when a
// write fails.
class ScriptedAdapter : public CanAdapter {
public:
    using WriteHook = std::function<void(const CanFrame& written, ScriptedAdapter& adapter)>;

    struct AcceptanceCall {
        int extended, remote, anyRemote;
        uint32_t identifierA, identifierB;
    };

    int ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) override;
    int WriteFrame(const CanFrame& frame, int logFlag) override;
    int ResetReceive() override;
    int SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB, int remote,
                      int anyRemote) override;

    // ---- Script ----
    void QueueFrame(const CanFrame& frame);
    void QueueFrames(std::initializer_list<CanFrame> frames);
    void SetOnWrite(WriteHook hook);
    void SetKind(int kind) { kind_ = kind; }
    // Results of the operations (defaults: write 1, reset 1, acceptance 1).
    // A failing write is recorded but not handed to the hook.
    void SetWriteResult(int result);
    void SetResetResult(int result);
    void SetAcceptanceResult(int result);
    // When true, ResetReceive discards the queued frames, as a driver
    // discards frames already waiting. Default false: queued frames stand for
    // frames that arrive later, so a reset before the read keeps them.
    void SetDiscardOnReset(bool discard);

    // ---- Records ----
    std::vector<CanFrame> Written() const;
    std::size_t WrittenCount() const;
    // The thread that wrote each frame, in the order of Written().
    std::vector<std::thread::id> WriterThreads() const;
    // Waits until at least `count` frames were written; false on timeout.
    bool WaitForWrites(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The timeout of every ReadFrame call so far.
    std::vector<uint32_t> ReadTimeouts() const;
    // Waits until a ReadFrame is blocked waiting for a frame; false on timeout.
    bool WaitUntilReading(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    int ResetCount() const;
    std::vector<AcceptanceCall> AcceptanceCalls() const;
    std::size_t QueuedCount() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<CanFrame> queue_;
    std::vector<CanFrame> written_;
    std::vector<std::thread::id> writers_;
    std::vector<uint32_t> readTimeouts_;
    std::vector<AcceptanceCall> acceptance_;
    WriteHook onWrite_;
    int writeResult_ = 1;
    int resetResult_ = 1;
    int acceptanceResult_ = 1;
    bool discardOnReset_ = false;
    int resets_ = 0;
    int readersWaiting_ = 0;
};

}  // namespace trelvin::test
