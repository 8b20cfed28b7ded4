#pragma once

// PEAK's USB CAN library (libpcan_usb.so): its entry points, its message
// record and its status values. The PEAK adapter resolves every function by
// name at run time and uses the types here for the pointers and the record;
// a library that implements the interface defines the functions declared
// below.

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
// (can/AcceptanceFilter.h); `reserved` must be 0. Frames already
// waiting stay; the filter applies to frames that arrive afterwards.
using PcanMsgFilterFn = uint32_t (*)(uint32_t mask, uint32_t code, int reserved);

uint32_t CAN_Init(uint16_t btr0btr1, int type);
uint32_t CAN_Close();
uint32_t CAN_ResetClient();
uint32_t CAN_Read(PcanMsgRecord* msg);
uint32_t CAN_Write(PcanMsgRecord* msg);
uint32_t CAN_MsgFilter(uint32_t mask, uint32_t code, int reserved);

}  // extern "C"
