#pragma once

// The project's own libusbcan32.so, the stand-in for the Systec USB-CAN
// driver library: the interface of can/vendor/UsbCan32Api.h, plus fault
// injection and an inspection entry point for tests.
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

#include "can/vendor/UsbCan32Api.h"

extern "C" {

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
