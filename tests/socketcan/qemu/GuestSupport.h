#pragma once

#include <linux/can.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "can/CanFrame.h"

// Helpers of the SocketCAN test that runs inside the qemu guest.
namespace trelvin::guest {

// A plain CAN_RAW socket on an interface: the other node of the bus.
class RawPeer {
public:
    explicit RawPeer(const std::string& interfaceName);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool Ok() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool Send(const can_frame& raw);
    // Waits up to timeoutMs for one frame.
    bool Receive(can_frame& raw, int timeoutMs);
    // Consumes the error an interface going down leaves on the socket.
    void ClearError();

private:
    int fd_ = -1;
};

// A real CAN controller driver on a pseudo terminal: the kernel's slcan line
// discipline turns the pty into interface slcanN, a can-dev device with a
// programmable bit rate (from a fixed list without 615 kbit/s). This test
// plays the serial adapter on the pty's other end: it reads the commands the
// driver sends ("S6\r" sets 500 kbit/s, "O\r" opens, "t1232AABB\r" is a frame)
// and writes received frames in the same notation.
class SlcanDevice {
public:
    SlcanDevice();
    ~SlcanDevice();
    SlcanDevice(const SlcanDevice&) = delete;
    SlcanDevice& operator=(const SlcanDevice&) = delete;

    bool Ok() const { return !name_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Name() const { return name_; }

    // Everything the driver wrote since the last call.
    std::string TakeOutput();
    // Waits until the output holds `text`; true when it did.
    bool WaitForOutput(const std::string& text, int timeoutMs);
    // Sends text to the driver as the adapter would ("t2812AABB\r").
    bool Inject(const std::string& text);

private:
    void ReadLoop();

    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::string error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// Runs a shell command line through the guest's busybox; true on exit 0.
bool Shell(const std::string& command);

// The kernel's frame record with these fields.
can_frame RawFrame(canid_t id, std::initializer_list<uint8_t> bytes);
// The program's frame with these fields (flags: CanFrame::kRemote, kExtended).
CanFrame FrameOf(uint32_t id, uint8_t flags, const std::vector<uint8_t>& bytes);

}  // namespace trelvin::guest
