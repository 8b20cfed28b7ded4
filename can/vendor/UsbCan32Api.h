#pragma once

// The Systec USB-CAN driver library (libusbcan32.so): its entry points, its
// message and status records and its status values. The Systec adapter
// resolves every function by name at run time and uses the types here for
// the pointers and records; a library that implements the interface
// defines the functions declared below.

#include <cstdint>

extern "C" {

// One CAN message as the library exchanges it: 18 bytes, packed, little-endian.
#pragma pack(push, 1)
struct UcanMsgRecord {
    uint32_t id;         // CAN identifier (11 or 29 bits)
    uint8_t format;      // UCAN_FORMAT_* bits; other bits 0
    uint8_t dlc;         // data length code, 0-8
    uint8_t data[8];
    uint32_t timestamp;  // receive time in ms, set by the library
};
#pragma pack(pop)
static_assert(sizeof(UcanMsgRecord) == 18, "the message record is 18 bytes");

enum : uint8_t {
    UCAN_FORMAT_REMOTE = 0x40,
    UCAN_FORMAT_EXTENDED = 0x80,
};

// Statuses. 0 is success; bit 7 set is a warning; anything else an error.
enum : uint8_t {
    UCAN_OK = 0x00,
    UCAN_ERR_RESOURCE = 0x01,     // the module could not join the bus
    UCAN_ERR_MAXMODULES = 0x02,   // every module is in use
    UCAN_ERR_HWINUSE = 0x03,      // the requested module is in use
    UCAN_ERR_NOMODULE = 0x05,     // no module attached
    UCAN_ERR_ILLHANDLE = 0x06,    // unknown handle
    UCAN_ERR_ILLPARAM = 0x07,     // bad argument (bit timing, pointer, length)
    UCAN_ERR_CANNOTINIT = 0x0D,   // the CAN channel is not initialised
    UCAN_ERR_ILLCHANNEL = 0x10,   // channel other than 0
    UCAN_WARN_NODATA = 0x80,      // no message waiting
    UCAN_WARN_RXOVERRUN = 0x81,   // messages were lost (UcanGetStatus only)
    UCAN_WARN_NOACK = 0x8B,       // suggested value for TRELVIN_USBCAN_NOACK_STATUS
};

constexpr uint8_t UCAN_ANY_MODULE = 0xFF;

// UcanResetCanEx flags: a set bit keeps that part as it is. The receive path
// is emptied when any of UCAN_RESET_NO_RXBUFFERS is clear.
constexpr uint32_t UCAN_RESET_NO_RXBUFFERS = 0x00000700;
constexpr uint32_t UCAN_RESET_ONLY_RX_BUFF = 0x0000F8FF;

// What UcanGetStatus fills.
#pragma pack(push, 1)
struct UcanStatusRecord {
    uint16_t canStatus;  // UCAN_CANSTATE_* bits
    uint16_t usbStatus;
};
#pragma pack(pop)
enum : uint16_t {
    UCAN_CANSTATE_NOACK = 0x0010,   // a frame went unacknowledged since the last query
    UCAN_CANSTATE_OVERRUN = 0x0008, // the receive queue overflowed
};

using UcanCallbackFn = void (*)(uint8_t handle, uint32_t event, uint8_t channel, void* arg);

// The entry points, in the order the adapter resolves them.
using UcanInitHardwareFn = uint8_t (*)(uint8_t* handle, uint8_t deviceNumber, UcanCallbackFn callback);
using UcanDeinitHardwareFn = uint8_t (*)(uint8_t handle);
using UcanInitCanFn = uint8_t (*)(uint8_t handle, uint8_t btr0, uint8_t btr1, uint32_t acceptMask,
                                  uint32_t acceptCode);
using UcanResetCanFn = uint8_t (*)(uint8_t handle);
using UcanDeinitCanFn = uint8_t (*)(uint8_t handle);
using UcanSetBaudrateFn = uint8_t (*)(uint8_t handle, uint8_t btr0, uint8_t btr1);
using UcanReadCanMsgFn = uint8_t (*)(uint8_t handle, UcanMsgRecord* msg);
using UcanWriteCanMsgFn = uint8_t (*)(uint8_t handle, UcanMsgRecord* msg);
using UcanGetStatusFn = uint8_t (*)(uint8_t handle, UcanStatusRecord* status);
using UcanGetVersionFn = uint32_t (*)();
using UcanGetFwVersionFn = uint32_t (*)(uint8_t handle);
using UcanReadCanMsgExFn = uint8_t (*)(uint8_t handle, uint8_t* channel, UcanMsgRecord* msgs,
                                       uint32_t* count);
using UcanResetCanExFn = uint8_t (*)(uint8_t handle, uint8_t channel, uint32_t resetFlags);
using UcanSetAcceptanceFn = uint8_t (*)(uint8_t handle, uint32_t acceptMask, uint32_t acceptCode);

uint8_t UcanInitHardware(uint8_t* handle, uint8_t deviceNumber, UcanCallbackFn callback);
uint8_t UcanDeinitHardware(uint8_t handle);
uint8_t UcanInitCan(uint8_t handle, uint8_t btr0, uint8_t btr1, uint32_t acceptMask, uint32_t acceptCode);
uint8_t UcanResetCan(uint8_t handle);
uint8_t UcanDeinitCan(uint8_t handle);
uint8_t UcanSetBaudrate(uint8_t handle, uint8_t btr0, uint8_t btr1);
uint8_t UcanReadCanMsg(uint8_t handle, UcanMsgRecord* msg);
uint8_t UcanWriteCanMsg(uint8_t handle, UcanMsgRecord* msg);
uint8_t UcanGetStatus(uint8_t handle, UcanStatusRecord* status);
uint32_t UcanGetVersion();
uint32_t UcanGetFwVersion(uint8_t handle);
uint8_t UcanReadCanMsgEx(uint8_t handle, uint8_t* channel, UcanMsgRecord* msgs, uint32_t* count);
uint8_t UcanResetCanEx(uint8_t handle, uint8_t channel, uint32_t resetFlags);
uint8_t UcanSetAcceptance(uint8_t handle, uint32_t acceptMask, uint32_t acceptCode);

}  // extern "C"
