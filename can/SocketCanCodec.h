#pragma once

#include <linux/can.h>

#include <cstdint>
#include <string>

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

// The CAN_RAW_FILTER entry of an acceptance filter: frames of the given
// format whose identifier equals idA and idB wherever those two agree; the
// bits in which they differ are not compared. The remote bit is not compared
// when remote is 0 and anyRemote is non-zero; otherwise it must equal the
// remote flag. The kernel passes a frame when
// (frame.can_id & filter.can_mask) == (filter.can_id & filter.can_mask).
can_filter AcceptanceFilter(int extended, uint32_t identifierA, uint32_t identifierB, int remote,
                            int anyRemote);

// A readable description of an error frame (CAN_ERR_FLAG set), for the
// "Error from SocketCAN interface: ..." log line, e.g.
// "bus-off" or "controller problem (RX error warning, TX error warning)".
std::string DescribeErrorFrame(const can_frame& raw);

// The log line of an error frame or a failed socket call.
std::string SocketCanErrorLine(const std::string& detail);

}  // namespace trelvin
