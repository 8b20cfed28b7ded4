#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace trelvin::vbus {

// One frame on the wire: the Linux struct can_frame layout, little-endian.
struct WireFrame {
    uint32_t canId = 0;  // bit 31 extended, bit 30 remote, identifier in the low bits
    uint8_t len = 0;     // 0-8
    uint8_t pad[3] = {};
    uint8_t data[8] = {};
};
static_assert(sizeof(WireFrame) == 16, "a bus datagram is exactly 16 bytes");

constexpr uint32_t kExtendedFlag = 0x80000000u;
constexpr uint32_t kRemoteFlag = 0x40000000u;
constexpr uint32_t kStandardMask = 0x7FFu;
constexpr uint32_t kExtendedMask = 0x1FFFFFFFu;

// The bus directory: $TRELVIN_VBUS, else $XDG_RUNTIME_DIR/trelvin-vbus, else
// /tmp/trelvin-vbus-<uid>.
std::string BusDirectory();

// Makes sure `dir` is a bus folder that only this user can use, creating it
// (mode 0700, with any missing parents) when it does not exist. A folder of
// another owner, one that group or others may write, a file in its place, a
// path too long for the node sockets or a folder that cannot be written is
// refused: false, with errno set and `error` naming the folder, the reason
// and the fix.
bool PrepareBusDirectory(const std::string& dir, std::string& error);

// Why the last node of this copy of the code could not join the bus (empty
// after a node has joined). The stand-in vendor libraries hand it to the
// adapters, whose own status codes cannot say it.
const char* LastBusError();

// One node on the virtual bus: an AF_UNIX datagram socket bound in the bus
// directory as "<bitrate>-<pid>-<n>.sock". A node sees only the nodes of its
// own bit rate and never its own frames.
class Node {
public:
    // Joins the bus at `bitsPerSecond`. Check Ok() afterwards.
    explicit Node(uint32_t bitsPerSecond, std::string directory = BusDirectory());
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    bool Ok() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    uint32_t BitsPerSecond() const { return bps_; }
    const std::string& SocketPath() const { return path_; }
    const std::string& Directory() const { return dir_; }

    // Rebinds under the new bit rate; frames queued at the old rate are dropped.
    bool SetBitsPerSecond(uint32_t bitsPerSecond);

    // Sends to every other node at the same bit rate. Returns the number of
    // nodes reached (the acknowledgement; 0 = nobody acknowledged), or -1
    // when this node is not on the bus. Stale sockets are unlinked.
    int Send(const WireFrame& frame);

    // Waits up to timeoutMs (negative: forever) for one frame. Returns 1 with
    // a frame, 0 on timeout or when `cancelFd` (if >= 0) becomes readable,
    // -1 on error. `rxTimeUs`, if given, receives the monotonic receive time
    // in microseconds.
    int Receive(WireFrame& frame, int timeoutMs, int cancelFd = -1, uint64_t* rxTimeUs = nullptr);

    // Drops every frame already queued for this node.
    void Drain();

    // The socket, for callers that poll several sources.
    int Fd() const { return fd_; }

private:
    bool Bind();
    bool BindSocket();
    void Unbind();
    const std::vector<std::string>& Peers();

    std::string dir_;
    std::string path_;
    std::string error_;
    uint32_t bps_ = 0;
    int fd_ = -1;
    // Peer list cache, refreshed when the directory changes.
    std::vector<std::string> peers_;
    int64_t peersStampNs_ = -1;
};

// Monotonic time in microseconds (the clock of receive stamps).
uint64_t MonotonicUs();

}  // namespace trelvin::vbus
