#pragma once

#include <cstdint>

namespace trelvin {

// Baud codes: one bit per CAN bit rate. Masks of several rates use the same bits.
enum BaudCode : uint32_t {
    kBaud1M = 1,
    kBaud800k = 2,
    kBaud615k = 4,
    kBaud500k = 8,
    kBaud250k = 16,
    kBaud125k = 32,
    kBaud50k = 64,
    kBaud20k = 128,
    kBaud10k = 256,
};

constexpr uint32_t kAllBaudCodes = 0x1FF;

// The display text of a single-bit code ("615 kbit/sec"), or nullptr.
const char* BaudCodeText(uint32_t code);
// The string-table number of the code's text (13-21), or 0.
int BaudCodeMessageId(uint32_t code);
// The bit rate in bit/s, or 0 for a code that is not a single known rate.
uint32_t BaudCodeBitsPerSecond(uint32_t code);
// The code of a bit rate in bit/s, or 0.
uint32_t BaudCodeFromBitsPerSecond(uint32_t bps);

}  // namespace trelvin
