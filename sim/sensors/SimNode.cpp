/*
 * Runs a simulated sensor on its own thread against a virtual bus port. Start powers up on the
 * caller's thread, then launches Run. Run waits for frames, hands them to HandleFrame, calls Tick
 * when the schedule falls due, and sends what these queued through Dispatch, where fault injection
 * may delay, flood or drop the node off the bus. Sensor state is touched under stateMutex_,
 * power-up requests and the error text under controlMutex_, and the received-frame record under
 * recordMutex_.
 */
#include "sim/sensors/SimNode.h"

#include <algorithm>
#include <chrono>

#include "common/Clock.h"

namespace trelvin::sim {

namespace {

// Signed distance from `now` to `due` on a wrapping millisecond clock.
int32_t Until(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now); }

}  // namespace

SimNode::SimNode(const Settings& settings)
    : settings_(settings),
      clock_(settings.clock ? settings.clock : &SystemClock()),
      faults_(settings.fault),
      bitsPerSecond_(settings.bitsPerSecond) {
    if (settings_.busDirectory.empty()) settings_.busDirectory = vbus::BusDirectory();
    // An idle wait of 0 would make Run spin without blocking, so it is raised to 1 ms.
    if (settings_.idleWaitMs == 0) settings_.idleWaitMs = 1;
}

SimNode::~SimNode() { Stop(); }

std::string SimNode::Error() const {
    std::lock_guard<std::mutex> lock(controlMutex_);
    return error_;
}

bool SimNode::Start() {
    if (running_.load()) return true;
    stop_ = false;
    stopSignal_.Reset();
    wake_.Reset();
    // Clearing the port makes DoPowerUp open a fresh one. If that port fails, Start returns false
    // with no thread running, and Error holds the reason.
    port_.reset();
    DoPowerUp();
    if (!port_ || !port_->Ok()) {
        port_.reset();
        onBus_ = false;
        return false;
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SimNode::StopThread() {
    if (thread_.joinable()) {
        stop_ = true;
        // Both signals are raised, so a reply delay waiting on stopSignal_ and a WaitPop waiting
        // on wake_'s descriptor both return at once.
        stopSignal_.Raise();
        wake_.Raise();
        thread_.join();
    }
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        running_ = false;
    }
    controlCv_.notify_all();
}

void SimNode::Stop() {
    StopThread();
    port_.reset();
    onBus_ = false;
}

void SimNode::PowerUp() {
    std::unique_lock<std::mutex> lock(controlMutex_);
    if (!running_.load()) return;
    // Each request takes a ticket. The caller waits until Run has served that many power-ups, for
    // at most 10 s, or until the node stops.
    const uint64_t ticket = ++powerUpRequests_;
    wake_.Raise();
    controlCv_.wait_for(lock, std::chrono::seconds(10),
                        [&] { return powerUpsDone_ >= ticket || !running_.load(); });
}

void SimNode::SetFrameListener(FrameListener listener) { listener_ = std::move(listener); }

std::vector<SimNode::Received> SimNode::ReceivedFrames() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return received_;
}

std::size_t SimNode::ReceivedCount() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return receivedTotal_;
}

bool SimNode::WaitForReceived(const std::function<bool(const vbus::WireFrame&)>& match,
                              int timeoutMs, std::size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(recordMutex_);
    std::size_t i = from;
    for (;;) {
        // Scanning starts at `from` and resumes at the last index after each wakeup, so each
        // recorded frame is matched once. After the deadline, frames that arrived in the meantime
        // get one last scan.
        for (; i < received_.size(); ++i)
            if (match(received_[i].frame)) return true;
        if (recordCv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; i < received_.size(); ++i)
                if (match(received_[i].frame)) return true;
            return false;
        }
    }
}

void SimNode::Run() {
    uint32_t nextTick = clock_->TickMs();
    uint32_t nextFlood = nextTick;
    while (!stop_.load()) {
        bool powerUp;
        {
            std::lock_guard<std::mutex> lock(controlMutex_);
            // Power-up requests are served before any frame or tick.
            powerUp = powerUpRequests_ > powerUpsDone_;
        }
        if (powerUp) {
            DoPowerUp();
            {
                std::lock_guard<std::mutex> lock(controlMutex_);
                powerUpsDone_ = powerUpRequests_;
            }
            controlCv_.notify_all();
            // After a power-up, the next tick falls due at once.
            nextTick = clock_->TickMs();
            continue;
        }
        if (!port_ || !port_->Ok()) {  // off the bus: wait for a power-up or the end
            wake_.WaitFor(std::chrono::milliseconds(settings_.idleWaitMs));
            wake_.Reset();
            continue;
        }

        uint32_t now = clock_->TickMs();
        // Waits until the next tick, for at most idleWaitMs; an overdue tick gives 0. With
        // nextTick 1005, now 1000 and idleWaitMs 1, the wait is 1.
        int32_t wait = std::clamp<int32_t>(Until(nextTick, now), 0,
                                           static_cast<int32_t>(settings_.idleWaitMs));
        const uint32_t floodEvery = faults_.FloodIntervalMs();
        if (floodEvery) wait = std::min(wait, std::max<int32_t>(Until(nextFlood, now), 0));

        vbus::BusPort::Received rx;
        // wake_'s descriptor lets PowerUp and StopThread cut the wait short.
        const bool got = port_->WaitPop(rx, wait, wake_.Fd());
        if (wake_.Raised()) wake_.Reset();
        if (stop_.load()) break;

        if (got) {
            Record(rx);
            Outbox out;
            bool powerUpNow;
            {
                std::lock_guard<std::mutex> lock(stateMutex_);
                // HandleFrame may request a restart through powerUpPending_. DoPowerUp locks
                // stateMutex_ itself, so the restart runs only after the lock is released and the
                // replies are dispatched.
                HandleFrame(rx.frame, clock_->TickMs(), out);
                powerUpNow = powerUpPending_;
                powerUpPending_ = false;
            }
            Dispatch(out);
            if (powerUpNow) DoPowerUp();
            nextTick = clock_->TickMs();  // the frame may have changed the schedule
        }

        now = clock_->TickMs();
        // port_ is checked again because Dispatch may have dropped the node off the bus.
        if (Until(nextTick, now) <= 0 && port_) {
            Outbox out;
            uint32_t delay;
            {
                std::lock_guard<std::mutex> lock(stateMutex_);
                delay = Tick(now, out);
            }
            Dispatch(out);
            // A delay of 0 is raised to 1 ms, so Tick cannot run twice in the same millisecond.
            nextTick = now + std::max<uint32_t>(delay, 1);
        }
        if (floodEvery && port_ && Until(nextFlood, now) <= 0) {
            SendOne(faults_.NextForeignFrame());
            nextFlood = now + floodEvery;
        }
    }
}

void SimNode::DoPowerUp() {
    Outbox out;
    uint32_t bps;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        powerUpBps_ = bitsPerSecond_.load();
        powerUpPending_ = false;
        OnPowerUp(clock_->TickMs(), out);
        // The rate is read back after OnPowerUp, so a rate the sensor sets during power-up is the
        // one the port gets.
        bps = powerUpBps_;
    }
    faults_.Restart();
    if (!port_)
        port_ = std::make_unique<vbus::BusPort>(bps, settings_.busDirectory);
    else if (port_->BitsPerSecond() != bps || !port_->Ok())
        port_->SetBitsPerSecond(bps);
    // Setting bitsPerSecond_ to the applied rate means the next power-up starts from it.
    bitsPerSecond_ = bps;
    onBus_ = port_->Ok();
    if (!port_->Ok()) {
        std::lock_guard<std::mutex> lock(controlMutex_);
        error_ = port_->Error();
    }
    ++powerUps_;
    // Frames queued by OnPowerUp go out only once the port is open.
    Dispatch(out);
}

void SimNode::Dispatch(const Outbox& out) {
    for (const Outgoing& o : out) {
        // Checked before every frame, so a drop, a stop or a silent fault halts the rest of the
        // outbox.
        if (stop_.load() || !port_ || !port_->Ok() || faults_.Silent()) return;
        switch (o.kind) {
            case Outgoing::Kind::kData:
                if (faults_.DropBeforeDataFrame()) return DropOffBus();
                break;
            case Outgoing::Kind::kSegmentReply:
                if (faults_.DropBeforeSegmentReply()) return DropOffBus();
                // Segment replies also receive the reply delay and the bursts.
                [[fallthrough]];
            case Outgoing::Kind::kReply:
                if (const uint32_t delay = faults_.ReplyDelayMs()) {
                    // A Stop during the delay abandons the rest of the outbox.
                    if (stopSignal_.WaitFor(std::chrono::milliseconds(delay))) return;
                }
                // A burst may be billions of frames long: Stop ends it.
                for (uint32_t i = faults_.BurstBeforeReply(); i > 0; --i) {
                    if (stop_.load()) return;
                    SendOne(faults_.NextForeignFrame());
                }
                break;
            case Outgoing::Kind::kAnnounce:
                break;
        }
        SendOne(o.frame);
    }
}

bool SimNode::SendOne(const vbus::WireFrame& frame) {
    // The count includes sends the port refuses.
    ++framesSent_;
    return port_->Send(frame) > 0;
}

void SimNode::DropOffBus() {
    port_.reset();
    onBus_ = false;
}

void SimNode::Record(const vbus::BusPort::Received& rx) {
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        ++receivedTotal_;
        // Frames past recordLimit are counted but not kept, so WaitForReceived never matches them.
        if (received_.size() < settings_.recordLimit) received_.push_back({rx.frame, rx.stampUs});
    }
    recordCv_.notify_all();
    // The listener runs on the node's thread without any lock held.
    if (listener_) listener_({rx.frame, rx.stampUs});
}

}  // namespace trelvin::sim
