#pragma once

// The interface of the project's own libusbcan32.so, the stand-in for the
// Systec USB-CAN driver library. The Systec adapter includes this header for
// the record layouts and the function types only; it resolves every function
// by name at run time.
//
// The library simulates up to a few USB-CAN modules, each a node on the
// virtual CAN bus (sim/vbus) once its CAN channel is initialised. Bit timing
// and acceptance filter follow the SJA1000 conventions of
// sim/vbus/ControllerRegisters.h (16 MHz clock, single-filter mode).
//
// Fault injection (read when UcanInitHardware takes a module, except where
// noted; numbers are decimal or 0x-hex):
//   TRELVIN_USBCAN_MODULES        modules attached (default 4); 0 makes
//                                 UcanInitHardware answer 5 (no module)
//   TRELVIN_USBCAN_INIT_HW_STATUS status of UcanInitHardware (no handle given)
//   TRELVIN_USBCAN_INIT_CAN_STATUS status of UcanInitCan
//   TRELVIN_USBCAN_VERSION        value of UcanGetVersion (read at each call;
//                                 ignored by the delivered driver copy
//                                 "Usbcan32.v311", which always reports its
//                                 own version)
//   TRELVIN_USBCAN_FW_VERSION     value of UcanGetFwVersion
//   TRELVIN_USBCAN_BAUD_STATUS    status of UcanSetBaudrate (rate unchanged)
//   TRELVIN_USBCAN_READ_STATUS    status of UcanReadCanMsg / UcanReadCanMsgEx,
//                                 which then take no message
//   TRELVIN_USBCAN_WRITE_STATUS   status of UcanWriteCanMsg (nothing sent)
//   TRELVIN_USBCAN_NOACK_STATUS   status of a write that no other node
//                                 acknowledged (default 0: the frame counts as
//                                 queued, as with a real controller that keeps
//                                 retrying)
//   TRELVIN_USBCAN_RESET_STATUS   status of UcanResetCanEx
//   TRELVIN_USBCAN_ACCEPT_STATUS  status of UcanSetAcceptance
//   TRELVIN_USBCAN_RX_DLC         replaces the length code of every received record
//   TRELVIN_USBCAN_RX_FORMAT      replaces the format byte of every received record
//   TRELVIN_USBCAN_RX_ID          replaces the identifier of every received record
// A missing entry point is a separate build of the library (see
// sim/usbcan32/CMakeLists.txt); a missing library is one that is not installed.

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

// Inspection for tests (not part of the vendor interface): what the library
// was last asked, summed over every module of the process.
struct UcanSimCounters {
    uint32_t initHardwareCalls;
    uint8_t lastDeviceNumber;
    uint8_t lastBtr0, lastBtr1;      // of UcanInitCan or UcanSetBaudrate
    uint32_t lastInitMask, lastInitCode;
    uint32_t lastAcceptMask, lastAcceptCode;
    uint32_t lastResetFlags;
    uint8_t lastResetChannel;
    uint32_t readCalls;              // UcanReadCanMsg
    uint32_t readExCalls;            // UcanReadCanMsgEx
    uint32_t writeCalls;
    uint32_t pending;                // messages waiting in every module
    uint32_t bitRate;                // of the most recently initialised module, 0 when off the bus
    uint32_t modulesHeld;
};
using UcanSimInspectFn = void (*)(UcanSimCounters* out);
void UcanSimInspect(UcanSimCounters* out);

}  // extern "C"
