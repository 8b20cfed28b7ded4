#pragma once

#include <linux/can.h>

#include <cstdint>
#include <string>
#include <vector>

#include "can/AcceptanceFilter.h"
#include "can/CanFrame.h"

namespace trelvin {

// Conversions between the program's CanFrame and the records of the kernel's
// SocketCAN raw sockets: data frames, the acceptance filter and error frames.

// Frame to kernel record: the identifier is cut to 11 or 29 bits by the
// frame's format, remote and extended flags become CAN_RTR_FLAG and
// CAN_EFF_FLAG, the length is clamped to 8, and the eight data bytes are
// copied (a remote frame's length is its DLC; the kernel ignores its data).
can_frame ToKernelFrame(const CanFrame& frame);

// Kernel record to frame, stamped with `timestamp` (adapter clock, ms).
CanFrame FromKernelFrame(const can_frame& raw, uint32_t timestamp);

// The CAN_RAW_FILTER entries that pass what the controller registers of
// the Systec and PEAK adapters pass (can/AcceptanceFilter.h), as far as the
// kernel can compare: identifier and remote bit, one entry for each frame
// format that can pass at all (none, one or two). The J1939 call (extended,
// 0, 1FFFFFFFh, any remote) passes every frame, standard ones included.
// The registers also compare the first two data bytes of standard data
// frames unless the mask leaves them out; the kernel cannot, so the adapter
// checks each frame with AcceptancePasses as well. The kernel passes a frame
// when (frame.can_id & filter.can_mask) == (filter.can_id & filter.can_mask).
std::vector<can_filter> KernelFilters(const AcceptanceRegisters& registers);

// A readable description of an error frame (CAN_ERR_FLAG set), for the
// "Error from SocketCAN interface: ..." log line, e.g.
// "bus-off" or "controller problem (RX error warning, TX error warning)".
std::string DescribeErrorFrame(const can_frame& raw);

// The log line of an error frame or a failed socket call.
std::string SocketCanErrorLine(const std::string& detail);

}  // namespace trelvin
