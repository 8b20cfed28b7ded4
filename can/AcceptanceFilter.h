#pragma once

#include <cstdint>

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

}  // namespace trelvin
