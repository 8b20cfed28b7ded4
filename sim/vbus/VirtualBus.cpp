#include "sim/vbus/VirtualBus.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace trelvin::vbus {

namespace {

std::atomic<unsigned> g_nodeCounter{0};

// A plain buffer: a thread_local or static std::string would keep a
// stand-in library from being unloaded.
std::mutex g_errorMutex;
char g_lastError[512];

void RecordBusError(const std::string& error) {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    std::snprintf(g_lastError, sizeof g_lastError, "%s", error.c_str());
}

int64_t RealtimeNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Directory time stamps are only as fine as the kernel's clock tick, so a
// cached listing is trusted only once the directory has been quiet this long.
constexpr int64_t kQuietNs = 50 * 1000000;

// How long a sender waits for a peer whose receive queue is full: up to
// 200 pauses of 50 us (10 ms).
constexpr int kFullQueueTries = 200;
constexpr useconds_t kFullQueuePauseUs = 50;

// The longest socket name a node binds: "<rate>-<pid>-<n>.sock" with every
// number at its widest.
constexpr size_t kLongestSocketName = 10 + 1 + 10 + 1 + 10 + 5;

// Datagrams Drain takes at most.
constexpr int kMaxDrain = 4096;

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Creates the missing folders of `path`, each 0700.
bool MakeDirectories(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Whether `path` is a socket of this user, without following a link.
bool IsOwnSocket(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

bool PrepareBusDirectory(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no bus folder given: set TRELVIN_VBUS to a folder of your own";
        errno = ENOENT;
        return false;
    }
    if (dir.size() + 1 + kLongestSocketName >= sizeof(sockaddr_un::sun_path)) {
        error = "bus folder path too long (" + std::to_string(dir.size()) + " characters, at most " +
                std::to_string(sizeof(sockaddr_un::sun_path) - 2 - kLongestSocketName) + "): " + dir +
                ": set TRELVIN_VBUS to a shorter path";
        errno = ENAMETOOLONG;
        return false;
    }
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || !MakeDirectories(dir) || ::stat(dir.c_str(), &st) != 0) {
            const int saved = errno;
            error = "cannot create bus folder " + dir + ": " + std::strerror(saved);
            errno = saved;
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "bus folder " + dir + " is not a folder (a file is in its place): remove it or set " +
                "TRELVIN_VBUS to another folder";
        errno = ENOTDIR;
        return false;
    }
    // Everyone who can write into the folder can bind a node in it: hear
    // every frame and send frames of their own. Only this user may.
    if (st.st_uid != ::geteuid()) {
        error = "bus folder " + dir + " belongs to another user (uid " + std::to_string(st.st_uid) +
                "): remove it, or set TRELVIN_VBUS to a folder of your own with mode 0700";
        errno = EPERM;
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        error = "bus folder " + dir + " can be written by other users (mode " + OctalMode(st.st_mode) +
                "): make it private with chmod 700 " + dir;
        errno = EPERM;
        return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        const int saved = errno;
        error = "cannot use bus folder " + dir + ": " + std::strerror(saved);
        errno = saved;
        return false;
    }
    return true;
}

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a node is bound to the socket (a datagram socket connects to it).
bool IsLiveSocket(const sockaddr_un& addr) {
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;  // cannot tell: leave it alone
    const bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
                      errno != ECONNREFUSED;
    ::close(probe);
    return live;
}

}  // namespace

const char* LastBusError() {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return g_lastError;
}

uint64_t MonotonicUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

std::string BusDirectory() {
    if (const char* dir = std::getenv("TRELVIN_VBUS"); dir && *dir) return dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/trelvin-vbus";
    return "/tmp/trelvin-vbus-" + std::to_string(::getuid());
}

Node::Node(uint32_t bitsPerSecond, std::string directory) : dir_(std::move(directory)), bps_(bitsPerSecond) {
    Bind();
}

bool Node::Bind() {
    const bool ok = BindSocket();
    RecordBusError(ok ? std::string() : error_);
    return ok;
}

Node::~Node() { Unbind(); }

bool Node::BindSocket() {
    if (!PrepareBusDirectory(dir_, error_)) return false;
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // The number after the process id only tells apart the nodes of one
    // copy of this code; a process can hold several (each stand-in vendor
    // library links its own), so a name that is taken by a live node is
    // skipped, and one left behind by a crashed process is reused.
    for (int attempt = 0; attempt < 4096; ++attempt) {
        const std::string path = dir_ + "/" + std::to_string(bps_) + "-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(++g_nodeCounter) + ".sock";
        sockaddr_un addr{};
        if (!FillAddress(path, addr)) {
            error_ = "bus directory path too long: " + dir_;
            Unbind();
            return false;
        }
        int rc = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (rc != 0 && errno == EADDRINUSE && IsOwnSocket(path) && !IsLiveSocket(addr)) {
            ::unlink(path.c_str());
            rc = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        if (rc == 0) {
            path_ = path;
            break;
        }
        if (errno != EADDRINUSE) {
            error_ = "bind " + path + ": " + std::strerror(errno);
            Unbind();
            return false;
        }
    }
    if (path_.empty()) {
        error_ = "no free node name in " + dir_;
        Unbind();
        return false;
    }
    peersStampNs_ = -1;
    error_.clear();
    return true;
}

void Node::Unbind() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    path_.clear();
}

bool Node::SetBitsPerSecond(uint32_t bitsPerSecond) {
    Unbind();
    bps_ = bitsPerSecond;
    return Bind();
}

const std::vector<std::string>& Node::Peers() {
    struct stat st{};
    if (::stat(dir_.c_str(), &st) != 0) {
        peers_.clear();
        peersStampNs_ = -1;
        return peers_;
    }
    const int64_t stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (stamp == peersStampNs_ && RealtimeNs() - stamp > kQuietNs) return peers_;

    peers_.clear();
    const std::string prefix = std::to_string(bps_) + "-";
    const std::string own = path_.substr(path_.rfind('/') + 1);
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0) continue;
            if (name.compare(name.size() - 5, 5, ".sock") != 0 || name == own) continue;
            // Only sockets of this user: never a link (it could lead out of
            // the folder) nor anything another user put here.
            std::string path = dir_ + "/" + name;
            if (IsOwnSocket(path)) peers_.push_back(std::move(path));
        }
        ::closedir(d);
    }
    peersStampNs_ = stamp;
    return peers_;
}

int Node::Send(const WireFrame& frame) {
    if (fd_ < 0) return -1;
    int reached = 0;
    bool removedStale = false;
    for (const std::string& peer : Peers()) {
        sockaddr_un addr{};
        if (!FillAddress(peer, addr)) continue;
        ssize_t n = -1;
        // A full peer queue (a burst faster than the peer reads) holds the
        // frame back for a while, as a transmit mailbox waits for the bus;
        // a peer that stays full acknowledges the frame and loses it, as a
        // CAN controller with an overrun does.
        for (int tries = 0; tries < kFullQueueTries; ++tries) {
            n = ::sendto(fd_, &frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)) break;
            ::usleep(kFullQueuePauseUs);
        }
        if (n == static_cast<ssize_t>(sizeof frame)) {
            ++reached;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            ++reached;
        } else if (errno == ECONNREFUSED || errno == ENOENT || errno == ENOTSOCK) {
            // A crashed node left its socket behind. Checked again right
            // before the unlink: the name may be something else by now.
            if (errno == ECONNREFUSED && IsOwnSocket(peer)) ::unlink(peer.c_str());
            removedStale = true;
        }
    }
    if (removedStale) peersStampNs_ = -1;
    return reached;
}

int Node::Receive(WireFrame& frame, int timeoutMs, int cancelFd, uint64_t* rxTimeUs) {
    if (fd_ < 0) return -1;
    const uint64_t start = MonotonicUs();
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const uint64_t elapsedMs = (MonotonicUs() - start) / 1000u;
            wait = elapsedMs >= static_cast<uint64_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int>(elapsedMs);
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int rc = ::poll(fds, cancelFd >= 0 ? 2 : 1, wait);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (cancelFd >= 0 && (fds[1].revents & POLLIN)) return 0;
        if (rc == 0) return 0;
        WireFrame in;
        const ssize_t n = ::recv(fd_, &in, sizeof in, MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(sizeof in)) {
            if (rxTimeUs) *rxTimeUs = MonotonicUs();
            frame = in;
            return 1;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        // A datagram of another size is not a frame: ignore it and keep waiting.
    }
}

void Node::Drain() {
    if (fd_ < 0) return;
    // A socket holds a few hundred datagrams at most: the bound only keeps a
    // sender that never pauses from holding the caller here for ever.
    WireFrame in;
    for (int i = 0; i < kMaxDrain && ::recv(fd_, &in, sizeof in, MSG_DONTWAIT) >= 0; ++i) {
    }
}

}  // namespace trelvin::vbus
