#include "can/SocketCanAdapter.h"

#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "can/BaudRate.h"
#include "can/SocketCanCodec.h"
#include "can/SocketCanLink.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"

namespace trelvin {

namespace {

constexpr const char* kCaption = "Trelvin";
// Where the operator names another interface.
constexpr const char* kSettingHint =
    "Connect the CAN adapter, or name its interface in the settings (section "
    "\"CANSetup\", key \"SocketCanInterface\").";
// A full transmit queue (ENOBUFS) is retried for up to this long, one
// millisecond at a time: at 125 kbit/s the controller sends a frame per ms.
constexpr int kWriteRetryMs = 20;
// ResetReceive never reads more than this many frames, even on a flooded bus.
constexpr int kMaxDrain = 65536;
// Records that are no data frame which ReadFrame still reads past its deadline.
constexpr int kMaxOvertimeRecords = 64;

bool PermissionDenied(int error) { return error == EPERM || error == EACCES; }

// The command that brings an interface up, for operators without the right.
std::string UpCommand(const SocketCanLinkInfo& info) {
    if (info.HasBitRate())
        return FormatText("ip link set %s up type can bitrate %u", info.name.c_str(),
                          info.bitrate ? info.bitrate : SocketCanAdapter::kOpenBitrate);
    return FormatText("ip link set %s up", info.name.c_str());
}

// Milliseconds of the steady clock, the clock of SteadyClock::TickMs.
uint32_t SteadyMs(std::chrono::steady_clock::time_point t) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// The kernel stamps frames on arrival in real time; the adapter's clock is
// the steady clock, so the stamp becomes "now minus the frame's age".
uint32_t ArrivalMs(const timeval* arrival) {
    const auto now = std::chrono::steady_clock::now();
    if (!arrival) return SteadyMs(now);
    timeval real;
    ::gettimeofday(&real, nullptr);
    int64_t ageUs = (int64_t{real.tv_sec} - arrival->tv_sec) * 1000000 +
                    (int64_t{real.tv_usec} - arrival->tv_usec);
    if (ageUs < 0) ageUs = 0;
    return SteadyMs(now - std::chrono::microseconds(ageUs));
}

}  // namespace

SocketCanAdapter::SocketCanAdapter(std::string interfaceName)
    : interfaceName_(std::move(interfaceName)) {
    kind_ = kAdapterSocketCan;
}

SocketCanAdapter::~SocketCanAdapter() {
    if (fd_ >= 0) ::close(fd_);
}

int SocketCanAdapter::GetKind() { return kAdapterSocketCan; }

void SocketCanAdapter::ShowOpenError(const std::string& text) {
    Messages().Show(text, kCaption, MessageIcon::Error, MessageButtons::Ok);
}

int SocketCanAdapter::Open() {
    Close();
    const char* name = interfaceName_.c_str();
    SocketCanLink link;
    SocketCanLinkInfo info;
    const LinkResult query = link.Query(interfaceName_, info);
    if (query.error == ENODEV) {
        ShowOpenError(FormatText("The SocketCAN interface '%s' does not exist.\r%s", name,
                                 kSettingHint));
        return 0;
    }
    if (!query.Ok()) {
        ShowOpenError(FormatText("Unable to read the state of the network interface '%s'. "
                                 "Error = %d (%s)",
                                 name, query.error, query.Text().c_str()));
        return 0;
    }
    if (!info.isCan) {
        ShowOpenError(FormatText("The network interface '%s' is not a CAN interface.\r%s", name,
                                 kSettingHint));
        return 0;
    }

    const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        const int error = errno;
        std::string text = FormatText("Unable to open a SocketCAN socket for '%s'. Error = %d (%s)",
                                      name, error, std::strerror(error));
        if (error == EAFNOSUPPORT || error == EPROTONOSUPPORT)
            text += "\rThe kernel's CAN modules are not loaded (modprobe can-raw).";
        ShowOpenError(text);
        return 0;
    }
    const can_err_mask_t errors = CAN_ERR_MASK;
    ::setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);

    // Up before bind: a socket bound to a down interface starts with a
    // pending "network is down" error.
    if (!info.up) {
        const LinkResult up = info.HasBitRate() && info.bitrate == 0
                                  ? link.SetBitrate(info.index, kOpenBitrate, true)
                                  : link.SetUp(info.index, true);
        if (!up.Ok()) {
            ::close(fd);
            const std::string command = UpCommand(info);
            if (PermissionDenied(up.error))
                ShowOpenError(FormatText("The SocketCAN interface '%s' is down, and Trelvin may "
                                         "not bring it up.\rAn administrator runs:\r%s",
                                         name, command.c_str()));
            else
                ShowOpenError(FormatText("Unable to bring the SocketCAN interface '%s' up. "
                                         "Error = %d (%s)\rAn administrator runs:\r%s",
                                         name, up.error, up.Text().c_str(), command.c_str()));
            return 0;
        }
        GetLog().Append(FormatText("SocketCAN interface %s brought up", name));
    }

    sockaddr_can address;
    std::memset(&address, 0, sizeof address);
    address.can_family = AF_CAN;
    address.can_ifindex = info.index;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        ShowOpenError(FormatText("Unable to bind a SocketCAN socket to '%s'. Error = %d (%s)", name,
                                 error, std::strerror(error)));
        return 0;
    }
    fd_ = fd;
    dropped_ = 0;
    filtered_ = false;
    return 1;
}

void SocketCanAdapter::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    CanAdapter::Close();
}

void SocketCanAdapter::AdoptSocket(int fd) {
    Close();
    fd_ = fd;
    dropped_ = 0;
    filtered_ = false;
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

int SocketCanAdapter::SetBaudRate(uint32_t baudCode) {
    if (fd_ < 0) return 0;
    const char* name = interfaceName_.c_str();
    SocketCanLink link;
    SocketCanLinkInfo info;
    const LinkResult query = link.Query(interfaceName_, info);
    if (!query.Ok()) {
        GetLog().Append(FormatText("Error setting SocketCAN baud rate on %s: %s", name,
                                   query.Text().c_str()));
        return 0;
    }
    if (!info.HasBitRate()) {
        baudCode_ = baudCode;
        GetLog().Append(FormatText("Baud rate code %u accepted (%s is virtual and has no bit rate)",
                                   baudCode, name));
        return 1;
    }
    const uint32_t bps = BaudCodeBitsPerSecond(baudCode);
    if (bps == 0) {
        GetLog().Append(FormatText("Error setting SocketCAN baud rate: unknown baud code %u",
                                   baudCode));
        return 0;
    }
    if (info.up && SameBitrate(info.bitrate, bps)) {
        baudCode_ = baudCode;
        GetLog().Append(FormatText("Baud rate %u bit/s already set on %s", info.bitrate, name));
        return 1;
    }

    // The bit timing of a running controller cannot change: down, set the
    // rate and up in one request, and back up at the old rate on a refusal.
    LinkResult result;
    if (info.up) result = link.SetUp(info.index, false);
    if (result.Ok()) {
        result = link.SetBitrate(info.index, bps, true);
        if (!result.Ok() && info.up) link.SetUp(info.index, true);
    }
    if (fd_ >= 0 && info.up) {
        // Consume the "network is down" error the cycle left on the socket.
        int pending = 0;
        socklen_t size = sizeof pending;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &size);
    }
    if (!result.Ok()) {
        std::string line = FormatText("Error setting SocketCAN interface %s to %u bit/s: %s", name,
                                      bps, result.Text().c_str());
        if (PermissionDenied(result.error))
            line += FormatText(". An administrator runs: ip link set %s down; "
                               "ip link set %s up type can bitrate %u",
                               name, name, bps);
        GetLog().Append(line);
        return 0;
    }
    baudCode_ = baudCode;
    GetLog().Append(FormatText("Baud rate changed to %u bit/s", bps));
    return 1;
}

void SocketCanAdapter::GetDescription(std::string& text) {
    SocketCanLink link;
    SocketCanLinkInfo info;
    const LinkResult query = link.Query(interfaceName_, info);
    if (!query.Ok()) {
        text = FormatText("SocketCAN interface %s (%s)", interfaceName_.c_str(),
                          query.error == ENODEV ? "not found" : query.Text().c_str());
        return;
    }
    std::string rate;
    if (!info.HasBitRate())
        rate = "virtual, no bit rate";
    else if (info.bitrate)
        rate = FormatText("%u bit/s", info.bitrate);
    else
        rate = "no bit rate set";
    text = FormatText("SocketCAN interface %s (driver %s, %s%s)", info.name.c_str(),
                      info.driver.c_str(), rate.c_str(), info.up ? "" : ", down");
}

void SocketCanAdapter::LogSocketError(const char* call, int error) {
    GetLog().Append(SocketCanErrorLine(
        FormatText("%s: %s. Error = %d", call, std::strerror(error), error)));
}

SocketCanAdapter::Receive SocketCanAdapter::ReceiveOne(can_frame& raw, uint32_t& timestamp) {
    iovec part{&raw, sizeof raw};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval)) + CMSG_SPACE(sizeof(uint32_t))];
    msghdr message;
    std::memset(&message, 0, sizeof message);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Receive::Empty;
        LogSocketError("recvmsg", errno);
        return Receive::Failed;
    }
    if (n != static_cast<ssize_t>(sizeof raw)) {
        GetLog().Append(
            SocketCanErrorLine(FormatText("record of %zd bytes ignored", static_cast<ssize_t>(n))));
        return Receive::NotAFrame;
    }
    const timeval* arrival = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET) continue;
        if (c->cmsg_type == SCM_TIMESTAMP) arrival = reinterpret_cast<const timeval*>(CMSG_DATA(c));
        if (c->cmsg_type == SO_RXQ_OVFL) {
            // The kernel's count of frames it dropped because the socket's
            // queue was full; it only grows.
            uint32_t dropped;
            std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
            if (dropped != dropped_)
                GetLog().Append(SocketCanErrorLine(FormatText(
                    "%u frames lost, the receive queue was full", dropped - dropped_)));
            dropped_ = dropped;
        }
    }
    timestamp = ArrivalMs(arrival);
    if (raw.can_id & CAN_ERR_FLAG) {
        GetLog().Append(SocketCanErrorLine(DescribeErrorFrame(raw)));
        return Receive::NotAFrame;
    }
    return Receive::Frame;
}

int SocketCanAdapter::ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) {
    using namespace std::chrono;
    if (fd_ < 0) return 0;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    int failures = 0;
    int overtime = 0;
    while (fd_ >= 0 && !WaitAbort().Raised()) {
        can_frame raw;
        uint32_t timestamp = 0;
        Receive got = ReceiveOne(raw, timestamp);
        if (got == Receive::Frame) {
            const CanFrame received = FromKernelFrame(raw, timestamp);
            // The kernel compared identifier and remote bit; the data bytes
            // of a standard frame are checked here. A frame the filter
            // refuses is passed over like an error frame, unlogged.
            if (!filtered_ || AcceptancePasses(filter_, received)) {
                frame = received;
                StampReceived(frame);
                if (logFlag == 1) LogFrame(&frame, 0);
                return 1;
            }
            got = Receive::NotAFrame;
        }
        // Error frames and socket errors (an interface that went down) are
        // logged and the wait goes on: a frame may wait behind them or still
        // come in time. Past the deadline only a bounded run of them is read,
        // so that a flood of error frames cannot stretch the wait.
        const bool readOn =
            got == Receive::NotAFrame || (got == Receive::Failed && ++failures == 1);
        const auto left = deadline - steady_clock::now();
        if (readOn && (left > nanoseconds::zero() || ++overtime < kMaxOvertimeRecords)) continue;
        if (left <= nanoseconds::zero()) break;
        const auto ns = duration_cast<nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd fds[2] = {{fd_, POLLIN, 0}, {WaitAbort().Fd(), POLLIN, 0}};
        ::ppoll(fds, 2, &wait, nullptr);
    }
    LogFrame(nullptr, 0);
    return 0;
}

int SocketCanAdapter::WriteFrame(const CanFrame& frame, int logFlag) {
    if (fd_ < 0) return 0;
    if (RefuseUnsendable(frame)) return 0;
    int error = EBADF;
    {
        const can_frame raw = ToKernelFrame(frame);
        bool staleChecked = false;
        for (int attempt = 0;; ++attempt) {
            if (::send(fd_, &raw, sizeof raw, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof raw)) {
                error = 0;
                break;
            }
            error = errno;
            // An interface that went down and up again leaves "network is
            // down" pending on the socket; the first send reports and clears
            // it. A second try tells whether the interface is down now.
            if (error == ENETDOWN && !staleChecked) {
                staleChecked = true;
                continue;
            }
            const bool queueFull = error == ENOBUFS || error == EAGAIN || error == EWOULDBLOCK;
            if (!queueFull || attempt >= kWriteRetryMs) break;
            if (WaitAbort().WaitFor(std::chrono::milliseconds(1))) break;
        }
    }
    if (error == 0) {
        LogSentFrame(frame, logFlag);
        return 1;
    }
    GetLog().Append("TX->");
    LogSocketError("send", error);
    return 0;
}

int SocketCanAdapter::ResetReceive() {
    if (fd_ < 0) return 0;
    for (int i = 0; i < kMaxDrain; ++i) {
        can_frame raw;
        uint32_t timestamp = 0;
        const Receive got = ReceiveOne(raw, timestamp);
        if (got == Receive::Empty) return 1;
    }
    return 1;
}

int SocketCanAdapter::SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB,
                                    int remote, int anyRemote) {
    if (fd_ < 0) return 0;
    const AcceptanceRegisters registers =
        ComputeAcceptance(extended, identifierA, identifierB, remote, anyRemote);
    const std::vector<can_filter> filters = KernelFilters(registers);
    // No entry at all: the socket receives no frame.
    if (::setsockopt(fd_, SOL_CAN_RAW, CAN_RAW_FILTER, filters.empty() ? nullptr : filters.data(),
                     static_cast<socklen_t>(filters.size() * sizeof(can_filter))) != 0) {
        LogSocketError("setsockopt CAN_RAW_FILTER", errno);
        return 0;
    }
    filter_ = registers;
    filtered_ = true;
    return 1;
}

}  // namespace trelvin
