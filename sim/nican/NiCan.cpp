// libnican.so: simulated National Instruments CAN boards on the virtual CAN
// bus. See NiCanSim.h for the interface and the fault injection variables.
//
// A build may leave one entry point out (TRELVIN_NICAN_WITHOUT_<name>), so
// that tests can show what the adapter does with a library that lacks it.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/nican/NiCanSim.h"
#include "sim/vbus/BusPort.h"
#include "sim/vbus/ControllerRegisters.h"
#include "sim/vbus/FaultEnv.h"

// Gives each entry point C linkage and default visibility, so the adapter can look it up by its
// plain name in the shared library even when other symbols are hidden.
#define NICAN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using trelvin::vbus::BusPort;
using trelvin::vbus::FaultValue;
using trelvin::vbus::WireFrame;
namespace vbus = trelvin::vbus;

// Together with kMaxPorts this sizes Library::configs, so every index that ObjectIndex accepts
// fits in that array.
constexpr uint32_t kMaxBoards = 8;
constexpr uint32_t kMaxPorts = 2;
// The timeout that ncWaitForState turns into an unbounded wait.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Read on every call, default 1 and capped at 8. A value of 0 is kept, and then ObjectIndex
// rejects every name.
uint32_t BoardCount() { return std::min(FaultValue("TRELVIN_NICAN_BOARDS").value_or(1), kMaxBoards); }

uint32_t PortsPerBoard() {
    // Clamped into 1..2, so 0 gives 1 and 5 gives 2.
    return std::clamp<uint32_t>(FaultValue("TRELVIN_NICAN_PORTS").value_or(2), 1, kMaxPorts);
}

// The bit rate of a baud value, or 0 when the board cannot run it.
uint32_t BitRateOfBaudValue(uint32_t baud) {
    // With the timing flag set, the low byte goes in as the first timing register and the next
    // byte as the second. Otherwise the value is taken as bit/s, so 125000 gives 125000 and 5000
    // gives 0.
    if (baud & NICAN_BAUD_TIMING)
        return vbus::BitRateFromTiming(static_cast<uint8_t>(baud), static_cast<uint8_t>(baud >> 8));
    return baud >= 10000 && baud <= 1000000 ? baud : 0;
}

// The attributes of one interface object.
struct Config {
    // Set only by a successful ncConfig; ncOpenObject refuses an index whose stored config still
    // has this false.
    bool configured = false;
    // Left at 0 unless a baud attribute is passed, and 0 makes BitRateOfBaudValue return 0, so
    // ncConfig without a baud rate fails with NICAN_ERR_BAD_VALUE.
    uint32_t baud = 0;
    // Nonzero makes ncOpenObject call Start at once; with 0 the object stays off the bus until
    // ncAction with NICAN_OP_START.
    uint32_t startOnOpen = 1;
    // Passed to the BusPort constructor, raised to 1 when it is 0.
    uint32_t readQueueLength = 15;
    uint32_t writeQueueLength = 0;
    // A mask bit of 1 requires that id bit to equal the comparator bit, so a mask of 0 accepts
    // every frame. With stdMask 0x7F0 and stdComparator 0x120, id 0x123 gives (0x123^0x120)&0x7F0
    // = 0 and is accepted, while 0x133 leaves 0x010 and is rejected.
    uint32_t stdComparator = 0, stdMask = 0, xtdComparator = 0, xtdMask = 0;

    // Stores one attribute; false for an attribute the object does not have.
    bool Set(uint32_t id, uint32_t value) {
        // A false return is what ncConfig reports as NICAN_ERR_BAD_ATTRIBUTE.
        switch (id) {
            case NICAN_ATTR_BAUD_RATE: baud = value; return true;
            case NICAN_ATTR_START_ON_OPEN: startOnOpen = value; return true;
            case NICAN_ATTR_READ_QUEUE_LEN: readQueueLength = value; return true;
            case NICAN_ATTR_WRITE_QUEUE_LEN: writeQueueLength = value; return true;
            case NICAN_ATTR_STD_COMPARATOR: stdComparator = value; return true;
            case NICAN_ATTR_STD_MASK: stdMask = value; return true;
            case NICAN_ATTR_XTD_COMPARATOR: xtdComparator = value; return true;
            case NICAN_ATTR_XTD_MASK: xtdMask = value; return true;
            default: return false;
        }
    }
};

struct Faults {
    // Each member is empty unless its variable is set; FromEnvironment is called once per object,
    // when ncOpenObject opens it.
    std::optional<uint32_t> readStatus, writeStatus, rxLength, rxId;

    static Faults FromEnvironment() {
        return {FaultValue("TRELVIN_NICAN_READ_STATUS"), FaultValue("TRELVIN_NICAN_WRITE_STATUS"),
                FaultValue("TRELVIN_NICAN_RX_LENGTH"), FaultValue("TRELVIN_NICAN_RX_ID")};
    }
};

// An open interface object. Its own lock guards everything below; the bus
// port is shared so that a wait can go on without the lock while another
// call stops the object.
struct OpenObject {
    // The object number parsed from "CAN<n>", used to index Library::configs and to keep an object
    // from being opened twice.
    uint32_t index = 0;
    Config config;
    Faults faults;

    std::mutex mutex;
    std::condition_variable written;
    std::shared_ptr<BusPort> port;  // while started
    // Holds at most one frame already popped from the port, so it must be read before anything
    // still queued.
    std::optional<BusPort::Received> peeked;  // taken by ncWaitForState, given by ncRead
    // Starts true and is reset to true by Stop, so a wait for write success before any write ends
    // at once.
    bool writeSuccess = true;

    // Caller holds the object mutex. A second call while started does nothing. The filter is
    // installed before the port is published, and on failure port stays empty and NICAN_ERR_BUS is
    // returned.
    int32_t Start() {
        if (port) return NICAN_SUCCESS;
        auto p = std::make_shared<BusPort>(BitRateOfBaudValue(config.baud), vbus::BusDirectory(),
                                           std::max<uint32_t>(config.readQueueLength, 1));
        if (!p->Ok()) return NICAN_ERR_BUS;
        ApplyFilter(*p);
        port = std::move(p);
        return NICAN_SUCCESS;
    }

    // Dropping the shared port takes the object off the bus, but a waiter in ncWaitForState keeps
    // its own copy alive until it returns. The peeked frame is discarded, and the notify wakes
    // write waiters, which then see writeSuccess true.
    void Stop() {
        port.reset();
        peeked.reset();
        writeSuccess = true;
        written.notify_all();
    }

    void ApplyFilter(BusPort& p) const {
        // The lambda keeps a copy of the config, so later attribute changes reach the port only
        // through another ApplyFilter call.
        const Config c = config;
        p.SetFilter([c](const WireFrame& f) {
            if (f.canId & vbus::kExtendedFlag)
                return (((f.canId & vbus::kExtendedMask) ^ c.xtdComparator) & c.xtdMask & vbus::kExtendedMask) == 0;
            return (((f.canId & vbus::kStandardMask) ^ c.stdComparator) & c.stdMask & vbus::kStandardMask) == 0;
        });
    }

    // Caller must hold the object mutex; READ_AVAIL is set by a peeked frame or by a non-empty
    // receive queue.
    uint32_t StateLocked() const {
        uint32_t state = writeSuccess ? uint32_t{NICAN_STATE_WRITE_SUCCESS} : 0u;
        if (peeked || (port && port->Pending() > 0)) state |= NICAN_STATE_READ_AVAIL;
        return state;
    }
};

// One per process. Its mutex guards configs, open, nextHandle and counters. Calls that lock both
// take this lock before an object's lock, never the other way round.
struct Library {
    std::mutex mutex;
    // Stored by ncConfig and kept across close, so a reopened object gets the same attributes.
    Config configs[kMaxBoards * kMaxPorts];
    std::map<uint32_t, std::shared_ptr<OpenObject>> open;  // by handle
    // Handles increase by one per successful open and are not handed out again while this counter
    // keeps counting up.
    uint32_t nextHandle = 0x4E430001;
    NcSimCounters counters{};

    // Returns a shared copy, so a caller can go on using the object after releasing the library
    // lock even if ncCloseObject removes it meanwhile.
    std::shared_ptr<OpenObject> Find(uint32_t handle) {
        auto it = open.find(handle);
        return it == open.end() ? nullptr : it->second;
    }

    bool IsOpen(uint32_t index) const {
        return std::any_of(open.begin(), open.end(), [index](const auto& e) { return e.second->index == index; });
    }
};

// A function-local static, built on first use with thread-safe initialisation.
Library& Lib() {
    static Library library;
    return library;
}

// "CAN<n>" with n below the number of ports installed; -1 otherwise.
int ObjectIndex(const char* name) {
    // Accepts "CAN" followed by one or two decimal digits. With 1 board of 2 ports, "CAN1" gives
    // 1, while "CAN2", "CAN", "CANx" and "CAN123" give -1.
    if (!name || std::strncmp(name, "CAN", 3) != 0) return -1;
    const char* digits = name + 3;
    if (!*digits || std::strlen(digits) > 2) return -1;
    uint32_t index = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        index = index * 10 + static_cast<uint32_t>(*p - '0');
    }
    return index < BoardCount() * PortsPerBoard() ? static_cast<int>(index) : -1;
}

// The wire timestamp is in microseconds and the record's is in 100 ns units, so 1500 µs becomes
// 15000. All data bytes are copied whatever the length, and the fault overrides are applied last
// so they win.
void FillRecord(const BusPort::Received& rx, const Faults& faults, NcRxRecord& rec) {
    const WireFrame& f = rx.frame;
    const bool extended = (f.canId & vbus::kExtendedFlag) != 0;
    rec = NcRxRecord{};
    rec.timestamp = rx.stampUs * 10;
    rec.arbitrationId = extended ? (f.canId & vbus::kExtendedMask) | NICAN_ARBID_EXTENDED
                                 : f.canId & vbus::kStandardMask;
    rec.frameType = (f.canId & vbus::kRemoteFlag) ? NICAN_FRAME_REMOTE : NICAN_FRAME_DATA;
    rec.dataLength = f.len;  // as the sender put it on the wire
    std::memcpy(rec.data, f.data, sizeof rec.data);
    if (faults.rxLength) rec.dataLength = static_cast<uint8_t>(*faults.rxLength);
    if (faults.rxId) rec.arbitrationId = *faults.rxId;
}

// Returns nullptr for any status not listed, which ncStatusToString reports as an unknown status.
const char* StatusDescription(int32_t status) {
    switch (status) {
        case NICAN_SUCCESS: return "the operation completed successfully";
        case NICAN_ERR_TIMEOUT: return "the timeout expired before the requested state was reached";
        case NICAN_ERR_BAD_HANDLE: return "the handle does not belong to an open object";
        case NICAN_ERR_BAD_NAME: return "there is no interface object of that name";
        case NICAN_ERR_BAD_ATTRIBUTE: return "the object has no attribute of that number";
        case NICAN_ERR_BAD_VALUE: return "an attribute value is out of range";
        case NICAN_ERR_ALREADY_OPEN: return "the object is already open";
        case NICAN_ERR_NOT_CONFIGURED: return "the object has not been configured";
        case NICAN_ERR_NOT_STARTED: return "the object is stopped";
        case NICAN_ERR_BAD_PARAMETER: return "a parameter is invalid";
        case NICAN_ERR_BUS: return "the interface could not join the CAN bus";
        case NICAN_WARN_OLD_DATA: return "no new frame was available to read";
        default: return nullptr;
    }
}

}  // namespace

#ifndef TRELVIN_NICAN_WITHOUT_ncConfig
// Counters are updated before any check, so even rejected or fault-forced calls are recorded, with
// at most 8 id/value pairs. The config is built from defaults on each call, so attributes left out
// revert to their defaults, and nothing is stored unless every attribute and the baud rate are
// valid.
NICAN_EXPORT int32_t ncConfig(const char* objectName, uint32_t attributeCount, const uint32_t* attributeIds,
                              const uint32_t* attributeValues) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto& c = lib.counters;
    ++c.configCalls;
    c.lastConfigAttributeCount = attributeCount;
    for (uint32_t i = 0; i < std::min<uint32_t>(attributeCount, 8) && attributeIds && attributeValues; ++i) {
        c.lastConfigIds[i] = attributeIds[i];
        c.lastConfigValues[i] = attributeValues[i];
    }
    if (auto status = FaultValue("TRELVIN_NICAN_CONFIG_STATUS")) return static_cast<int32_t>(*status);
    const int index = ObjectIndex(objectName);
    if (index < 0) return NICAN_ERR_BAD_NAME;
    if (attributeCount > 0 && (!attributeIds || !attributeValues)) return NICAN_ERR_BAD_PARAMETER;
    // An open object cannot be reconfigured; its stored config is only copied at open time.
    if (lib.IsOpen(static_cast<uint32_t>(index))) return NICAN_ERR_ALREADY_OPEN;
    Config config;
    for (uint32_t i = 0; i < attributeCount; ++i)
        if (!config.Set(attributeIds[i], attributeValues[i])) return NICAN_ERR_BAD_ATTRIBUTE;
    if (BitRateOfBaudValue(config.baud) == 0) return NICAN_ERR_BAD_VALUE;
    config.configured = true;
    lib.configs[index] = config;
    return NICAN_SUCCESS;
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncOpenObject
// The handle is assigned only after Start succeeds, so a failed open uses up no handle and leaves
// nothing in the open map.
NICAN_EXPORT int32_t ncOpenObject(const char* objectName, uint32_t* handle) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    ++lib.counters.openCalls;
    if (auto status = FaultValue("TRELVIN_NICAN_OPEN_STATUS")) return static_cast<int32_t>(*status);
    const int index = ObjectIndex(objectName);
    if (index < 0) return NICAN_ERR_BAD_NAME;
    if (!handle) return NICAN_ERR_BAD_PARAMETER;
    if (lib.IsOpen(static_cast<uint32_t>(index))) return NICAN_ERR_ALREADY_OPEN;
    if (!lib.configs[index].configured) return NICAN_ERR_NOT_CONFIGURED;

    auto object = std::make_shared<OpenObject>();
    object->index = static_cast<uint32_t>(index);
    object->config = lib.configs[index];
    object->faults = Faults::FromEnvironment();
    // The object is not yet shared, but Start is still called under its lock because it expects
    // its caller to hold it.
    if (object->config.startOnOpen) {
        std::lock_guard<std::mutex> objectLock(object->mutex);
        if (int32_t status = object->Start(); status != NICAN_SUCCESS) return status;
    }
    const uint32_t h = lib.nextHandle++;
    lib.open[h] = std::move(object);
    *handle = h;
    return NICAN_SUCCESS;
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncCloseObject
// The object leaves the map under the library lock first, so later calls cannot find it. Calls
// that already hold a copy see an empty port after Stop.
NICAN_EXPORT int32_t ncCloseObject(uint32_t handle) {
    std::shared_ptr<OpenObject> object;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        ++lib.counters.closeCalls;
        object = lib.Find(handle);
        if (!object) return NICAN_ERR_BAD_HANDLE;
        lib.open.erase(handle);
    }
    std::lock_guard<std::mutex> objectLock(object->mutex);
    object->Stop();
    return NICAN_SUCCESS;
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncStatusToString
NICAN_EXPORT void ncStatusToString(int32_t status, uint32_t size, char* text) {
    if (!text || size == 0) return;
    const char* description = StatusDescription(status);
    // Negative statuses are errors and positive ones warnings; %08X prints the status's unsigned
    // bits, so -1 shows as FFFFFFFFh. snprintf truncates to size and always terminates the text.
    const char* kind = status < 0 ? "error" : status > 0 ? "warning" : "status";
    if (description)
        std::snprintf(text, size, "NI-CAN %s %08Xh: %s.", kind, static_cast<uint32_t>(status), description);
    else
        std::snprintf(text, size, "NI-CAN %s %08Xh: unknown status.", kind, static_cast<uint32_t>(status));
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncSetAttribute
// Only the acceptance comparators and masks may change while an object is
// open; they apply to frames that arrive afterwards.
NICAN_EXPORT int32_t ncSetAttribute(uint32_t handle, uint32_t attributeId, uint32_t size, const void* value) {
    std::shared_ptr<OpenObject> object;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        object = lib.Find(handle);
    }
    if (!object) return NICAN_ERR_BAD_HANDLE;
    if (size != sizeof(uint32_t) || !value) return NICAN_ERR_BAD_PARAMETER;
    // Only the four filter attributes are accepted. Reapplying the filter affects frames that
    // arrive later, while frames already queued stay.
    if (attributeId < NICAN_ATTR_STD_COMPARATOR || attributeId > NICAN_ATTR_XTD_MASK) return NICAN_ERR_BAD_ATTRIBUTE;
    uint32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    std::lock_guard<std::mutex> objectLock(object->mutex);
    object->config.Set(attributeId, v);
    if (object->port) object->ApplyFilter(*object->port);
    return NICAN_SUCCESS;
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncAction
NICAN_EXPORT int32_t ncAction(uint32_t handle, uint32_t operation, uint32_t /*parameter*/) {
    std::shared_ptr<OpenObject> object;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        ++lib.counters.actionCalls;
        lib.counters.lastActionOperation = operation;
        // The fault status is returned before the handle lookup, so a bad handle also gets it.
        if (auto status = FaultValue("TRELVIN_NICAN_ACTION_STATUS")) return static_cast<int32_t>(*status);
        object = lib.Find(handle);
    }
    if (!object) return NICAN_ERR_BAD_HANDLE;
    std::lock_guard<std::mutex> objectLock(object->mutex);
    switch (operation) {
        case NICAN_OP_START: return object->Start();
        case NICAN_OP_STOP:
        // Stop and reset both leave the object open but off the bus, dropping queued and peeked
        // frames; NICAN_OP_START can put it back.
        case NICAN_OP_RESET: object->Stop(); return NICAN_SUCCESS;
        default: return NICAN_ERR_BAD_PARAMETER;
    }
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncWaitForState
NICAN_EXPORT int32_t ncWaitForState(uint32_t handle, uint32_t desiredState, uint32_t timeoutMs, uint32_t* state) {
    std::shared_ptr<OpenObject> object;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        ++lib.counters.waitCalls;
        lib.counters.lastWaitTimeoutMs = timeoutMs;
        object = lib.Find(handle);
    }
    if (!object) return NICAN_ERR_BAD_HANDLE;
    constexpr uint32_t kKnown = NICAN_STATE_READ_AVAIL | NICAN_STATE_WRITE_SUCCESS;
    // desiredState must be nonzero and use only the two known bits; the call succeeds as soon as
    // any requested bit is set.
    if (!state || desiredState == 0 || (desiredState & ~kKnown)) return NICAN_ERR_BAD_PARAMETER;
    // kInfinite becomes -1, which both waits below treat as no limit. Other values are capped so
    // the cast stays positive, so 0xFFFFFFFE becomes 0x7FFFFFFF.
    const int waitMs = timeoutMs == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));

    std::unique_lock<std::mutex> lock(object->mutex);
    *state = object->StateLocked();
    if (*state & desiredState) return NICAN_SUCCESS;

    // If READ_AVAIL is among the requested bits, only the queue is waited on, even when
    // WRITE_SUCCESS is asked as well.
    if (desiredState & NICAN_STATE_READ_AVAIL) {
        // Block in the receive queue; the frame that ends the wait is kept
        // for the next ncRead.
        std::shared_ptr<BusPort> port = object->port;
        if (!port) return NICAN_ERR_NOT_STARTED;
        // Unlocking lets ncRead, ncWrite and ncCloseObject run during the wait; the local port
        // copy keeps the BusPort alive meanwhile.
        lock.unlock();
        BusPort::Received rx;
        const bool got = port->WaitPop(rx, waitMs);
        lock.lock();
        // The frame is kept only if the object still has the same port and holds no other peeked
        // frame. After a stop or restart during the wait it is dropped.
        if (got && object->port == port && !object->peeked) object->peeked = rx;
        *state = object->StateLocked();
        return (*state & desiredState) ? NICAN_SUCCESS : NICAN_ERR_TIMEOUT;
    }
    // Woken by ncWrite and by Stop; the predicate makes spurious wakeups harmless.
    auto reached = [&] { return object->writeSuccess; };
    if (waitMs < 0)
        object->written.wait(lock, reached);
    else
        object->written.wait_for(lock, std::chrono::milliseconds(waitMs), reached);
    *state = object->StateLocked();
    return (*state & desiredState) ? NICAN_SUCCESS : NICAN_ERR_TIMEOUT;
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncRead
NICAN_EXPORT int32_t ncRead(uint32_t handle, uint32_t size, void* record) {
    std::shared_ptr<OpenObject> object;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        ++lib.counters.readCalls;
        object = lib.Find(handle);
    }
    if (!object) return NICAN_ERR_BAD_HANDLE;
    // Only sizeof(NcRxRecord) bytes are written, even when size is larger.
    if (!record || size < sizeof(NcRxRecord)) return NICAN_ERR_BAD_PARAMETER;
    std::lock_guard<std::mutex> lock(object->mutex);
    // The fault status is returned without taking a frame, so queued frames stay queued.
    if (object->faults.readStatus) return static_cast<int32_t>(*object->faults.readStatus);
    BusPort::Received rx;
    // The peeked frame is returned first because it was popped before anything still in the queue.
    // A stopped object with nothing peeked gives NICAN_WARN_OLD_DATA rather than
    // NICAN_ERR_NOT_STARTED.
    if (object->peeked) {
        rx = *object->peeked;
        object->peeked.reset();
    } else if (!object->port || !object->port->TryPop(rx)) {
        return NICAN_WARN_OLD_DATA;
    }
    NcRxRecord rec;
    FillRecord(rx, object->faults, rec);
    std::memcpy(record, &rec, sizeof rec);
    return NICAN_SUCCESS;
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncWrite
NICAN_EXPORT int32_t ncWrite(uint32_t handle, uint32_t size, const void* record) {
    std::shared_ptr<OpenObject> object;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        ++lib.counters.writeCalls;
        object = lib.Find(handle);
    }
    if (!object) return NICAN_ERR_BAD_HANDLE;
    if (!record || size < sizeof(NcTxRecord)) return NICAN_ERR_BAD_PARAMETER;
    NcTxRecord tx;
    // The record is copied before the object lock is taken. Only an isRemote of exactly 1 marks a
    // remote frame.
    std::memcpy(&tx, record, sizeof tx);
    std::lock_guard<std::mutex> lock(object->mutex);
    if (object->faults.writeStatus) return static_cast<int32_t>(*object->faults.writeStatus);
    if (!object->port) return NICAN_ERR_NOT_STARTED;
    if (tx.dataLength > 8) return NICAN_ERR_BAD_VALUE;

    WireFrame f;
    const bool extended = (tx.arbitrationId & NICAN_ARBID_EXTENDED) != 0;
    f.canId = extended ? (tx.arbitrationId & vbus::kExtendedMask) | vbus::kExtendedFlag
                       : tx.arbitrationId & vbus::kStandardMask;
    if (tx.isRemote == 1) f.canId |= vbus::kRemoteFlag;
    f.len = tx.dataLength;
    std::memcpy(f.data, tx.data, sizeof f.data);
    // The frame counts as written once another node acknowledged it; a frame
    // nobody acknowledges is never written successfully.
    const int acknowledged = object->port->Send(f);
    // A Send result of 0 (no acknowledgement) or below leaves writeSuccess false. A WRITE_SUCCESS
    // wait then times out until an acknowledged write or a Stop.
    object->writeSuccess = acknowledged > 0;
    object->written.notify_all();
    return acknowledged < 0 ? NICAN_ERR_BUS : NICAN_SUCCESS;
}
#endif

#ifndef TRELVIN_NICAN_WITHOUT_ncGetHardwareInfo
// Takes no lock and counts nothing. Board and port numbers start at 1 and are needed for every
// attribute except NICAN_HW_NUM_BOARDS.
NICAN_EXPORT int32_t ncGetHardwareInfo(uint32_t board, uint32_t port, uint32_t attributeId, uint32_t size,
                                       void* value) {
    if (size != sizeof(uint32_t) || !value) return NICAN_ERR_BAD_PARAMETER;
    const uint32_t boards = BoardCount();
    const uint32_t ports = PortsPerBoard();
    uint32_t v = 0;
    if (attributeId == NICAN_HW_NUM_BOARDS) {
        v = boards;
    } else {
        if (board < 1 || board > boards || port < 1 || port > ports) return NICAN_ERR_BAD_PARAMETER;
        switch (attributeId) {
            // Each board reports a different serial number by adding its board number.
            case NICAN_HW_SERIAL: v = 0x00F0A000u + board; break;
            case NICAN_HW_FORM_FACTOR: v = 0; break;  // PCI
            case NICAN_HW_SERIES: v = 2; break;
            case NICAN_HW_NUM_PORTS: v = ports; break;
            case NICAN_HW_TRANSCEIVER: v = 0; break;  // high-speed
            case NICAN_HW_VERSION_MAJOR: v = 2; break;
            case NICAN_HW_VERSION_MINOR: v = 7; break;
            case NICAN_HW_VERSION_UPDATE: v = 3; break;
            default: return NICAN_ERR_BAD_ATTRIBUTE;
        }
    }
    std::memcpy(value, &v, sizeof v);
    return NICAN_SUCCESS;
}
#endif

// Takes the library lock and then each object's lock, matching the order used elsewhere. bitRate
// is nonzero only while object 0 is started.
NICAN_EXPORT void NcSimInspect(NcSimCounters* out) {
    if (!out) return;
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    *out = lib.counters;
    out->objectsOpen = static_cast<uint32_t>(lib.open.size());
    out->bitRate = 0;
    for (const auto& [handle, object] : lib.open) {
        std::lock_guard<std::mutex> objectLock(object->mutex);
        if (object->index == 0 && object->port) out->bitRate = object->port->BitsPerSecond();
    }
}

// Not part of the vendor's interface: why the last attempt to join the
// virtual bus failed, for the adapter's message (empty when it did not).
NICAN_EXPORT const char* TrelvinSimBusError() { return trelvin::vbus::LastBusError(); }
