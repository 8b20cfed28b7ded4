// libusbcan32.so: simulated Systec USB-CAN modules on the virtual CAN bus.
// Every entry point takes the module handle that UcanInitHardware gave out;
// a module joins the bus when its CAN channel is initialised and leaves it
// when the channel or the module is released.

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/usbcan32/UsbCan32Sim.h"
#include "sim/vbus/BusPort.h"
#include "sim/vbus/ControllerRegisters.h"
#include "sim/vbus/FaultEnv.h"

// The version word this build reports (see UsbCan32Version.cpp).
extern const uint32_t kUsbcanBuiltVersion;
extern const bool kUsbcanDeliveredCopy;

namespace {

using trelvin::vbus::BusPort;
using trelvin::vbus::WireFrame;

// Reported by UcanGetFwVersion unless TRELVIN_USBCAN_FW_VERSION is set.
constexpr uint32_t kDefaultFirmware = 0x00010603;  // 3.6.1
constexpr int kDefaultModules = 4;

using trelvin::vbus::FaultValue;

std::optional<uint8_t> EnvByte(const char* name) {
    // Only the low byte of the value is kept; for example 0x1FF becomes 0xFF.
    if (auto v = FaultValue(name)) return static_cast<uint8_t>(*v);
    return std::nullopt;
}

// An injected status; 0 (success) injects nothing.
std::optional<uint8_t> EnvStatus(const char* name) {
    auto v = EnvByte(name);
    // Keeps the value only when it is nonzero, so setting a status variable to 0 behaves exactly
    // like leaving it unset.
    return v && *v != UCAN_OK ? v : std::nullopt;
}

// The faults a module was taken with.
struct Faults {
    std::optional<uint8_t> initCan, baud, read, write, noAck, reset, accept;
    std::optional<uint8_t> rxDlc, rxFormat;
    std::optional<uint32_t> rxId;
    uint32_t firmware = kDefaultFirmware;

    // Read once, when UcanInitHardware takes the module, so changing the environment later does
    // not affect a module that is already held.
    static Faults FromEnvironment() {
        Faults f;
        f.initCan = EnvStatus("TRELVIN_USBCAN_INIT_CAN_STATUS");
        f.baud = EnvStatus("TRELVIN_USBCAN_BAUD_STATUS");
        f.read = EnvStatus("TRELVIN_USBCAN_READ_STATUS");
        f.write = EnvStatus("TRELVIN_USBCAN_WRITE_STATUS");
        f.noAck = EnvStatus("TRELVIN_USBCAN_NOACK_STATUS");
        f.reset = EnvStatus("TRELVIN_USBCAN_RESET_STATUS");
        f.accept = EnvStatus("TRELVIN_USBCAN_ACCEPT_STATUS");
        f.rxDlc = EnvByte("TRELVIN_USBCAN_RX_DLC");
        f.rxFormat = EnvByte("TRELVIN_USBCAN_RX_FORMAT");
        f.rxId = FaultValue("TRELVIN_USBCAN_RX_ID");
        f.firmware = FaultValue("TRELVIN_USBCAN_FW_VERSION").value_or(kDefaultFirmware);
        return f;
    }
};

struct Module {
    uint8_t handle = 0;
    Faults faults;
    // Lock order: a thread may take the registry lock (via Count) while holding this lock, but
    // never this lock while holding the registry lock.
    std::mutex mutex;  // guards port and the CAN state below
    std::unique_ptr<BusPort> port;
    // Set by a write that reached no other node; UcanGetStatus reports it once and clears it.
    bool noAckSeen = false;
    // The port's overrun count at the last UcanGetStatus; a difference from the current count
    // raises the overrun bit once.
    uint64_t overrunsSeen = 0;

    void ApplyFilter(uint32_t mask, uint32_t code) {
        // With an all-ones mask an empty filter is installed instead of the AcceptanceMatches
        // predicate.
        if (mask == 0xFFFFFFFFu) {
            port->SetFilter({});
        } else {
            port->SetFilter([mask, code](const WireFrame& f) {
                return trelvin::vbus::AcceptanceMatches(mask, code, f);
            });
        }
    }
};

// Every module the process holds, and the counters tests inspect.
struct Registry {
    std::mutex mutex;
    std::map<uint8_t, std::shared_ptr<Module>> modules;
    UcanSimCounters counters{};

    // The shared_ptr keeps the module alive for the caller even if UcanDeinitHardware removes it
    // from the map meanwhile.
    std::shared_ptr<Module> Find(uint8_t handle) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = modules.find(handle);
        return it == modules.end() ? nullptr : it->second;
    }
    template <typename Fn>
    void Count(Fn fn) {
        std::lock_guard<std::mutex> lock(mutex);
        fn(counters);
    }
};

Registry& Modules() {
    // Destroyed when the library is unloaded: every module still held leaves
    // the bus and its receive thread ends before the code goes away.
    static Registry registry;
    return registry;
}

void ToRecord(const BusPort::Received& in, const Faults& faults, UcanMsgRecord& out) {
    const WireFrame& f = in.frame;
    const bool extended = (f.canId & trelvin::vbus::kExtendedFlag) != 0;
    std::memset(&out, 0, sizeof out);
    // Only the identifier bits are kept, with the extended and remote flags moved into `format`.
    out.id = f.canId & (extended ? trelvin::vbus::kExtendedMask : trelvin::vbus::kStandardMask);
    out.format = static_cast<uint8_t>((extended ? UCAN_FORMAT_EXTENDED : 0) |
                                      ((f.canId & trelvin::vbus::kRemoteFlag) ? UCAN_FORMAT_REMOTE : 0));
    // The wire length is clamped to 8, but all 8 data bytes are copied whatever the length.
    out.dlc = f.len > 8 ? 8 : f.len;
    std::memcpy(out.data, f.data, sizeof out.data);
    // Microseconds are cut to milliseconds and truncated to 32 bits; for example, a stamp of
    // 2,500,700 µs gives 2500.
    out.timestamp = static_cast<uint32_t>(in.stampUs / 1000u);
    // Injected overrides are applied last, so they replace the values computed above.
    if (faults.rxDlc) out.dlc = *faults.rxDlc;
    if (faults.rxFormat) out.format = *faults.rxFormat;
    if (faults.rxId) out.id = *faults.rxId;
}

// The module of a handle, or the status that says there is none.
uint8_t FindModule(uint8_t handle, std::shared_ptr<Module>& module) {
    module = Modules().Find(handle);
    // Nonzero means failure, which lets callers write `if (uint8_t s = FindModule(...)) return
    // s;`.
    if (!module) return UCAN_ERR_ILLHANDLE;
    return UCAN_OK;
}

// Runs `fn` on the module's CAN channel with the module locked: unknown
// handles, a channel that is not initialised and an injected fault answer
// their status first.
template <typename Fn>
uint8_t OnChannel(uint8_t handle, std::optional<uint8_t> Faults::*fault, Fn fn) {
    std::shared_ptr<Module> m;
    if (uint8_t s = FindModule(handle, m)) return s;
    std::lock_guard<std::mutex> lock(m->mutex);
    // Checked before the injected fault, so a channel that is not initialised answers CANNOTINIT
    // even when a fault is set.
    if (!m->port) return UCAN_ERR_CANNOTINIT;
    // A null `fault` means the call has no injectable status (UcanResetCan).
    if (fault && m->faults.*fault) return *(m->faults.*fault);
    return fn(*m);
}

// Takes up to `capacity` waiting messages into `msgs`.
uint8_t ReadInto(uint8_t handle, UcanMsgRecord* msgs, uint32_t capacity, uint32_t& filled) {
    filled = 0;
    // `filled` counts only messages already copied, so an injected read status leaves it at 0.
    return OnChannel(handle, &Faults::read, [&](Module& m) {
        BusPort::Received in;
        while (filled < capacity && m.port->TryPop(in)) ToRecord(in, m.faults, msgs[filled++]);
        return filled ? UCAN_OK : UCAN_WARN_NODATA;
    });
}

}  // namespace

#define UCAN_EXPORT extern "C" __attribute__((visibility("default")))

UCAN_EXPORT uint8_t UcanInitHardware(uint8_t* handle, uint8_t deviceNumber, UcanCallbackFn) {
    Registry& r = Modules();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Counted before any argument check, so failed calls are counted too.
    ++r.counters.initHardwareCalls;
    r.counters.lastDeviceNumber = deviceNumber;
    if (!handle) return UCAN_ERR_ILLPARAM;
    if (auto status = EnvStatus("TRELVIN_USBCAN_INIT_HW_STATUS"))
        return *status;
    const int attached = static_cast<int>(FaultValue("TRELVIN_USBCAN_MODULES").value_or(kDefaultModules));
    if (attached <= 0) return UCAN_ERR_NOMODULE;
    // Device numbers are 0 .. attached-1; handles are device number + 1.
    uint8_t chosen = 0;
    // With 4 modules attached and handles 1 and 3 held, the loop picks handle 2; the d < 254 limit
    // keeps every handle in 1..254, so 0 can still mean that none was chosen.
    if (deviceNumber == UCAN_ANY_MODULE) {
        for (int d = 0; d < attached && d < 254 && !chosen; ++d)
            if (!r.modules.count(static_cast<uint8_t>(d + 1))) chosen = static_cast<uint8_t>(d + 1);
        if (!chosen) return UCAN_ERR_MAXMODULES;
    } else {
        // Any other device number names one fixed module; for example, device 2 is always handle 3
        // and returns HWINUSE while that handle is held.
        if (deviceNumber >= attached) return UCAN_ERR_NOMODULE;
        chosen = static_cast<uint8_t>(deviceNumber + 1);
        if (r.modules.count(chosen)) return UCAN_ERR_HWINUSE;
    }
    auto module = std::make_shared<Module>();
    module->handle = chosen;
    module->faults = Faults::FromEnvironment();
    r.modules[chosen] = module;
    r.counters.modulesHeld = static_cast<uint32_t>(r.modules.size());
    *handle = chosen;
    return UCAN_OK;
}

UCAN_EXPORT uint8_t UcanDeinitHardware(uint8_t handle) {
    std::shared_ptr<Module> module;
    {
        Registry& r = Modules();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.modules.find(handle);
        // The module leaves the map under the registry lock, and its port is released afterwards
        // under its own lock, so the two locks are never held together.
        if (it == r.modules.end()) return UCAN_ERR_ILLHANDLE;
        module = it->second;
        r.modules.erase(it);
        r.counters.modulesHeld = static_cast<uint32_t>(r.modules.size());
    }
    std::lock_guard<std::mutex> lock(module->mutex);
    module->port.reset();
    return UCAN_OK;
}

UCAN_EXPORT uint8_t UcanInitCan(uint8_t handle, uint8_t btr0, uint8_t btr1, uint32_t acceptMask,
                                uint32_t acceptCode) {
    // The counters record the arguments even when the call then fails.
    Modules().Count([&](UcanSimCounters& c) {
        c.lastBtr0 = btr0;
        c.lastBtr1 = btr1;
        c.lastInitMask = acceptMask;
        c.lastInitCode = acceptCode;
    });
    std::shared_ptr<Module> m;
    if (uint8_t s = FindModule(handle, m)) return s;
    if (m->faults.initCan) return *m->faults.initCan;
    const uint32_t bps = trelvin::vbus::BitRateFromTiming(btr0, btr1);
    // Invalid timing returns before the old port is reset, so the current channel stays on the
    // bus.
    if (!bps) return UCAN_ERR_ILLPARAM;
    std::lock_guard<std::mutex> lock(m->mutex);
    // From here on, a failed join leaves the module with no channel, and later calls answer
    // CANNOTINIT until UcanInitCan succeeds.
    m->port.reset();
    auto port = std::make_unique<BusPort>(bps);
    if (!port->Ok()) return UCAN_ERR_RESOURCE;
    m->port = std::move(port);
    m->ApplyFilter(acceptMask, acceptCode);
    // Taken while the module lock is held, which the lock order allows.
    Modules().Count([&](UcanSimCounters& c) { c.bitRate = bps; });
    return UCAN_OK;
}

UCAN_EXPORT uint8_t UcanResetCan(uint8_t handle) {
    return OnChannel(handle, nullptr, [](Module& m) {
        m.port->Clear();
        return UCAN_OK;
    });
}

UCAN_EXPORT uint8_t UcanDeinitCan(uint8_t handle) {
    std::shared_ptr<Module> m;
    if (uint8_t s = FindModule(handle, m)) return s;
    std::lock_guard<std::mutex> lock(m->mutex);
    m->port.reset();
    // Resets the shared bitRate counter even if other modules remain on the bus, and succeeds even
    // when no channel was initialised.
    Modules().Count([&](UcanSimCounters& c) { c.bitRate = 0; });
    return UCAN_OK;
}

UCAN_EXPORT uint8_t UcanSetBaudrate(uint8_t handle, uint8_t btr0, uint8_t btr1) {
    Modules().Count([&](UcanSimCounters& c) {
        c.lastBtr0 = btr0;
        c.lastBtr1 = btr1;
    });
    return OnChannel(handle, &Faults::baud, [&](Module& m) -> uint8_t {
        const uint32_t bps = trelvin::vbus::BitRateFromTiming(btr0, btr1);
        // Invalid timing or an injected baud status leaves the rate unchanged.
        if (!bps) return UCAN_ERR_ILLPARAM;
        // A rate change re-initialises the controller: what was waiting is gone.
        if (!m.port->SetBitsPerSecond(bps)) return UCAN_ERR_RESOURCE;
        Modules().Count([&](UcanSimCounters& c) { c.bitRate = bps; });
        return UCAN_OK;
    });
}

UCAN_EXPORT uint8_t UcanReadCanMsg(uint8_t handle, UcanMsgRecord* msg) {
    Modules().Count([](UcanSimCounters& c) { ++c.readCalls; });
    if (!msg) return UCAN_ERR_ILLPARAM;
    uint32_t filled = 0;
    return ReadInto(handle, msg, 1, filled);
}

UCAN_EXPORT uint8_t UcanWriteCanMsg(uint8_t handle, UcanMsgRecord* msg) {
    Modules().Count([](UcanSimCounters& c) { ++c.writeCalls; });
    if (!msg) return UCAN_ERR_ILLPARAM;
    return OnChannel(handle, &Faults::write, [msg](Module& m) -> uint8_t {
        const bool extended = (msg->format & UCAN_FORMAT_EXTENDED) != 0;
        const uint32_t idMask = extended ? trelvin::vbus::kExtendedMask : trelvin::vbus::kStandardMask;
        // Rejects a length above 8 and any identifier bit outside the 11- or 29-bit range chosen
        // by `format`.
        if (msg->dlc > 8 || (msg->id & ~idMask) != 0) return UCAN_ERR_ILLPARAM;
        WireFrame f;
        f.canId = msg->id | (extended ? trelvin::vbus::kExtendedFlag : 0u) |
                  ((msg->format & UCAN_FORMAT_REMOTE) ? trelvin::vbus::kRemoteFlag : 0u);
        f.len = msg->dlc;
        std::memcpy(f.data, msg->data, sizeof f.data);
        const int reached = m.port->Send(f);
        // From Send, a negative count is a failure, and zero means no other node received the
        // frame.
        if (reached < 0) return UCAN_ERR_RESOURCE;
        if (reached == 0) {
            m.noAckSeen = true;
            // Without TRELVIN_USBCAN_NOACK_STATUS an unacknowledged write still answers OK; only
            // UcanGetStatus shows it.
            if (m.faults.noAck) return *m.faults.noAck;
        }
        return UCAN_OK;
    });
}

UCAN_EXPORT uint8_t UcanGetStatus(uint8_t handle, UcanStatusRecord* status) {
    if (!status) return UCAN_ERR_ILLPARAM;
    std::shared_ptr<Module> m;
    if (uint8_t s = FindModule(handle, m)) return s;
    std::lock_guard<std::mutex> lock(m->mutex);
    status->canStatus = 0;
    status->usbStatus = 0;
    if (m->noAckSeen) status->canStatus |= UCAN_CANSTATE_NOACK;
    // Without a channel only the no-ack bit can be set, and the overrun baseline stays where it
    // was.
    if (m->port && m->port->Overruns() != m->overrunsSeen) {
        status->canStatus |= UCAN_CANSTATE_OVERRUN;
        m->overrunsSeen = m->port->Overruns();
    }
    m->noAckSeen = false;
    return UCAN_OK;
}

UCAN_EXPORT uint32_t UcanGetVersion() {
    // A build marked as the delivered copy always reports its built version and ignores the
    // environment.
    if (kUsbcanDeliveredCopy) return kUsbcanBuiltVersion;
    return FaultValue("TRELVIN_USBCAN_VERSION").value_or(kUsbcanBuiltVersion);
}

UCAN_EXPORT uint32_t UcanGetFwVersion(uint8_t handle) {
    std::shared_ptr<Module> m = Modules().Find(handle);
    // Unknown handles answer 0 because the return type has no room for a status.
    return m ? m->faults.firmware : 0;
}

UCAN_EXPORT uint8_t UcanReadCanMsgEx(uint8_t handle, uint8_t* channel, UcanMsgRecord* msgs,
                                     uint32_t* count) {
    Modules().Count([](UcanSimCounters& c) { ++c.readExCalls; });
    if (!msgs || !count || *count == 0) return UCAN_ERR_ILLPARAM;
    // Only channel 0 exists; 0xFF is also accepted, and the channel is always written back as 0.
    if (channel && *channel != 0 && *channel != 0xFF) return UCAN_ERR_ILLCHANNEL;
    uint32_t filled = 0;
    const uint8_t status = ReadInto(handle, msgs, *count, filled);
    *count = filled;
    if (channel) *channel = 0;
    return status;
}

UCAN_EXPORT uint8_t UcanResetCanEx(uint8_t handle, uint8_t channel, uint32_t resetFlags) {
    Modules().Count([&](UcanSimCounters& c) {
        c.lastResetFlags = resetFlags;
        c.lastResetChannel = channel;
    });
    // The channel is checked before the handle, so a bad channel returns ILLCHANNEL even for an
    // unknown handle.
    if (channel != 0) return UCAN_ERR_ILLCHANNEL;
    return OnChannel(handle, &Faults::reset, [resetFlags](Module& m) {
        // The buffers are kept only when all three bits of 0x700 are set; for example, flags 0 or
        // UCAN_RESET_ONLY_RX_BUFF (whose 0x700 bits are clear) empty them, while 0x700 keeps them.
        if ((resetFlags & UCAN_RESET_NO_RXBUFFERS) != UCAN_RESET_NO_RXBUFFERS) m.port->Clear();
        return UCAN_OK;
    });
}

UCAN_EXPORT uint8_t UcanSetAcceptance(uint8_t handle, uint32_t acceptMask, uint32_t acceptCode) {
    Modules().Count([&](UcanSimCounters& c) {
        c.lastAcceptMask = acceptMask;
        c.lastAcceptCode = acceptCode;
    });
    return OnChannel(handle, &Faults::accept, [&](Module& m) {
        m.ApplyFilter(acceptMask, acceptCode);
        return UCAN_OK;
    });
}

UCAN_EXPORT void UcanSimInspect(UcanSimCounters* out) {
    if (!out) return;
    Registry& r = Modules();
    std::vector<std::shared_ptr<Module>> held;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        *out = r.counters;
        // Copies the shared_ptrs so that each module's lock can be taken after the registry lock
        // is released.
        for (auto& entry : r.modules) held.push_back(entry.second);
    }
    // Module locks are never taken while the registry lock is held.
    out->pending = 0;
    for (auto& module : held) {
        std::lock_guard<std::mutex> lock(module->mutex);
        if (module->port) out->pending += static_cast<uint32_t>(module->port->Pending());
    }
}

// Not part of the vendor's interface: why the last attempt to join the
// virtual bus failed, for the adapter's message (empty when it did not).
UCAN_EXPORT const char* TrelvinSimBusError() { return trelvin::vbus::LastBusError(); }
