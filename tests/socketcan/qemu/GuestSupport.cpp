/*
 * Provides helpers for the guest test program. RawPeer is a raw CAN socket bound to a named
 * interface that acts as another node on the bus. SlcanDevice builds an slcan interface over a
 * pseudo-terminal, and a reader thread gathers what the driver writes to the line so tests can
 * wait for it, take it and inject replies. The constructor must start the reader before setting
 * the line discipline. The destructor takes the interface down, closes the slave side, stops the
 * reader and closes the master, in that order. Small frame builders, a shell runner and resolver
 * replacements for GoogleTest complete the file.
 */
#include "tests/socketcan/qemu/GuestSupport.h"

#include <fcntl.h>
#include <linux/tty.h>
#include <netdb.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "can/SocketCanLink.h"

namespace trelvin::guest {

RawPeer::RawPeer(const std::string& interfaceName) {
    // Each failure returns early with fd_ left as it was, closing the socket first if it was
    // created.
    const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) return;
    sockaddr_can address;
    std::memset(&address, 0, sizeof address);
    address.can_family = AF_CAN;
    // if_nametoindex gives 0 for an unknown name, so a missing interface ends the same way as a
    // failed bind.
    address.can_ifindex = static_cast<int>(::if_nametoindex(interfaceName.c_str()));
    if (address.can_ifindex == 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

RawPeer::~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawPeer::Send(const can_frame& raw) {
    // True only when the whole 16-byte record was sent.
    return ::send(fd_, &raw, sizeof raw, 0) == static_cast<ssize_t>(sizeof raw);
}

bool RawPeer::Receive(can_frame& raw, int timeoutMs) {
    // poll waits up to timeoutMs, then a non-blocking recv takes one record, so a short record
    // also counts as false.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    return ::recv(fd_, &raw, sizeof raw, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof raw);
}

void RawPeer::ClearError() {
    // Reading SO_ERROR clears the socket's pending error; the value itself is not used.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
}

SlcanDevice::SlcanDevice() {
    // O_NOCTTY keeps the pty from becoming the process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = std::string("pty: ") + std::strerror(errno);
        return;
    }
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error_ = std::string("pty slave: ") + std::strerror(errno);
        return;
    }
    // The driver waits until its commands have left the line, so the
    // reader must run before the interface is used.
    reader_ = std::thread([this] { ReadLoop(); });
    // N_SLCAN makes the kernel create a CAN network interface on this line, and SIOCGIFNAME
    // reports its name.
    const int discipline = N_SLCAN;
    if (::ioctl(slave_, TIOCSETD, &discipline) != 0) {
        error_ = std::string("TIOCSETD N_SLCAN: ") + std::strerror(errno);
        return;
    }
    char name[IFNAMSIZ] = {};
    if (::ioctl(slave_, SIOCGIFNAME, name) != 0) {
        error_ = std::string("SIOCGIFNAME: ") + std::strerror(errno);
        return;
    }
    // name_ is set only when every step succeeded; any failure leaves it empty with error_ set.
    name_ = name;
}

SlcanDevice::~SlcanDevice() {
    // Down first, while the reader still takes the driver's closing command;
    // then closing the line removes the interface.
    if (!name_.empty()) {
        SocketCanLink link;
        SocketCanLinkInfo info;
        // The interface is taken down only if the query shows it is up.
        if (link.Query(name_, info).Ok() && info.up) link.SetUp(info.index, false);
    }
    if (slave_ >= 0) ::close(slave_);
    // stop_ is set only after the slave side is closed, so the reader keeps draining while the
    // line closes; the reader sees stop_ within its 20 ms poll.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
}

void SlcanDevice::ReadLoop() {
    char buffer[512];
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 20 ms poll limit bounds how long a set stop_ goes unnoticed.
        if (::poll(&p, 1, 20) != 1) continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            // EINTR is retried at once; end of file and other errors wait 5 ms before retrying.
            if (n < 0 && errno == EINTR) continue;
            // EIO: the slave side is closed for the moment.
            ::usleep(5000);
            continue;
        }
        // output_ is shared with TakeOutput and WaitForOutput under mutex_, and notify_all wakes
        // any WaitForOutput waiting for new text.
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<size_t>(n));
        changed_.notify_all();
    }
}

std::string SlcanDevice::TakeOutput() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    // The swap hands over everything gathered so far and leaves output_ empty, so each byte is
    // taken once.
    out.swap(output_);
    return out;
}

bool SlcanDevice::WaitForOutput(const std::string& text, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before waiting, so text already gathered since the last TakeOutput
    // returns true at once.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return output_.find(text) != std::string::npos; });
}

bool SlcanDevice::Inject(const std::string& text) {
    // Bytes written to the master reach the slave side, as if the device had sent them.
    return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// True when the command exits with status 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

can_frame RawFrame(canid_t id, std::initializer_list<uint8_t> bytes) {
    can_frame raw;
    std::memset(&raw, 0, sizeof raw);
    raw.can_id = id;
    raw.len = static_cast<uint8_t>(bytes.size());
    std::memcpy(raw.data, bytes.begin(), bytes.size());
    return raw;
}

CanFrame FrameOf(uint32_t id, uint8_t flags, const std::vector<uint8_t>& bytes) {
    CanFrame frame;
    frame.identifier = id;
    frame.flags = flags;
    // The length is clamped to 8, so the copy stays within frame.data.
    frame.length = static_cast<uint8_t>(bytes.size() > 8 ? 8 : bytes.size());
    std::copy(bytes.begin(), bytes.begin() + frame.length, frame.data);
    return frame;
}

}  // namespace trelvin::guest

// The guest has no name service, and a static glibc warns at link time about
// its resolver. GoogleTest only resolves names to stream results to a
// network listener, which the guest never asks for; these stand-ins keep the
// resolver out of the program.
extern "C" {
// Every name lookup fails with EAI_FAIL and a null result.
int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** result) {
    *result = nullptr;
    return EAI_FAIL;
}
void freeaddrinfo(addrinfo*) {}
const char* gai_strerror(int) { return "no name service in the guest"; }
}
