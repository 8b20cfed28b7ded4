#pragma once

#include <cstdint>
#include <initializer_list>

#include "sim/vbus/VirtualBus.h"

namespace trelvin::sim {

// Small helpers for building and reading bus frames, shared by the simulated
// sensors and the programs and tests that talk to them.

vbus::WireFrame StandardFrame(uint32_t id, std::initializer_list<uint8_t> bytes);
vbus::WireFrame StandardFrame(uint32_t id, const uint8_t* data, uint8_t len);
vbus::WireFrame ExtendedFrame(uint32_t id, std::initializer_list<uint8_t> bytes);
vbus::WireFrame ExtendedFrame(uint32_t id, const uint8_t* data, uint8_t len);

inline bool IsExtended(const vbus::WireFrame& f) { return (f.canId & vbus::kExtendedFlag) != 0; }
inline bool IsRemote(const vbus::WireFrame& f) { return (f.canId & vbus::kRemoteFlag) != 0; }
// The identifier without the flag bits.
inline uint32_t FrameId(const vbus::WireFrame& f) {
    return f.canId & (IsExtended(f) ? vbus::kExtendedMask : vbus::kStandardMask);
}
// A standard data frame (not remote) with identifier `id`.
inline bool IsStandardData(const vbus::WireFrame& f, uint32_t id) {
    return !IsExtended(f) && !IsRemote(f) && FrameId(f) == id;
}
// The parameter group number of a 29-bit J1939 identifier (PDU1 groups keep
// their destination byte out of the number).
uint32_t J1939Pgn(uint32_t id29);

inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Packs up to four characters into a 32-bit code, first character in the
// lowest byte; missing characters are '_' (shown as spaces by the program).
uint32_t PackCode(const char* text);

// Decimal digits as packed BCD, two digits per byte, the highest digits
// first: 731417 -> 73h 14h 17h. Writes `bytes` bytes.
void PutBcd(uint8_t* p, uint32_t decimal, int bytes);

}  // namespace trelvin::sim
