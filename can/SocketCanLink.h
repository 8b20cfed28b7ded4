#pragma once

#include <cstdint>
#include <string>

namespace trelvin {

// What the kernel reports about one network interface (rtnetlink).
struct SocketCanLinkInfo {
    int index = 0;
    std::string name;
    bool isCan = false;  // ARPHRD_CAN: a SocketCAN interface
    bool up = false;     // administratively up (IFF_UP)
    // The rtnetlink link kind: "can" for a CAN controller with bit timing
    // (USB adapters, PCI cards, slcan), "vcan"/"vxcan" for virtual ones.
    std::string kind;
    // The bit rate in bit/s; 0 while none was set. Only controllers have one.
    uint32_t bitrate = 0;
    // The driver's own name (ethtool), else the link kind.
    std::string driver;

    // A controller whose bit rate can be programmed; virtual interfaces
    // carry frames at no particular rate.
    bool HasBitRate() const { return kind == "can"; }
};

// The result of an rtnetlink request: errno (0 on success) and, when the
// kernel explained a refusal, its text ("bitrate error 3.2% too high").
struct LinkResult {
    int error = 0;
    std::string kernelMessage;
    bool Ok() const { return error == 0; }
    // "Operation not permitted" or "Invalid argument (bitrate error ...)".
    std::string Text() const;
};

// Reads and changes the state of network interfaces through rtnetlink, the
// interface `ip link` uses. Changes need CAP_NET_ADMIN; without it the kernel
// answers EPERM and nothing changes.
class SocketCanLink {
public:
    SocketCanLink();
    ~SocketCanLink();
    SocketCanLink(const SocketCanLink&) = delete;
    SocketCanLink& operator=(const SocketCanLink&) = delete;

    // ENODEV when there is no interface of that name.
    LinkResult Query(const std::string& name, SocketCanLinkInfo& info);
    // Sets the administrative state (ip link set NAME up|down).
    LinkResult SetUp(int index, bool up);
    // Programs the bit rate; the kernel computes the bit timing (or checks
    // the rate against the controller's fixed list). The interface must be
    // down; `upAfterwards` brings it up in the same request
    // (ip link set NAME up type can bitrate N).
    LinkResult SetBitrate(int index, uint32_t bitsPerSecond, bool upAfterwards);

private:
    LinkResult Request(void* message, uint32_t length, SocketCanLinkInfo* info);

    int fd_ = -1;
    int openError_ = 0;
    uint32_t sequence_ = 0;
};

// Two bit rates count as the same when they differ by less than 1% (the
// kernel reports the rate its timing reaches, 615384 for 615 kbit/s).
bool SameBitrate(uint32_t a, uint32_t b);

}  // namespace trelvin
