#pragma once

// The National Instruments NI-CAN library (libnican.so), frame-level
// network interface objects: its entry points, its receive and transmit
// records, its attribute numbers, states and status values. The NI-CAN
// adapter resolves every function by name at run time and uses the types
// here for the pointers and records; a library that implements the
// interface defines the functions declared below.

#include <cstdint>

extern "C" {

// What ncRead fills: 24 bytes, little-endian.
#pragma pack(push, 1)
struct NcRxRecord {
    uint64_t timestamp;     // receive time in 100 ns units
    uint32_t arbitrationId; // NICAN_ARBID_EXTENDED marks a 29-bit identifier
    uint8_t frameType;      // NICAN_FRAME_DATA or NICAN_FRAME_REMOTE
    uint8_t dataLength;
    uint8_t data[8];
    uint8_t reserved[2];
};
// What ncWrite takes: 16 bytes, little-endian.
struct NcTxRecord {
    uint32_t arbitrationId; // NICAN_ARBID_EXTENDED marks a 29-bit identifier
    uint8_t isRemote;       // 1: remote frame
    uint8_t dataLength;
    uint8_t data[8];
    uint8_t reserved[2];    // zero
};
#pragma pack(pop)
static_assert(sizeof(NcRxRecord) == 24, "the receive record is 24 bytes");
static_assert(sizeof(NcTxRecord) == 16, "the transmit record is 16 bytes");

constexpr uint32_t NICAN_ARBID_EXTENDED = 0x20000000;
enum : uint8_t { NICAN_FRAME_DATA = 0, NICAN_FRAME_REMOTE = 1 };

// Configuration attributes (ncConfig, ncSetAttribute).
enum : uint32_t {
    NICAN_ATTR_BAUD_RATE = 0x80000007,      // bit/s, or 0x80000000 | BTR1 << 8 | BTR0
    NICAN_ATTR_START_ON_OPEN = 0x80000006,  // 1: communicate as soon as opened
    NICAN_ATTR_READ_QUEUE_LEN = 0x80000013, // frames kept for ncRead (0 keeps one)
    NICAN_ATTR_WRITE_QUEUE_LEN = 0x80000014,
    NICAN_ATTR_STD_COMPARATOR = 0x80010001, // a standard frame passes when its
    NICAN_ATTR_STD_MASK = 0x80010002,       // identifier equals the comparator in every mask bit
    NICAN_ATTR_XTD_COMPARATOR = 0x80010003, // the same for extended frames
    NICAN_ATTR_XTD_MASK = 0x80010004,
};
constexpr uint32_t NICAN_BAUD_TIMING = 0x80000000;  // baud value holds BTR0 (bits 0-7), BTR1 (bits 8-15)

// Hardware attributes (ncGetHardwareInfo; board and port count from 1).
enum : uint32_t {
    NICAN_HW_NUM_BOARDS = 0x80020002,
    NICAN_HW_SERIAL = 0x80020003,
    NICAN_HW_FORM_FACTOR = 0x80020004,  // 0 PCI, 1 PXI, 2 PCMCIA, 3 AT, 4 USB
    NICAN_HW_SERIES = 0x80020005,
    NICAN_HW_NUM_PORTS = 0x80020006,
    NICAN_HW_TRANSCEIVER = 0x80020007,  // 0 high-speed, 1 low-speed, 2 single-wire
    NICAN_HW_VERSION_MAJOR = 0x80020009,
    NICAN_HW_VERSION_MINOR = 0x8002000A,
    NICAN_HW_VERSION_UPDATE = 0x8002000B,
};

// ncAction operations.
enum : uint32_t {
    NICAN_OP_START = 0x80000001,
    NICAN_OP_STOP = 0x80000002,
    NICAN_OP_RESET = 0x80000003,  // stop and empty the queues; open again to go on
};

// States (ncWaitForState).
enum : uint32_t {
    NICAN_STATE_READ_AVAIL = 0x1,     // a frame waits for ncRead
    NICAN_STATE_WRITE_SUCCESS = 0x2,  // the frames written so far were acknowledged
};

// Statuses: 0 is success, negative values are errors, positive ones warnings.
enum : int32_t {
    NICAN_SUCCESS = 0,
    NICAN_ERR_TIMEOUT = static_cast<int32_t>(0xBFF62001),      // state not reached in time
    NICAN_ERR_BAD_HANDLE = static_cast<int32_t>(0xBFF62002),   // no open object with that handle
    NICAN_ERR_BAD_NAME = static_cast<int32_t>(0xBFF62003),     // no such object ("CAN7")
    NICAN_ERR_BAD_ATTRIBUTE = static_cast<int32_t>(0xBFF62004),
    NICAN_ERR_BAD_VALUE = static_cast<int32_t>(0xBFF62005),    // e.g. a baud rate the board cannot run
    NICAN_ERR_ALREADY_OPEN = static_cast<int32_t>(0xBFF62006),
    NICAN_ERR_NOT_CONFIGURED = static_cast<int32_t>(0xBFF62007),
    NICAN_ERR_NOT_STARTED = static_cast<int32_t>(0xBFF62008),  // stopped or reset
    NICAN_ERR_BAD_PARAMETER = static_cast<int32_t>(0xBFF62009),// size, pointer, board or port
    NICAN_ERR_BUS = static_cast<int32_t>(0xBFF6200A),          // the object could not join the bus
    NICAN_WARN_OLD_DATA = 0x3FF62009,                          // ncRead found no new frame
};

// The entry points, in the order the adapter resolves them.
using NcConfigFn = int32_t (*)(const char* objectName, uint32_t attributeCount,
                               const uint32_t* attributeIds, const uint32_t* attributeValues);
using NcOpenObjectFn = int32_t (*)(const char* objectName, uint32_t* handle);
using NcCloseObjectFn = int32_t (*)(uint32_t handle);
using NcStatusToStringFn = void (*)(int32_t status, uint32_t size, char* text);
using NcSetAttributeFn = int32_t (*)(uint32_t handle, uint32_t attributeId, uint32_t size,
                                     const void* value);
using NcActionFn = int32_t (*)(uint32_t handle, uint32_t operation, uint32_t parameter);
using NcWaitForStateFn = int32_t (*)(uint32_t handle, uint32_t desiredState, uint32_t timeoutMs,
                                     uint32_t* state);
using NcReadFn = int32_t (*)(uint32_t handle, uint32_t size, void* record);
using NcWriteFn = int32_t (*)(uint32_t handle, uint32_t size, const void* record);
using NcGetHardwareInfoFn = int32_t (*)(uint32_t board, uint32_t port, uint32_t attributeId,
                                        uint32_t size, void* value);

int32_t ncConfig(const char* objectName, uint32_t attributeCount, const uint32_t* attributeIds,
                 const uint32_t* attributeValues);
int32_t ncOpenObject(const char* objectName, uint32_t* handle);
int32_t ncCloseObject(uint32_t handle);
void ncStatusToString(int32_t status, uint32_t size, char* text);
int32_t ncSetAttribute(uint32_t handle, uint32_t attributeId, uint32_t size, const void* value);
int32_t ncAction(uint32_t handle, uint32_t operation, uint32_t parameter);
int32_t ncWaitForState(uint32_t handle, uint32_t desiredState, uint32_t timeoutMs, uint32_t* state);
int32_t ncRead(uint32_t handle, uint32_t size, void* record);
int32_t ncWrite(uint32_t handle, uint32_t size, const void* record);
int32_t ncGetHardwareInfo(uint32_t board, uint32_t port, uint32_t attributeId, uint32_t size,
                          void* value);

}  // extern "C"
