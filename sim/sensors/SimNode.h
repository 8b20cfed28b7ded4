#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/CancelSignal.h"
#include "sim/sensors/FaultInjector.h"
#include "sim/vbus/BusPort.h"

namespace trelvin {
class Clock;
}

namespace trelvin::sim {

// One frame a simulated node wants to send, with what it is (the fault modes
// treat replies, firmware segment replies and data frames differently).
struct Outgoing {
    enum class Kind { kReply, kSegmentReply, kData, kAnnounce };
    vbus::WireFrame frame;
    Kind kind = Kind::kReply;
};
using Outbox = std::vector<Outgoing>;

// A simulated node on the virtual CAN bus with its own thread. It receives
// through a BusPort (whose thread drains the socket at once), hands every
// frame to the derived class under the state lock, sends what the derived
// class puts in the outbox, and calls Tick when the derived class asked to be
// called again (periodic data frames). The fault modes are applied here.
//
// Time: the node reads its clock for every schedule (Tick's `nowMs`); a test
// may inject a VirtualClock, advance it and call Wake(). Without Wake the
// thread looks at the clock again at least every `idleWaitMs`.
class SimNode {
public:
    struct Settings {
        uint32_t bitsPerSecond = 250000;
        std::string busDirectory;  // empty: vbus::BusDirectory()
        Clock* clock = nullptr;    // nullptr: the steady clock
        FaultConfig fault;
        uint32_t idleWaitMs = 20;
        std::size_t recordLimit = 200000;  // received frames kept for inspection
    };
    struct Received {
        vbus::WireFrame frame;
        uint64_t stampUs = 0;
    };
    using FrameListener = std::function<void(const Received&)>;

    explicit SimNode(const Settings& settings);
    virtual ~SimNode();
    SimNode(const SimNode&) = delete;
    SimNode& operator=(const SimNode&) = delete;

    // Joins the bus, powers the node up (its announcement is sent before
    // Start returns) and starts the thread. False when the bus cannot be
    // joined (Error() says why).
    bool Start();
    // Stops the thread and leaves the bus (the socket file is removed).
    void Stop();
    bool Running() const { return running_.load(); }
    std::string Error() const;

    // A simulated power cycle: stored settings (node ID, bit rate...) take
    // effect and a node that dropped off the bus joins it again. Returns when
    // the power-up has been carried out.
    void PowerUp();
    // Wakes the thread to look at the clock now (after advancing a VirtualClock).
    void Wake() { wake_.Raise(); }

    // Called on the node's thread for every frame received; set before Start.
    void SetFrameListener(FrameListener listener);

    uint32_t BitsPerSecond() const { return bitsPerSecond_.load(); }
    // False while the node is off the bus (stopped, or dropped off by a fault).
    bool OnBus() const { return onBus_.load(); }
    uint64_t FramesSent() const { return framesSent_.load(); }
    uint32_t PowerUps() const { return powerUps_.load(); }

    // Every frame received so far (up to the record limit), oldest first.
    std::vector<Received> ReceivedFrames() const;
    std::size_t ReceivedCount() const;
    // Waits until a frame from index `from` on satisfies `match`; true when
    // one did within `timeoutMs`.
    bool WaitForReceived(const std::function<bool(const vbus::WireFrame&)>& match, int timeoutMs,
                         std::size_t from = 0) const;

protected:
    // Derived classes implement these; all three run with StateMutex() held.
    virtual void HandleFrame(const vbus::WireFrame& frame, uint32_t nowMs, Outbox& out) = 0;
    // Periodic work; returns the milliseconds until it wants to run again.
    virtual uint32_t Tick(uint32_t nowMs, Outbox& out) = 0;
    // A power-up: load stored settings, announce. May call SetPowerUpBitsPerSecond.
    virtual void OnPowerUp(uint32_t nowMs, Outbox& out) = 0;

    // With StateMutex() held, from HandleFrame: carry out a power-up once the
    // frame is handled (a reset command).
    void RequestPowerUp() { powerUpPending_ = true; }
    // From OnPowerUp: the bit rate the node joins the bus with.
    void SetPowerUpBitsPerSecond(uint32_t bps) { powerUpBps_ = bps; }

    std::mutex& StateMutex() const { return stateMutex_; }
    Clock& NodeClock() const { return *clock_; }
    const FaultInjector& Faults() const { return faults_; }
    // Derived destructors call this first, so that the thread never runs
    // into a half-destroyed object.
    void StopThread();

private:
    void Run();
    void DoPowerUp();
    void Dispatch(const Outbox& out);
    bool SendOne(const vbus::WireFrame& frame);
    void DropOffBus();
    void Record(const vbus::BusPort::Received& rx);

    Settings settings_;
    Clock* clock_;
    FaultInjector faults_;  // thread (or Start) only

    mutable std::mutex stateMutex_;
    bool powerUpPending_ = false;  // under stateMutex_
    uint32_t powerUpBps_ = 0;      // under stateMutex_

    std::unique_ptr<vbus::BusPort> port_;  // the node's thread only, once started
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    CancelSignal wake_;
    CancelSignal stopSignal_;
    std::atomic<uint32_t> bitsPerSecond_{0};
    std::atomic<bool> onBus_{false};
    std::atomic<uint64_t> framesSent_{0};
    std::atomic<uint32_t> powerUps_{0};

    mutable std::mutex controlMutex_;
    std::condition_variable controlCv_;
    uint64_t powerUpRequests_ = 0;  // under controlMutex_
    uint64_t powerUpsDone_ = 0;     // under controlMutex_
    std::string error_;             // under controlMutex_

    mutable std::mutex recordMutex_;
    mutable std::condition_variable recordCv_;
    std::vector<Received> received_;
    std::size_t receivedTotal_ = 0;
    FrameListener listener_;
};

}  // namespace trelvin::sim
