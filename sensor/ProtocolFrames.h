#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "can/CanFrame.h"
#include "sensor/UnlockCode.h"

// Frame building and decoding for the sensor protocols. Everything here is a
// pure function of its arguments, so the wire format can be checked without
// a bus.
namespace trelvin::frames {

// CANopen identifiers.
constexpr uint32_t kNmtId = 0x000;
constexpr uint32_t kSdoRequestBase = 0x600;   // + node ID
constexpr uint32_t kSdoReplyBase = 0x580;     // + node ID
constexpr uint32_t kRevisionRequestId = 0x7EA;
constexpr uint32_t kRevisionReplyId = 0x7E9;
constexpr uint32_t kLssRequestId = 0x7E5;
constexpr uint32_t kLssReplyId = 0x7E4;

// NMT commands.
constexpr uint8_t kNmtStart = 0x01;
constexpr uint8_t kNmtPreOperational = 0x80;
constexpr uint8_t kNmtReset = 0x81;

// SDO command bytes.
constexpr uint8_t kSdoUpload = 0x40;
constexpr uint8_t kSdoDownload4 = 0x23;      // expedited, 4 bytes indicated
constexpr uint8_t kSdoDownloadPlain = 0x22;  // expedited, size not indicated
constexpr uint8_t kSdoInitiateSegmented = 0x21;
constexpr uint8_t kSdoAbort = 0x80;

// LSS command bytes.
constexpr uint8_t kLssSwitchGlobal = 0x04;
constexpr uint8_t kLssConfigureNodeId = 0x11;
constexpr uint8_t kLssConfigureBitTiming = 0x13;
constexpr uint8_t kLssStoreConfiguration = 0x17;

// J1939 sensors: the SDO server every sensor answers at node 127.
constexpr uint32_t kJ1939ConfigNode = 127;
constexpr uint32_t kJ1939ConfigRequestId = kSdoRequestBase + kJ1939ConfigNode;  // 67Fh
constexpr uint32_t kJ1939ConfigReplyId = kSdoReplyBase + kJ1939ConfigNode;      // 5FFh
// The stream command: priority 4, PGN FF54h, source address D4h.
constexpr uint32_t kJ1939StreamCommandId = 0x10FF54D4;
constexpr uint8_t kStreamOn = 0x03;
constexpr uint8_t kStreamOff = 0x02;

// The object the firmware image is written to.
constexpr uint16_t kProgramDataIndex = 0x1F50;
constexpr uint8_t kProgramDataSub = 0x01;
// The initiate frame states the image size in 16 bits.
constexpr uint32_t kMaxImageSize = 0xFFFF;

struct SdoObject {
    uint16_t index = 0;
    uint8_t sub = 0;
};

// The object the unlock frame writes.
constexpr SdoObject kUnlockObject{0x2000, 0};

// A standard frame of the given bytes (length = number of bytes).
CanFrame MakeFrame(uint32_t identifier, std::initializer_list<uint8_t> bytes);
// An extended (29-bit) frame.
CanFrame MakeExtendedFrame(uint32_t identifier, std::initializer_list<uint8_t> bytes);

// SDO frames, length 8: command, index low, index high, sub-index, value (LE).
CanFrame MakeSdo(uint32_t identifier, uint8_t command, SdoObject object, uint32_t value = 0);
// The revision request: 7EAh, length 2, 00h FEh.
CanFrame MakeRevisionRequest();
// The unlock frame: 22h, 00h, 20h, 00h, the three code bytes, 00h.
CanFrame MakeUnlock(uint32_t identifier, const UnlockCode& code);
// NMT command to one node (0 = all nodes).
CanFrame MakeNmt(uint8_t command, uint8_t node);
// The J1939 stream command on PGN FF54h with the given first byte.
CanFrame MakeStreamCommand(uint8_t command);
// The firmware initiate frame: 21h, 50h, 1Fh, 01h, size low, size high, 0, 0.
CanFrame MakeFirmwareInitiate(uint32_t node, uint32_t imageSize);

// Little-endian fields of a frame's data.
uint32_t U32At(const CanFrame& frame, int offset);
uint16_t U16At(const CanFrame& frame, int offset);

// The value of an SDO upload reply (bytes 4-7). False when the reply is too
// short to carry one.
bool SdoReplyValue(const CanFrame& reply, uint32_t& value);
// True for an SDO abort (byte 0 = 80h).
bool IsSdoAbort(const CanFrame& reply);
// The revision text: bytes 2 to the end of the reply, "%02X" each.
std::string RevisionText(const CanFrame& reply);

// The CiA bit-timing table index of a baud code, or -1 when the code has none
// (615 kbit/s and any code that is not a single rate).
int LssBitTimingIndex(uint32_t baudCode);

// Millimetres per position count for a resolution answer. The CANopen and
// Y63 sensors know 5000 only; the Y64 and Y61 sensors also 10000.
double PositionScale(uint32_t resolution, bool knowsTenThousand);

// Data frame identifiers.
uint32_t CanOpenDataId(uint32_t node, bool safetyVariant);  // 180h + node or FFh + 2 x node
uint32_t Y63DataId(uint32_t node);                            // node | 0CF01400h
uint32_t Y64DataId(uint32_t node, uint32_t fixedAddress);     // (fixed or node) | 10FF5300h
uint32_t Y61DataId(uint32_t node, uint32_t pgn);              // ((pgn | 180000h) << 8) | node

// What one data frame says. Only the live values whose bit is set in `mask`
// change; the rest keep their previous values.
struct LiveUpdate {
    double value[5] = {};
    uint8_t mask = 0;
};

enum class DataLayout {
    CanOpen,  // position s32 (0-3), velocity s16 (4-5)
    Y63,      // position u16 (0-1), status byte 5
    Y64,      // position s32 (0-3), velocity s16 (4-5), status byte 7
    Y61,      // position u16 (0-1), velocity s16 (2-3), status bytes 4, 5, 6
};

// Decodes a data frame with the given scale factors (mm per count, velocity
// multiplier). False, and nothing changes, when the frame is too short for
// its layout.
bool DecodeData(DataLayout layout, const CanFrame& frame, double positionScale,
                double velocityScale, LiveUpdate& out);

// Copies the values the update carries into `values` (an array of atomics or
// doubles indexed 0-4).
template <typename Values>
void ApplyUpdate(const LiveUpdate& update, Values& values) {
    for (int i = 0; i < 5; ++i)
        if (update.mask & (1u << i)) values[static_cast<std::size_t>(i)] = update.value[i];
}

}  // namespace trelvin::frames
