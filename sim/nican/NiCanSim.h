#pragma once

// The project's own libnican.so, the stand-in for the National Instruments
// NI-CAN library: the interface of can/vendor/NiCanApi.h, plus fault
// injection and an inspection entry point for tests.
//
// The library simulates a number of CAN boards with two ports each. The
// interface objects are named "CAN0", "CAN1", ... (board 1 port 1, board 1
// port 2, board 2 port 1, ...). ncConfig stores an object's attributes,
// ncOpenObject puts it on the virtual CAN bus (sim/vbus) at the configured
// baud rate, ncCloseObject takes it off again. ncWaitForState blocks (no
// polling) until a state is reached or the timeout passes.
//
// Fault injection, by environment variables (numbers decimal or 0x-hex):
//   TRELVIN_NICAN_BOARDS         number of boards (default 1, at most 8)
//   TRELVIN_NICAN_PORTS          ports per board (default 2, 1 to 2)
//   TRELVIN_NICAN_CONFIG_STATUS  status of ncConfig (nothing stored)
//   TRELVIN_NICAN_OPEN_STATUS    status of ncOpenObject (nothing opened)
//   TRELVIN_NICAN_ACTION_STATUS  status of ncAction (nothing done)
// (those are read at each call) and, read when ncOpenObject opens an object:
//   TRELVIN_NICAN_READ_STATUS    status of every ncRead, which then takes no frame
//   TRELVIN_NICAN_WRITE_STATUS   status of every ncWrite, which then sends nothing
//   TRELVIN_NICAN_RX_LENGTH      replaces the data length of every received record
//   TRELVIN_NICAN_RX_ID          replaces the arbitration identifier of every
//                                received record
// A write that no other node acknowledges never reaches the "write succeeded"
// state: ncWaitForState for it ends with NICAN_ERR_TIMEOUT. A missing entry
// point is a separate build of the library (libnican-without-<name>.so, see
// CMakeLists.txt); a missing library is one that is not installed.

#include <cstdint>

#include "can/vendor/NiCanApi.h"

extern "C" {

// Inspection for tests (not part of the vendor interface).
struct NcSimCounters {
    uint32_t configCalls;
    uint32_t lastConfigAttributeCount;
    uint32_t lastConfigIds[8];
    uint32_t lastConfigValues[8];
    uint32_t openCalls, closeCalls, actionCalls;
    uint32_t lastActionOperation;
    uint32_t waitCalls, readCalls, writeCalls;
    uint32_t lastWaitTimeoutMs;
    uint32_t objectsOpen;
    uint32_t bitRate;  // of object "CAN0" while it is on the bus, else 0
};
using NcSimInspectFn = void (*)(NcSimCounters* out);
void NcSimInspect(NcSimCounters* out);

}  // extern "C"
