#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/vbus/VirtualBus.h"

namespace trelvin::vbus {

// A bus node with a controller's receive queue: a background thread moves
// every frame that arrives into a bounded queue, stamped on arrival, the way
// a CAN controller and its driver buffer frames until the program reads them.
// The stand-in vendor libraries and the simulated sensors are built on it.
class BusPort {
public:
    struct Received {
        WireFrame frame;
        uint64_t stampUs = 0;  // MonotonicUs() at arrival
    };
    using Filter = std::function<bool(const WireFrame&)>;

    explicit BusPort(uint32_t bitsPerSecond, std::string directory = BusDirectory(),
                     std::size_t capacity = 4096);
    ~BusPort();
    BusPort(const BusPort&) = delete;
    BusPort& operator=(const BusPort&) = delete;

    bool Ok() const;
    std::string Error() const;
    uint32_t BitsPerSecond() const;
    // Leaves the bus and joins again at the new rate; the queue is emptied.
    bool SetBitsPerSecond(uint32_t bitsPerSecond);

    // Sends one frame; returns the acknowledgement count (nodes reached), -1
    // when not on the bus.
    int Send(const WireFrame& frame);

    // Takes the oldest queued frame without waiting.
    bool TryPop(Received& out);
    // Waits up to timeoutMs (negative: forever) for a frame. Returns false
    // on timeout or when `cancelFd` (if >= 0) becomes readable.
    bool WaitPop(Received& out, int timeoutMs, int cancelFd = -1);

    std::size_t Pending() const;
    // Drops every frame that has arrived so far, queued or not yet taken
    // from the socket (a controller's receive reset).
    void Clear();
    // Frames for which the filter answers false are dropped on arrival.
    // An empty filter accepts everything.
    void SetFilter(Filter filter);
    // Frames lost because the queue was full.
    uint64_t Overruns() const;

private:
    void StartReader();
    void StopReader();
    void ReaderLoop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::unique_ptr<Node> node_;
    std::deque<Received> queue_;
    std::size_t capacity_;
    Filter filter_;
    uint64_t overruns_ = 0;
    std::thread reader_;
    int stopFd_ = -1;  // eventfd that ends the reader
    int wakeFd_ = -1;  // eventfd signalled on every queued frame (for WaitPop with a cancel fd)
};

}  // namespace trelvin::vbus
