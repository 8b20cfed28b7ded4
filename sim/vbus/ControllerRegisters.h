#pragma once

// Register conventions of the SJA1000-style CAN controller (16 MHz clock)
// that the simulated adapters pretend to have: the bus-timing register pair
// and the single acceptance filter. Shared by the stand-in vendor libraries.

#include <cstdint>

#include "sim/vbus/VirtualBus.h"

namespace trelvin::vbus {

// The standard CAN rates in bit/s; 615000 stands for 8 MHz / 13.
inline constexpr uint32_t kStandardBitRates[] = {1000000, 800000, 615000, 500000, 250000,
                                                 125000,  100000, 50000,  20000,  10000};

// The bit rate of a timing register pair: BTR0 holds the baud-rate prescaler
// (bits 0-5), BTR1 the time segments (TSEG1 bits 0-3, TSEG2 bits 4-6). A rate
// within 0.5% of a standard rate is that rate (0x00/0x19 gives 615000). A pair
// that is faster than 1 Mbit/s is no usable timing: 0.
constexpr uint32_t BitRateFromTiming(uint8_t btr0, uint8_t btr1) {
    const uint32_t prescaler = (btr0 & 0x3Fu) + 1u;
    const uint32_t quantaPerBit = 1u + ((btr1 & 0x0Fu) + 1u) + (((btr1 >> 4) & 0x07u) + 1u);
    const uint32_t rate = 16000000u / (2u * prescaler * quantaPerBit);
    if (rate > 1005000u) return 0;
    for (uint32_t standard : kStandardBitRates) {
        const uint32_t diff = rate > standard ? rate - standard : standard - rate;
        if (diff * 200u <= standard) return standard;
    }
    return rate;
}

static_assert(BitRateFromTiming(0x00, 0x1C) == 500000);
static_assert(BitRateFromTiming(0x00, 0x19) == 615000);
static_assert(BitRateFromTiming(0x67, 0x2F) == 10000);
static_assert(BitRateFromTiming(0x00, 0x00) == 0);

// The acceptance filter in single-filter mode: a frame passes when it equals
// `code` in every bit that `mask` leaves clear (a set mask bit is not
// compared). The 32-bit word compared is, for extended frames, the identifier
// in bits 3-31 and the remote bit in bit 2; for standard frames the
// identifier in bits 21-31, the remote bit in bit 20 and the first two data
// bytes in bits 8-15 and 0-7.
constexpr bool AcceptanceMatches(uint32_t mask, uint32_t code, const WireFrame& frame) {
    const bool remote = (frame.canId & kRemoteFlag) != 0;
    uint32_t word;
    if (frame.canId & kExtendedFlag) {
        word = ((frame.canId & kExtendedMask) << 3) | (remote ? 0x4u : 0u);
    } else {
        word = ((frame.canId & kStandardMask) << 21) | (remote ? 0x00100000u : 0u);
        if (!remote && frame.len > 0) word |= static_cast<uint32_t>(frame.data[0]) << 8;
        if (!remote && frame.len > 1) word |= frame.data[1];
    }
    return ((word ^ code) & ~mask) == 0;
}

}  // namespace trelvin::vbus
