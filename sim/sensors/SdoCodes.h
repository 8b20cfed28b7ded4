#pragma once

#include <cstdint>

namespace trelvin::sim {

// SDO command bytes and abort codes the simulated sensors use.
namespace sdo {

constexpr uint8_t kUploadRequest = 0x40;
constexpr uint8_t kDownloadReply = 0x60;
constexpr uint8_t kAbort = 0x80;
constexpr uint8_t kSegmentReply = 0x20;  // | toggle << 4

constexpr uint32_t kToggleNotAlternated = 0x05030000;
constexpr uint32_t kCommandInvalid = 0x05040001;
constexpr uint32_t kUnsupportedAccess = 0x06010000;
constexpr uint32_t kWriteOnly = 0x06010001;
constexpr uint32_t kReadOnly = 0x06010002;
constexpr uint32_t kNoObject = 0x06020000;
constexpr uint32_t kLengthMismatch = 0x06070010;
constexpr uint32_t kLengthTooHigh = 0x06070012;
constexpr uint32_t kLengthTooLow = 0x06070013;
constexpr uint32_t kNoSubIndex = 0x06090011;
constexpr uint32_t kValueRange = 0x06090030;
constexpr uint32_t kGeneralError = 0x08000000;
constexpr uint32_t kCannotStore = 0x08000020;
constexpr uint32_t kLocked = 0x08000021;       // "because of local control": not unlocked
constexpr uint32_t kDeviceState = 0x08000022;  // not possible in the present state

// Fills an 8-byte abort reply for `index`/`sub`.
void MakeAbort(uint8_t reply[8], uint16_t index, uint8_t sub, uint32_t code);

}  // namespace sdo
}  // namespace trelvin::sim
