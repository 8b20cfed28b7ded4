#pragma once

// The project's own libpcan_usb.so, the stand-in for PEAK's USB CAN driver
// library: the interface of can/vendor/PcanUsbApi.h, plus fault injection
// and an inspection entry point for tests.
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

#include "can/vendor/PcanUsbApi.h"

extern "C" {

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
