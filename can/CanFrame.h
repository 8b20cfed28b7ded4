#pragma once

#include <cstdint>

namespace trelvin {

// One CAN frame as every layer passes it around. A new frame is all zeros.
struct CanFrame {
    static constexpr uint8_t kRemote = 0x01;    // flags bit 0: RTR frame
    static constexpr uint8_t kExtended = 0x02;  // flags bit 1: 29-bit identifier

    uint32_t identifier = 0;
    uint8_t flags = 0;
    uint8_t length = 0;   // 0-8; a larger value from a broken driver is clamped on use
    uint8_t data[8] = {};
    uint32_t timestamp = 0;  // receive time in the adapter's clock, rising with every frame received; 0 when built for sending

    bool IsRemote() const { return (flags & kRemote) != 0; }
    bool IsExtended() const { return (flags & kExtended) != 0; }
    // The number of data bytes that may be read: never more than eight.
    uint8_t DataLength() const { return length > 8 ? 8 : length; }
};

}  // namespace trelvin
