/*
 * Builds the CAN frames that the sensor connections send and decodes the frames they receive.
 * Every builder goes through MakeFrame, which copies at most 8 bytes and sets the length to the
 * count copied. Multi-byte values are little-endian, as U32At and U16At read them back. The
 * identifier helpers place node IDs and PGNs into 11-bit and 29-bit identifiers, and DecodeData
 * turns a data frame into scaled values plus a mask of the values it filled.
 */
#include "sensor/ProtocolFrames.h"

#include <cstdio>

namespace trelvin::frames {

CanFrame MakeFrame(uint32_t identifier, std::initializer_list<uint8_t> bytes) {
    CanFrame frame;
    frame.identifier = identifier;
    uint8_t n = 0;
    for (uint8_t b : bytes) {
        // Bytes past the eighth are dropped: a list of 9 gives length 8.
        if (n == 8) break;
        frame.data[n++] = b;
    }
    frame.length = n;
    return frame;
}

CanFrame MakeExtendedFrame(uint32_t identifier, std::initializer_list<uint8_t> bytes) {
    CanFrame frame = MakeFrame(identifier, bytes);
    frame.flags = CanFrame::kExtended;
    return frame;
}

// Layout: command, index low, index high, sub-index, then the value low byte first. Index 2018h,
// sub 3 and value 1234h give the command, 18h, 20h, 03h, 34h, 12h, 00h, 00h.
CanFrame MakeSdo(uint32_t identifier, uint8_t command, SdoObject object, uint32_t value) {
    return MakeFrame(identifier, {command, static_cast<uint8_t>(object.index & 0xFF),
                                  static_cast<uint8_t>(object.index >> 8), object.sub,
                                  static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16),
                                  static_cast<uint8_t>(value >> 24)});
}

CanFrame MakeRevisionRequest() { return MakeFrame(kRevisionRequestId, {0x00, 0xFE}); }

// A download to index 2000h, sub 0, carrying the three code bytes and a zero pad.
CanFrame MakeUnlock(uint32_t identifier, const UnlockCode& code) {
    return MakeFrame(identifier, {kSdoDownloadPlain, 0x00, 0x20, 0x00, code.bytes[0],
                                  code.bytes[1], code.bytes[2], 0x00});
}

CanFrame MakeNmt(uint8_t command, uint8_t node) { return MakeFrame(kNmtId, {command, node}); }

CanFrame MakeStreamCommand(uint8_t command) {
    return MakeExtendedFrame(kJ1939StreamCommandId, {command, 0, 0, 0, 0, 0, 0, 0});
}

// Only the low 16 bits of imageSize are sent: 1,000 bytes go out as E8h 03h.
CanFrame MakeFirmwareInitiate(uint32_t node, uint32_t imageSize) {
    return MakeFrame(kSdoRequestBase + node,
                     {kSdoInitiateSegmented, kProgramDataIndex & 0xFF, kProgramDataIndex >> 8,
                      kProgramDataSub, static_cast<uint8_t>(imageSize),
                      static_cast<uint8_t>(imageSize >> 8), 0x00, 0x00});
}

// Reads data[offset] through data[offset + 3], so offset must be at most 4.
uint32_t U32At(const CanFrame& frame, int offset) {
    return static_cast<uint32_t>(frame.data[offset]) |
           static_cast<uint32_t>(frame.data[offset + 1]) << 8 |
           static_cast<uint32_t>(frame.data[offset + 2]) << 16 |
           static_cast<uint32_t>(frame.data[offset + 3]) << 24;
}

uint16_t U16At(const CanFrame& frame, int offset) {
    return static_cast<uint16_t>(frame.data[offset] | frame.data[offset + 1] << 8);
}

// The value sits in bytes 4 to 7; a shorter reply returns false and leaves `value` unchanged.
bool SdoReplyValue(const CanFrame& reply, uint32_t& value) {
    if (reply.DataLength() < 8) return false;
    value = U32At(reply, 4);
    return true;
}

bool IsSdoAbort(const CanFrame& reply) {
    return reply.DataLength() >= 1 && reply.data[0] == kSdoAbort;
}

std::string RevisionText(const CanFrame& reply) {
    std::string text;
    // Each byte from index 2 on becomes two hex digits: data 00 FE 01 2A gives "012A". A reply of
    // 2 bytes or fewer gives empty text.
    for (int i = 2; i < reply.DataLength(); ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", reply.data[i]);
        text += hex;
    }
    return text;
}

int LssBitTimingIndex(uint32_t baudCode) {
    // An unknown code gives -1; index 5 is never returned.
    switch (baudCode) {
        case 1: return 0;
        case 2: return 1;
        case 8: return 2;
        case 16: return 3;
        case 32: return 4;
        case 64: return 6;
        case 128: return 7;
        case 256: return 8;
        default: return -1;
    }
}

double PositionScale(uint32_t resolution, bool knowsTenThousand) {
    if (resolution == 5000) return 0.005;
    if (knowsTenThousand && resolution == 10000) return 0.01;
    return 0.1;
}

uint32_t CanOpenDataId(uint32_t node, bool safetyVariant) {
    // Node 5 gives 185h normally and 109h for the safety variant.
    return safetyVariant ? 0xFF + 2 * node : 0x180 + node;
}

// Node ABh gives 0CF014ABh.
uint32_t Y63DataId(uint32_t node) { return node | 0x0CF01400; }

uint32_t Y64DataId(uint32_t node, uint32_t fixedAddress) {
    // A nonzero fixedAddress replaces the node: node CBh with fixedAddress 0 gives 10FF53CBh.
    return (fixedAddress > 0 ? fixedAddress : node) | 0x10FF5300;
}

// PGN FF61h and node CBh give 18FF61h shifted left by 8, OR CBh, which is 18FF61CBh.
uint32_t Y61DataId(uint32_t node, uint32_t pgn) {
    // A PGN wider than 18 bits cannot be part of a 29-bit identifier; the
    // mask keeps the expected identifier a valid one.
    return (((pgn | 0x180000) << 8) | node) & 0x1FFFFFFF;
}

bool DecodeData(DataLayout layout, const CanFrame& frame, double positionScale,
                double velocityScale, LiveUpdate& out) {
    // Fields a layout does not set keep LiveUpdate's defaults, and `out` is written only when the
    // frame is long enough.
    LiveUpdate u;
    const int n = frame.DataLength();
    switch (layout) {
        case DataLayout::CanOpen:
            if (n < 6) return false;
            // Signed 32-bit position and signed 16-bit velocity; mask 03h marks values 0 and 1.
            u.value[0] = static_cast<int32_t>(U32At(frame, 0)) * positionScale;
            u.value[1] = static_cast<int16_t>(U16At(frame, 4)) * velocityScale;
            u.mask = 0x03;
            break;
        case DataLayout::Y63:
            if (n < 6) return false;
            // Unsigned 16-bit position and the status in byte 5; mask 05h marks values 0 and 2.
            u.value[0] = U16At(frame, 0) * positionScale;
            u.value[2] = frame.data[5];
            u.mask = 0x05;
            break;
        case DataLayout::Y64:
            if (n < 8) return false;
            // Signed position, signed velocity and the status in byte 7; mask 07h marks values 0
            // to 2.
            u.value[0] = static_cast<int32_t>(U32At(frame, 0)) * positionScale;
            u.value[1] = static_cast<int16_t>(U16At(frame, 4)) * velocityScale;
            u.value[2] = frame.data[7];
            u.mask = 0x07;
            break;
        case DataLayout::Y61:
            if (n < 7) return false;
            // Unsigned position, signed velocity and three status bytes; mask 1Fh marks values 0
            // to 4.
            u.value[0] = U16At(frame, 0) * positionScale;
            u.value[1] = static_cast<int16_t>(U16At(frame, 2)) * velocityScale;
            u.value[2] = frame.data[4];
            u.value[3] = frame.data[5];
            u.value[4] = frame.data[6];
            u.mask = 0x1F;
            break;
    }
    out = u;
    return true;
}

}  // namespace trelvin::frames
