/*
 * Builds bus frames with the identifier masked to 11 or 29 bits, setting the extended flag for
 * 29-bit ones. Also reads J1939 group numbers and packs text codes and BCD digits.
 */
#include "sim/sensors/SimFrames.h"

#include <algorithm>
#include <cstring>

namespace trelvin::sim {

namespace {

vbus::WireFrame Make(uint32_t canId, const uint8_t* data, uint8_t len) {
    vbus::WireFrame f;
    f.canId = canId;
    // Data beyond 8 bytes is cut off; a null pointer or zero length gives a frame with no data.
    f.len = std::min<uint8_t>(len, 8);
    if (data && f.len) std::memcpy(f.data, data, f.len);
    return f;
}

}  // namespace

vbus::WireFrame StandardFrame(uint32_t id, std::initializer_list<uint8_t> bytes) {
    return Make(id & vbus::kStandardMask, bytes.begin(), static_cast<uint8_t>(bytes.size()));
}

vbus::WireFrame StandardFrame(uint32_t id, const uint8_t* data, uint8_t len) {
    return Make(id & vbus::kStandardMask, data, len);
}

vbus::WireFrame ExtendedFrame(uint32_t id, std::initializer_list<uint8_t> bytes) {
    return Make((id & vbus::kExtendedMask) | vbus::kExtendedFlag, bytes.begin(),
                static_cast<uint8_t>(bytes.size()));
}

vbus::WireFrame ExtendedFrame(uint32_t id, const uint8_t* data, uint8_t len) {
    return Make((id & vbus::kExtendedMask) | vbus::kExtendedFlag, data, len);
}

uint32_t J1939Pgn(uint32_t id29) {
    const uint32_t pgn = (id29 >> 8) & 0x3FFFF;
    const uint32_t pf = (pgn >> 8) & 0xFF;
    // A PF below F0h marks a PDU1 group, whose low byte is a destination and is zeroed. 18EF25xxh
    // gives 0EF25h, then 0EF00h. 0CF014xxh gives 0F014h, which is kept.
    return pf < 0xF0 ? (pgn & 0x3FF00) : pgn;
}

uint32_t PackCode(const char* text) {
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        // Once the terminator is met the text counts as ended, so no byte past it is read. A null
        // text gives four '_'.
        if (!text || text[i] == '\0') ended = true;
        const uint8_t c = ended ? static_cast<uint8_t>('_') : static_cast<uint8_t>(text[i]);
        code |= static_cast<uint32_t>(c) << (8 * i);
    }
    return code;
}

void PutBcd(uint8_t* p, uint32_t decimal, int bytes) {
    // Fills from the last byte backwards and drops digits that do not fit: 731417 into 2 bytes
    // gives 14h 17h.
    for (int i = bytes - 1; i >= 0; --i) {
        const uint32_t two = decimal % 100;
        decimal /= 100;
        p[i] = static_cast<uint8_t>((two / 10) << 4 | (two % 10));
    }
}

}  // namespace trelvin::sim
