// libpcan_usb.so: a simulated PEAK USB CAN channel on the virtual CAN bus.
// See PcanUsbSim.h for the interface and the fault injection variables.
//
// A build may leave one entry point out (TRELVIN_PCAN_WITHOUT_<name>), so that
// tests can show what the adapter does with a library that lacks it.

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/pcan_usb/PcanUsbSim.h"
#include "sim/vbus/BusPort.h"
#include "sim/vbus/ControllerRegisters.h"
#include "sim/vbus/FaultEnv.h"

#define PCAN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using trelvin::vbus::BusPort;
using trelvin::vbus::FaultValue;
using trelvin::vbus::WireFrame;
namespace vbus = trelvin::vbus;

struct Faults {
    std::optional<uint32_t> readStatus, writeStatus, rxLength, rxType, rxId;

    static Faults FromEnvironment() {
        return {FaultValue("TRELVIN_PCAN_READ_STATUS"), FaultValue("TRELVIN_PCAN_WRITE_STATUS"),
                FaultValue("TRELVIN_PCAN_RX_LENGTH"), FaultValue("TRELVIN_PCAN_RX_TYPE"),
                FaultValue("TRELVIN_PCAN_RX_ID")};
    }
};

// The one channel of the simulated module.
struct Channel {
    std::mutex mutex;
    std::unique_ptr<BusPort> port;  // on the bus while set
    int type = PCAN_INIT_TYPE_EX;
    Faults faults;
    PcanSimCounters counters{};

    // Installs the acceptance filter and the frame types of the channel.
    void ApplyFilter(uint32_t mask, uint32_t code) {
        const bool standardOnly = type == PCAN_INIT_TYPE_ST;
        port->SetFilter([mask, code, standardOnly](const WireFrame& f) {
            if (standardOnly && (f.canId & vbus::kExtendedFlag)) return false;
            return vbus::AcceptanceMatches(mask, code, f);
        });
    }
};

Channel& TheChannel() {
    static Channel channel;
    return channel;
}

}  // namespace

#ifndef TRELVIN_PCAN_WITHOUT_CAN_Init
PCAN_EXPORT uint32_t CAN_Init(uint16_t btr0btr1, int type) {
    Channel& ch = TheChannel();
    std::lock_guard<std::mutex> lock(ch.mutex);
    ++ch.counters.initCalls;
    ch.counters.lastInitTiming = btr0btr1;
    ch.counters.lastInitType = type;
    if (auto status = FaultValue("TRELVIN_PCAN_INIT_STATUS")) return *status;
    if (type != PCAN_INIT_TYPE_ST && type != PCAN_INIT_TYPE_EX) return PCAN_ERROR_ILLPARAMVAL;
    const uint32_t rate =
        vbus::BitRateFromTiming(static_cast<uint8_t>(btr0btr1 >> 8), static_cast<uint8_t>(btr0btr1));
    if (rate == 0) return PCAN_ERROR_ILLPARAMVAL;

    if (ch.port) {
        ch.port->SetBitsPerSecond(rate);
    } else {
        ch.port = std::make_unique<BusPort>(rate);
    }
    if (!ch.port->Ok()) {
        ch.port.reset();
        return PCAN_ERROR_RESOURCE;
    }
    ch.type = type;
    ch.ApplyFilter(0xFFFFFFFFu, 0);  // a fresh channel accepts every frame
    ch.faults = Faults::FromEnvironment();
    return PCAN_ERROR_OK;
}
#endif

#ifndef TRELVIN_PCAN_WITHOUT_CAN_Close
PCAN_EXPORT uint32_t CAN_Close() {
    Channel& ch = TheChannel();
    std::lock_guard<std::mutex> lock(ch.mutex);
    ++ch.counters.closeCalls;
    if (!ch.port) return PCAN_ERROR_NOTINITIALIZED;
    ch.port.reset();
    return PCAN_ERROR_OK;
}
#endif

#ifndef TRELVIN_PCAN_WITHOUT_CAN_ResetClient
PCAN_EXPORT uint32_t CAN_ResetClient() {
    Channel& ch = TheChannel();
    std::lock_guard<std::mutex> lock(ch.mutex);
    ++ch.counters.resetCalls;
    if (auto status = FaultValue("TRELVIN_PCAN_RESET_STATUS")) return *status;
    if (!ch.port) return PCAN_ERROR_NOTINITIALIZED;
    ch.port->Clear();
    return PCAN_ERROR_OK;
}
#endif

#ifndef TRELVIN_PCAN_WITHOUT_CAN_Read
PCAN_EXPORT uint32_t CAN_Read(PcanMsgRecord* msg) {
    Channel& ch = TheChannel();
    std::lock_guard<std::mutex> lock(ch.mutex);
    ++ch.counters.readCalls;
    if (!msg) return PCAN_ERROR_ILLPARAMVAL;
    if (!ch.port) return PCAN_ERROR_NOTINITIALIZED;
    if (ch.faults.readStatus) return *ch.faults.readStatus;
    BusPort::Received rx;
    if (!ch.port->TryPop(rx)) return PCAN_ERROR_QRCVEMPTY;

    const WireFrame& f = rx.frame;
    const bool extended = (f.canId & vbus::kExtendedFlag) != 0;
    msg->id = f.canId & (extended ? vbus::kExtendedMask : vbus::kStandardMask);
    msg->type = static_cast<uint8_t>((extended ? PCAN_MSGTYPE_EXTENDED : 0) |
                                     ((f.canId & vbus::kRemoteFlag) ? PCAN_MSGTYPE_RTR : 0));
    msg->len = f.len;  // as the sender put it on the wire
    std::memcpy(msg->data, f.data, sizeof msg->data);
    if (ch.faults.rxLength) msg->len = static_cast<uint8_t>(*ch.faults.rxLength);
    if (ch.faults.rxType) msg->type = static_cast<uint8_t>(*ch.faults.rxType);
    if (ch.faults.rxId) msg->id = *ch.faults.rxId;
    return PCAN_ERROR_OK;
}
#endif

#ifndef TRELVIN_PCAN_WITHOUT_CAN_Write
PCAN_EXPORT uint32_t CAN_Write(PcanMsgRecord* msg) {
    Channel& ch = TheChannel();
    std::lock_guard<std::mutex> lock(ch.mutex);
    ++ch.counters.writeCalls;
    if (!msg || msg->len > 8) return PCAN_ERROR_ILLPARAMVAL;
    if (!ch.port) return PCAN_ERROR_NOTINITIALIZED;
    if (ch.faults.writeStatus) return *ch.faults.writeStatus;
    const bool extended = (msg->type & PCAN_MSGTYPE_EXTENDED) != 0;
    if (extended && ch.type == PCAN_INIT_TYPE_ST) return PCAN_ERROR_ILLPARAMTYPE;

    WireFrame f;
    f.canId = msg->id & (extended ? vbus::kExtendedMask : vbus::kStandardMask);
    if (extended) f.canId |= vbus::kExtendedFlag;
    if (msg->type & PCAN_MSGTYPE_RTR) f.canId |= vbus::kRemoteFlag;
    f.len = msg->len;
    std::memcpy(f.data, msg->data, sizeof f.data);
    // Like a real controller the channel queues the frame and reports success
    // whether or not another node acknowledges it.
    if (ch.port->Send(f) < 0) return PCAN_ERROR_RESOURCE;
    return PCAN_ERROR_OK;
}
#endif

#ifndef TRELVIN_PCAN_WITHOUT_CAN_MsgFilter
PCAN_EXPORT uint32_t CAN_MsgFilter(uint32_t mask, uint32_t code, int reserved) {
    Channel& ch = TheChannel();
    std::lock_guard<std::mutex> lock(ch.mutex);
    ++ch.counters.filterCalls;
    ch.counters.lastFilterMask = mask;
    ch.counters.lastFilterCode = code;
    ch.counters.lastFilterReserved = reserved;
    if (auto status = FaultValue("TRELVIN_PCAN_FILTER_STATUS")) return *status;
    if (reserved != 0) return PCAN_ERROR_ILLPARAMVAL;
    if (!ch.port) return PCAN_ERROR_NOTINITIALIZED;
    ch.ApplyFilter(mask, code);
    return PCAN_ERROR_OK;
}
#endif

PCAN_EXPORT void PcanSimInspect(PcanSimCounters* out) {
    if (!out) return;
    Channel& ch = TheChannel();
    std::lock_guard<std::mutex> lock(ch.mutex);
    *out = ch.counters;
    out->bitRate = ch.port ? ch.port->BitsPerSecond() : 0;
    out->pending = ch.port ? static_cast<uint32_t>(ch.port->Pending()) : 0;
}

// Not part of the vendor's interface: why the last attempt to join the
// virtual bus failed, for the adapter's message (empty when it did not).
PCAN_EXPORT const char* TrelvinSimBusError() { return trelvin::vbus::LastBusError(); }
