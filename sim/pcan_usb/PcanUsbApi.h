#pragma once

// The interface of the project's own libpcan_usb.so, the stand-in for PEAK's
// USB CAN driver library. The PEAK adapter includes this header for the record
// layout, the statuses and the function types only; it resolves every function
// by name at run time.
//
// The library simulates one USB CAN channel. CAN_Init puts it on the virtual
// CAN bus (sim/vbus) at the rate of its timing value; calling CAN_Init again
// moves it to the new rate. Received frames wait in the channel's receive
// queue until CAN_Read takes them (CAN_Read never blocks).
//
// Fault injection, by environment variables (numbers decimal or 0x-hex):
//   TRELVIN_PCAN_INIT_STATUS    status of CAN_Init (read at the call; the
//                               channel is left as it was)
//   TRELVIN_PCAN_RESET_STATUS   status of CAN_ResetClient (read at the call;
//                               nothing is dropped)
//   TRELVIN_PCAN_FILTER_STATUS  status of CAN_MsgFilter (read at the call;
//                               the filter is left as it was)
// and, read when CAN_Init brings the channel up:
//   TRELVIN_PCAN_READ_STATUS    status of every CAN_Read, which then takes no
//                               message
//   TRELVIN_PCAN_WRITE_STATUS   status of every CAN_Write, which then sends nothing
//   TRELVIN_PCAN_RX_LENGTH      replaces the length of every received record
//   TRELVIN_PCAN_RX_TYPE        replaces the message type of every received record
//   TRELVIN_PCAN_RX_ID          replaces the identifier of every received record
// A missing entry point is a separate build of the library
// (libpcan_usb-without-<name>.so, see CMakeLists.txt) that a test installs
// under the real name; a missing library is one that is not installed.

#include <cstdint>

extern "C" {

// One CAN message as CAN_Read fills it and CAN_Write takes it: 14 bytes,
// packed, little-endian.
#pragma pack(push, 1)
struct PcanMsgRecord {
    uint32_t id;      // CAN identifier (11 or 29 bits)
    uint8_t type;     // PCAN_MSGTYPE_* bits
    uint8_t len;      // data length, 0-8
    uint8_t data[8];
};
#pragma pack(pop)
static_assert(sizeof(PcanMsgRecord) == 14, "the message record is 14 bytes");

enum : uint8_t {
    PCAN_MSGTYPE_STANDARD = 0x00,
    PCAN_MSGTYPE_RTR = 0x01,
    PCAN_MSGTYPE_EXTENDED = 0x02,
};

// Second argument of CAN_Init: which frames the channel carries.
enum : int {
    PCAN_INIT_TYPE_ST = 0,  // standard frames only
    PCAN_INIT_TYPE_EX = 1,  // standard and extended frames
};

// Statuses: 0 is success, everything else an error (bits may combine).
enum : uint32_t {
    PCAN_ERROR_OK = 0x0000,
    PCAN_ERROR_XMTFULL = 0x0001,       // transmit buffer full
    PCAN_ERROR_OVERRUN = 0x0002,       // controller overrun
    PCAN_ERROR_BUSLIGHT = 0x0004,      // bus error counter reached the warning limit
    PCAN_ERROR_BUSHEAVY = 0x0008,      // bus error counter reached the passive limit
    PCAN_ERROR_BUSOFF = 0x0010,        // bus off
    PCAN_ERROR_QRCVEMPTY = 0x0020,     // receive queue empty: CAN_Read took nothing
    PCAN_ERROR_QOVERRUN = 0x0040,      // receive queue overrun
    PCAN_ERROR_QXMTFULL = 0x0080,      // transmit queue full
    PCAN_ERROR_NOTINITIALIZED = 0x1400,  // CAN_Init has not brought the channel up
    PCAN_ERROR_RESOURCE = 0x2000,      // the channel could not join the bus
    PCAN_ERROR_ILLPARAMTYPE = 0x4000,  // a frame the channel does not carry (extended on ST)
    PCAN_ERROR_ILLPARAMVAL = 0x8000,   // bad argument (timing value, pointer, length)
};

// The entry points, in the order the adapter resolves them.
using PcanInitFn = uint32_t (*)(uint16_t btr0btr1, int type);
using PcanCloseFn = uint32_t (*)();
using PcanResetClientFn = uint32_t (*)();
using PcanReadFn = uint32_t (*)(PcanMsgRecord* msg);
using PcanWriteFn = uint32_t (*)(PcanMsgRecord* msg);
// The acceptance filter as the controller's mask and code registers
// (sim/vbus/ControllerRegisters.h); `reserved` must be 0. Frames already
// waiting stay; the filter applies to frames that arrive afterwards.
using PcanMsgFilterFn = uint32_t (*)(uint32_t mask, uint32_t code, int reserved);

uint32_t CAN_Init(uint16_t btr0btr1, int type);
uint32_t CAN_Close();
uint32_t CAN_ResetClient();
uint32_t CAN_Read(PcanMsgRecord* msg);
uint32_t CAN_Write(PcanMsgRecord* msg);
uint32_t CAN_MsgFilter(uint32_t mask, uint32_t code, int reserved);

// Inspection for tests (not part of the vendor interface).
struct PcanSimCounters {
    uint32_t initCalls;
    uint16_t lastInitTiming;
    int lastInitType;
    uint32_t closeCalls;
    uint32_t resetCalls;
    uint32_t readCalls;
    uint32_t writeCalls;
    uint32_t filterCalls;
    uint32_t lastFilterMask, lastFilterCode;
    int lastFilterReserved;
    uint32_t bitRate;  // 0 while the channel is off the bus
    uint32_t pending;  // messages waiting in the receive queue
};
using PcanSimInspectFn = void (*)(PcanSimCounters* out);
void PcanSimInspect(PcanSimCounters* out);

}  // extern "C"
