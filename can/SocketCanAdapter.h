#pragma once

#include <linux/can.h>

#include <cstdint>
#include <string>

#include "can/AcceptanceFilter.h"
#include "can/CanAdapter.h"

namespace trelvin {

// The CAN adapter for Linux SocketCAN network interfaces (adapter kind 3):
// USB adapters from PEAK, Systec, Kvaser and others as the kernel's drivers
// present them ("can0"), and virtual interfaces ("vcan0").
//
// The application reads the interface name from the setting
// "CANSetup"/"SocketCanInterface" (default "can0") and passes it in.
//
// Frames travel over one CAN_RAW socket bound to the interface. The socket
// receives the controller's error frames, which appear in the communications
// log as "Error from SocketCAN interface: ..." lines, as do frames the kernel
// dropped because the socket's queue was full. A node never receives
// its own frames; other programs on the machine (candump) still see them.
//
// Bit rates: SetBaudRate programs a real controller through rtnetlink, as
// `ip link set can0 up type can bitrate N` does. That needs CAP_NET_ADMIN;
// without it the adapter logs the commands an administrator runs, and a
// controller already running at the wanted rate counts as success. Virtual
// interfaces have no bit rate and accept every code.
class SocketCanAdapter final : public CanAdapter {
public:
    static constexpr const char* kDefaultInterface = "can0";
    // The rate a controller without one is brought up at (as the other
    // adapters open at 500 kbit/s); the caller sets its own rate next.
    static constexpr uint32_t kOpenBitrate = 500000;

    explicit SocketCanAdapter(std::string interfaceName = kDefaultInterface);
    // Closes the socket if the owner did not.
    ~SocketCanAdapter() override;

    // Takes effect at the next Open.
    void SetInterfaceName(std::string name) { interfaceName_ = std::move(name); }
    const std::string& InterfaceName() const { return interfaceName_; }

    int GetKind() override;
    // Finds the interface, opens and binds the raw socket, and brings a
    // down interface up when allowed to. Failures are shown as messages.
    int Open() override;
    void Close() override;
    int SetBaudRate(uint32_t baudCode) override;
    // "SocketCAN interface can0 (driver peak_usb, 500000 bit/s)".
    void GetDescription(std::string& text) override;
    // Waits in poll() on the socket and on WaitAbort() until a frame arrives,
    // the timeout passes or the wait is aborted; error frames are logged and
    // the wait goes on.
    int ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) override;
    int WriteFrame(const CanFrame& frame, int logFlag) override;
    // Drops every frame waiting in the socket (error frames are still logged).
    int ResetReceive() override;
    // Passes what the Systec and PEAK adapters pass for the same call: the
    // kernel filters on identifier and remote bit, ReadFrame on the data
    // bytes the controller registers compare.
    int SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB, int remote,
                      int anyRemote) override;

    // Uses `fd`, a connected datagram socket carrying 16-byte can_frame
    // records, instead of a socket of its own (tests use a socketpair). The
    // adapter owns it from then on and counts as open.
    void AdoptSocket(int fd);

private:
    // Frame: a data or remote frame; NotAFrame: an error frame or a record of
    // another size; Empty: nothing waiting; Failed: the socket reported an error.
    enum class Receive { Frame, NotAFrame, Empty, Failed };
    // One non-blocking receive. All but data frames are logged here.
    Receive ReceiveOne(can_frame& raw, uint32_t& timestamp);
    void LogSocketError(const char* call, int error);
    void ShowOpenError(const std::string& text);

    std::string interfaceName_;
    int fd_ = -1;
    uint32_t dropped_ = 0;  // the kernel's count of frames lost on a full queue
    // The acceptance filter set on this socket; none passes every frame.
    bool filtered_ = false;
    AcceptanceRegisters filter_;
};

}  // namespace trelvin
