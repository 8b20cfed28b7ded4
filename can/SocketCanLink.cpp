/*
 * Reads and changes CAN interface state through the kernel's rtnetlink route socket. LinkMessage
 * builds a request header with nested attributes in a fixed buffer. Request stamps a sequence
 * number, sends the message and reads replies until it finds a matching acknowledgement, error or
 * link record; a link record is parsed through ParseLink, ParseLinkInfo and ParseCanData. Query
 * also asks ethtool for the driver name over a socket of its own. Every request goes through the
 * one socket the constructor opens; if that failed, each request returns the errno saved then.
 */
#include "can/SocketCanLink.h"

// glibc's <net/if.h> first: the kernel headers then leave out what it defines.
#include <net/if.h>
#include <net/if_arp.h>

#include <linux/can/netlink.h>
#include <linux/ethtool.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvin {

namespace {

// One rtnetlink link request: header, ifinfomsg and attributes, built in a
// fixed buffer (the requests here are a few dozen bytes).
class LinkMessage {
public:
    LinkMessage(uint16_t type, uint16_t flags) {
        std::memset(buffer_, 0, sizeof buffer_);
        // The length starts at header plus ifinfomsg, and Add appends each attribute after it.
        header()->nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
        header()->nlmsg_type = type;
        header()->nlmsg_flags = flags;
    }
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(buffer_); }
    ifinfomsg* link() { return static_cast<ifinfomsg*>(NLMSG_DATA(header())); }

    rtattr* Add(uint16_t type, const void* data, size_t length) {
        const uint32_t offset = NLMSG_ALIGN(header()->nlmsg_len);
        // An attribute that would not fit returns nullptr and leaves the message unchanged.
        if (offset + RTA_SPACE(length) > sizeof buffer_) return nullptr;
        auto* attribute = reinterpret_cast<rtattr*>(buffer_ + offset);
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
        if (length) std::memcpy(RTA_DATA(attribute), data, length);
        // The length grows by the aligned size so the next attribute starts aligned, e.g. "can"
        // with its terminator: RTA_LENGTH(4) is 8.
        header()->nlmsg_len = offset + RTA_ALIGN(attribute->rta_len);
        return attribute;
    }
    // A nest starts as an empty attribute; EndNest later widens it over what was added inside.
    rtattr* BeginNest(uint16_t type) { return Add(type, nullptr, 0); }
    void EndNest(rtattr* nest) {
        // A nest that could not be added is skipped instead of written through a null pointer.
        if (nest)
            nest->rta_len = static_cast<unsigned short>(
                buffer_ + header()->nlmsg_len - reinterpret_cast<char*>(nest));
    }

private:
    alignas(NLMSG_ALIGNTO) char buffer_[512];
};

// NLA_TYPE_MASK strips the nested and byte-order flag bits the kernel may set on a type.
uint16_t AttributeType(const rtattr* attribute) { return attribute->rta_type & NLA_TYPE_MASK; }

std::string AttributeString(const rtattr* attribute) {
    const char* text = static_cast<const char*>(RTA_DATA(attribute));
    // strnlen bounded by the payload stops a missing terminator from reading past the attribute.
    return std::string(text, strnlen(text, RTA_PAYLOAD(attribute)));
}

void ParseCanData(const rtattr* nest, SocketCanLinkInfo& info) {
    int length = static_cast<int>(RTA_PAYLOAD(nest));
    for (auto* a = static_cast<const rtattr*>(RTA_DATA(nest)); RTA_OK(a, length);
         a = RTA_NEXT(a, length)) {
        // The payload size is checked before copying so a short attribute is not read past its
        // end.
        if (AttributeType(a) == IFLA_CAN_BITTIMING && RTA_PAYLOAD(a) >= sizeof(can_bittiming)) {
            can_bittiming timing;
            std::memcpy(&timing, RTA_DATA(a), sizeof timing);
            // slcan reports an unknown rate as all ones.
            info.bitrate = timing.bitrate == 0xFFFFFFFFu ? 0 : timing.bitrate;
        }
    }
}

void ParseLinkInfo(const rtattr* nest, SocketCanLinkInfo& info) {
    int length = static_cast<int>(RTA_PAYLOAD(nest));
    const rtattr* data = nullptr;
    for (auto* a = static_cast<const rtattr*>(RTA_DATA(nest)); RTA_OK(a, length);
         a = RTA_NEXT(a, length)) {
        if (AttributeType(a) == IFLA_INFO_KIND) info.kind = AttributeString(a);
        if (AttributeType(a) == IFLA_INFO_DATA) data = a;
    }
    // The data nest is read after the loop because it may come before IFLA_INFO_KIND; only "can"
    // links carry can_bittiming.
    if (data && info.kind == "can") ParseCanData(data, info);
}

void ParseLink(const nlmsghdr* header, SocketCanLinkInfo& info) {
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    info.index = link->ifi_index;
    info.isCan = link->ifi_type == ARPHRD_CAN;
    info.up = (link->ifi_flags & IFF_UP) != 0;
    // The attributes follow the ifinfomsg, so their length is the message length minus header and
    // ifinfomsg.
    int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *link));
    for (auto* a = IFLA_RTA(link); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        if (AttributeType(a) == IFLA_IFNAME) info.name = AttributeString(a);
        if (AttributeType(a) == IFLA_LINKINFO) ParseLinkInfo(a, info);
    }
}

// The kernel's explanation that follows an error when extended acks are on.
std::string ExtendedAckMessage(const nlmsghdr* header) {
    if (!(header->nlmsg_flags & NLM_F_ACK_TLVS)) return {};
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
    size_t offset = NLMSG_HDRLEN + sizeof(nlmsgerr);
    // Without NLM_F_CAPPED the error echoes the whole request, whose payload must be skipped to
    // reach the attributes.
    if (!(header->nlmsg_flags & NLM_F_CAPPED)) offset += error->msg.nlmsg_len - NLMSG_HDRLEN;
    if (offset >= header->nlmsg_len) return {};
    int length = static_cast<int>(header->nlmsg_len - offset);
    for (auto* a = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(header) + offset);
         RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        if (AttributeType(a) == NLMSGERR_ATTR_MSG) return AttributeString(a);
    }
    return {};
}

// The driver's name as ethtool reports it; "" when the driver offers none.
std::string DriverName(const std::string& interfaceName) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    ethtool_drvinfo drvinfo;
    std::memset(&drvinfo, 0, sizeof drvinfo);
    drvinfo.cmd = ETHTOOL_GDRVINFO;
    ifreq request;
    std::memset(&request, 0, sizeof request);
    // Copying at most IFNAMSIZ-1 bytes keeps the terminator the memset wrote.
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&drvinfo);
    std::string driver;
    if (::ioctl(fd, SIOCETHTOOL, &request) == 0)
        driver.assign(drvinfo.driver, strnlen(drvinfo.driver, sizeof drvinfo.driver));
    ::close(fd);
    return driver;
}

}  // namespace

std::string LinkResult::Text() const {
    // An error of 0 reads as "Success".
    std::string text = error ? std::strerror(error) : "Success";
    if (!kernelMessage.empty()) text += " (" + kernelMessage + ")";
    return text;
}

SocketCanLink::SocketCanLink() {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) {
        // The errno is kept so each later Request reports why the socket is missing.
        openError_ = errno;
        return;
    }
    const int on = 1;
    // Best effort: older kernels answer without explanations.
    ::setsockopt(fd_, SOL_NETLINK, NETLINK_EXT_ACK, &on, sizeof on);
    ::setsockopt(fd_, SOL_NETLINK, NETLINK_CAP_ACK, &on, sizeof on);
    // The kernel answers at once; the limit only guards against a lost reply.
    timeval limit{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

SocketCanLink::~SocketCanLink() {
    if (fd_ >= 0) ::close(fd_);
}

LinkResult SocketCanLink::Request(void* message, uint32_t length, SocketCanLinkInfo* info) {
    if (fd_ < 0) return {openError_, {}};
    auto* request = static_cast<nlmsghdr*>(message);
    // Each request gets a new sequence number so its replies can be told from answers to earlier
    // ones.
    request->nlmsg_seq = ++sequence_;
    sockaddr_nl kernel;
    // A zeroed sockaddr_nl with port 0 addresses the kernel itself.
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, message, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return {errno, {}};

    alignas(NLMSG_ALIGNTO) char reply[16384];
    for (;;) {
        const ssize_t n = ::recv(fd_, reply, sizeof reply, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An SO_RCVTIMEO expiry shows up as EAGAIN and is reported as ETIMEDOUT.
            return {errno == EAGAIN ? ETIMEDOUT : errno, {}};
        }
        int remaining = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(h, remaining);
             h = NLMSG_NEXT(h, remaining)) {
            if (h->nlmsg_seq != request->nlmsg_seq) continue;  // a stale answer
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // The kernel stores a negated errno, 0 for a plain acknowledgement, so negating it
                // gives LinkResult's errno.
                return {-error->error, error->error ? ExtendedAckMessage(h) : std::string()};
            }
            // A query sets no NLM_F_ACK, so its answer is the RTM_NEWLINK record itself; other
            // messages are passed over and the wait goes on.
            if (h->nlmsg_type == RTM_NEWLINK && info) {
                ParseLink(h, *info);
                return {};
            }
        }
    }
}

LinkResult SocketCanLink::Query(const std::string& name, SocketCanLinkInfo& info) {
    // Resetting first keeps fields from an earlier query out of a failed or partial answer.
    info = SocketCanLinkInfo{};
    // IFNAMSIZ includes the terminator, so a 16-character name cannot exist and is refused without
    // asking the kernel.
    if (name.empty() || name.size() >= IFNAMSIZ) return {ENODEV, {}};
    LinkMessage message(RTM_GETLINK, NLM_F_REQUEST);
    message.link()->ifi_family = AF_UNSPEC;
    // The name is sent with its terminating zero, hence size() + 1.
    message.Add(IFLA_IFNAME, name.c_str(), name.size() + 1);
    LinkResult result = Request(message.header(), message.header()->nlmsg_len, &info);
    if (!result.Ok()) return result;
    info.driver = DriverName(info.name.empty() ? name : info.name);
    // Without an ethtool driver name the link kind stands in, e.g. "vcan".
    if (info.driver.empty()) info.driver = info.kind;
    return result;
}

LinkResult SocketCanLink::SetUp(int index, bool up) {
    LinkMessage message(RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK);
    message.link()->ifi_family = AF_UNSPEC;
    message.link()->ifi_index = index;
    // ifi_change limits the request to IFF_UP, leaving the other flags as they are.
    message.link()->ifi_change = IFF_UP;
    message.link()->ifi_flags = up ? IFF_UP : 0;
    return Request(message.header(), message.header()->nlmsg_len, nullptr);
}

LinkResult SocketCanLink::SetBitrate(int index, uint32_t bitsPerSecond, bool upAfterwards) {
    LinkMessage message(RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK);
    message.link()->ifi_family = AF_UNSPEC;
    message.link()->ifi_index = index;
    // Without upAfterwards ifi_change stays 0, so the interface's flags are not touched.
    if (upAfterwards) {
        message.link()->ifi_change = IFF_UP;
        message.link()->ifi_flags = IFF_UP;
    }
    // Builds IFLA_LINKINFO { IFLA_INFO_KIND "can", IFLA_INFO_DATA { IFLA_CAN_BITTIMING } },
    // closing the inner nest first so the outer length covers it.
    rtattr* linkInfo = message.BeginNest(IFLA_LINKINFO);
    message.Add(IFLA_INFO_KIND, "can", 4);
    rtattr* data = message.BeginNest(IFLA_INFO_DATA);
    can_bittiming timing;
    // Only the bitrate is set; the zeroed timing fields let the kernel compute the timing from it.
    std::memset(&timing, 0, sizeof timing);
    timing.bitrate = bitsPerSecond;
    message.Add(IFLA_CAN_BITTIMING, &timing, sizeof timing);
    message.EndNest(data);
    message.EndNest(linkInfo);
    return Request(message.header(), message.header()->nlmsg_len, nullptr);
}

bool SameBitrate(uint32_t a, uint32_t b) {
    // The 64-bit difference keeps the multiplication by 100 from overflowing. For example, 615384
    // and 615000 differ by 384, and 38400 < 615384, so they match; two zero rates never match.
    const uint64_t difference = a > b ? a - b : b - a;
    const uint64_t larger = a > b ? a : b;
    return larger != 0 && difference * 100 < larger;
}

}  // namespace trelvin
