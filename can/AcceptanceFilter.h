#pragma once

#include <cstdint>

#include "can/CanFrame.h"

namespace trelvin {

// The acceptance mask and code that the Systec and PEAK libraries take: the
// bits in which identifiers A and B agree must equal their shared value, the
// bits in which they differ are not compared (a set mask bit is "don't care").
// Extended identifiers sit in bits 3-31 with the remote bit in bit 2; standard
// identifiers in bits 21-31 with the remote bit in bit 20, and the low 20
// bits (data bytes) are never compared. The remote bit is not compared when
// `remote` is 0 and `anyRemote` is set; otherwise it must equal `remote`.
struct AcceptanceRegisters {
    uint32_t mask = 0;
    uint32_t code = 0;
};

constexpr AcceptanceRegisters ComputeAcceptance(int extended, uint32_t identifierA,
                                                uint32_t identifierB, int remote, int anyRemote) {
    AcceptanceRegisters r;
    const bool remoteFree = remote == 0 && anyRemote != 0;
    if (extended) {
        r.mask = ((identifierA ^ identifierB) << 3) | 0x3u | (remoteFree ? 0x4u : 0u);
        r.code = ((identifierA & identifierB) << 3) | (remote ? 0x4u : 0u);
    } else {
        r.mask = ((identifierA ^ identifierB) << 21) | 0x000FFFFFu | (remoteFree ? 0x00100000u : 0u);
        r.code = ((identifierA & identifierB) << 21) | (remote ? 0x00100000u : 0u);
    }
    return r;
}

static_assert(ComputeAcceptance(1, 0, 0x1FFFFFFF, 0, 1).mask == 0xFFFFFFFFu);
static_assert(ComputeAcceptance(1, 0, 0x1FFFFFFF, 0, 1).code == 0u);

// The word the controller compares for a frame: an extended frame's
// identifier in bits 3-31 and its remote bit in bit 2; a standard frame's
// identifier in bits 21-31, its remote bit in bit 20 and, for a data frame,
// its first two data bytes in bits 8-15 and 0-7 (zero where the frame is
// shorter). The one register pair serves both formats, so a filter set up
// for one format also decides about frames of the other.
inline uint32_t AcceptanceWord(const CanFrame& frame) {
    if (frame.IsExtended())
        return ((frame.identifier & 0x1FFFFFFFu) << 3) | (frame.IsRemote() ? 0x4u : 0u);
    uint32_t word = ((frame.identifier & 0x7FFu) << 21) | (frame.IsRemote() ? 0x00100000u : 0u);
    if (!frame.IsRemote()) {
        if (frame.DataLength() > 0) word |= static_cast<uint32_t>(frame.data[0]) << 8;
        if (frame.DataLength() > 1) word |= frame.data[1];
    }
    return word;
}

// Whether the registers pass the frame: its word equals the code in every
// bit the mask leaves clear.
inline bool AcceptancePasses(const AcceptanceRegisters& registers, const CanFrame& frame) {
    return ((AcceptanceWord(frame) ^ registers.code) & ~registers.mask) == 0;
}

}  // namespace trelvin
