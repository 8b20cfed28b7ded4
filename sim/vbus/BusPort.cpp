#include "sim/vbus/BusPort.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace trelvin::vbus {

namespace {

void Signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

// Frames taken from the socket between two looks at the stop signal.
constexpr int kReadBatch = 256;

void Consume(int fd) {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
}

}  // namespace

BusPort::BusPort(uint32_t bitsPerSecond, std::string directory, std::size_t capacity)
    : node_(std::make_unique<Node>(bitsPerSecond, std::move(directory))),
      capacity_(capacity),
      stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    StartReader();
}

BusPort::~BusPort() {
    StopReader();
    if (stopFd_ >= 0) ::close(stopFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool BusPort::Ok() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return node_->Ok();
}

std::string BusPort::Error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return node_->Error();
}

uint32_t BusPort::BitsPerSecond() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return node_->BitsPerSecond();
}

bool BusPort::SetBitsPerSecond(uint32_t bitsPerSecond) {
    StopReader();
    bool ok;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ok = node_->SetBitsPerSecond(bitsPerSecond);
        queue_.clear();
    }
    StartReader();
    return ok;
}

int BusPort::Send(const WireFrame& frame) {
    // Node::Send only reads the node's own state; the reader thread uses the
    // socket for receiving only, so sending needs no lock.
    return node_->Send(frame);
}

bool BusPort::TryPop(Received& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

bool BusPort::WaitPop(Received& out, int timeoutMs, int cancelFd) {
    if (cancelFd < 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] { return !queue_.empty(); };
        if (timeoutMs < 0)
            cv_.wait(lock, ready);
        else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            return false;
        out = queue_.front();
        queue_.pop_front();
        return true;
    }
    // With a cancel descriptor, wait on both through poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (TryPop(out)) return true;
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            wait = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int rc = ::poll(fds, 2, wait);
        if (rc < 0 && errno != EINTR) return false;
        if (fds[1].revents & POLLIN) return TryPop(out);
        if (fds[0].revents & POLLIN) Consume(wakeFd_);
    }
}

std::size_t BusPort::Pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void BusPort::Clear() {
    // The reader moves frames from the socket to the queue under the lock,
    // so with the lock held every frame that has arrived is either queued or
    // still in the socket: both go.
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    node_->Drain();
}

void BusPort::SetFilter(Filter filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    filter_ = std::move(filter);
}

uint64_t BusPort::Overruns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overruns_;
}

void BusPort::StartReader() {
    if (!node_->Ok()) return;
    reader_ = std::thread([this] { ReaderLoop(); });
}

void BusPort::StopReader() {
    if (!reader_.joinable()) return;
    Signal(stopFd_);
    reader_.join();
    Consume(stopFd_);
}

void BusPort::ReaderLoop() {
    const int fd = node_->Fd();
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & POLLIN)) continue;
        // Take what is waiting before waking the consumer, a bounded batch at
        // a time: a sender that never pauses must not keep this loop from
        // seeing the stop signal.
        bool queued = false;
        for (int taken = 0; taken < kReadBatch; ++taken) {
            WireFrame frame;
            std::lock_guard<std::mutex> lock(mutex_);
            const ssize_t n = ::recv(fd, &frame, sizeof frame, MSG_DONTWAIT);
            if (n < 0) break;
            if (n != static_cast<ssize_t>(sizeof frame)) continue;
            const uint64_t stamp = MonotonicUs();
            if (filter_ && !filter_(frame)) continue;
            if (queue_.size() >= capacity_) {
                ++overruns_;
                continue;
            }
            queue_.push_back({frame, stamp});
            queued = true;
        }
        if (queued) {
            cv_.notify_all();
            Signal(wakeFd_);
        }
    }
}

}  // namespace trelvin::vbus
