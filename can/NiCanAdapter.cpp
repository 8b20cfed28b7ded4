/*
 * Drives a CAN interface through a vendor library loaded at run time. Open loads the library,
 * resolves every entry point into the function-pointer members and logs each board's hardware
 * details, but it opens no bus object. SetBaudRate then configures and opens the object from
 * attributeValues_; until it does, CurrentHandle is 0. ReadFrame and WriteFrame wait on object
 * states in slices that WaitAbort can cut short, and each nonzero status is logged with the
 * library's text. ResetReceive and a rate change close and reopen the objects rather than
 * adjusting them.
 */
#include "can/NiCanAdapter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "can/LibraryLoader.h"
#include "common/MessageCatalogue.h"

namespace trelvin {

namespace {

// Passed to SetBaudRate to reopen the objects with the attribute values already set, leaving
// baudCode_ unchanged.
constexpr uint32_t kReopenAtCurrentRate = 0xFFFFFFFFu;  // SetBaudRate(-1)
// Interface index i uses name i. Open sets interfaceCount_ to 1, so SetBaudRate then opens only
// the first name.
constexpr const char* kObjectNames[2] = {"CAN0", "CAN1"};
constexpr uint32_t kStatusTextSize = 260;
// More boards than any machine holds: a library that reports a larger count
// is not believed (the list would never end).
constexpr uint32_t kMostBoardsListed = 32;

struct BaudEntry {
    uint32_t code;
    uint32_t value;
};

constexpr BaudEntry kBaudValues[] = {
    {1, 1000000},       {2, 0x80001600},  {4, 0x80001900},   {8, 500000},       {16, 250000},
    {32, 125000},       {64, 0x80002F47}, {128, 0x80002F53}, {256, 0x80002F67},
};

NcTxRecord ToRecord(const CanFrame& frame) {
    NcTxRecord rec{};
    // The extended flag travels inside the arbitration identifier; FromRecord strips it again.
    rec.arbitrationId = frame.identifier | (frame.IsExtended() ? NICAN_ARBID_EXTENDED : 0);
    rec.isRemote = frame.IsRemote() ? 1 : 0;
    rec.dataLength = frame.DataLength();
    // All eight data bytes are copied, whatever the length.
    std::memcpy(rec.data, frame.data, sizeof rec.data);
    return rec;
}

// Copies a received record into the frame; the frame's time stamp stays.
// The caller keeps the frame within its ranges (CanAdapter::KeepInRange).
void FromRecord(const NcRxRecord& rec, CanFrame& frame) {
    frame.flags = 0;
    uint32_t id = rec.arbitrationId;
    if (id & NICAN_ARBID_EXTENDED) {
        id &= ~NICAN_ARBID_EXTENDED;
        frame.flags |= CanFrame::kExtended;
    }
    frame.identifier = id;
    frame.length = rec.dataLength;
    std::memcpy(frame.data, rec.data, sizeof frame.data);
    // The library's receive time in 100 ns units, kept in milliseconds.
    frame.timestamp = static_cast<uint32_t>(rec.timestamp / 10000u);
}

}  // namespace

NiCanAdapter::NiCanAdapter(std::string libraryFolder)
    : libraryFolder_(std::move(libraryFolder)),
      attributeIds_{NICAN_ATTR_BAUD_RATE,      NICAN_ATTR_START_ON_OPEN,  NICAN_ATTR_READ_QUEUE_LEN,
                    NICAN_ATTR_WRITE_QUEUE_LEN, NICAN_ATTR_STD_COMPARATOR, NICAN_ATTR_STD_MASK,
                    NICAN_ATTR_XTD_COMPARATOR, NICAN_ATTR_XTD_MASK},
      attributeValues_{0, 1, 15, 0, 0, 0, 0, 0} {
    kind_ = kAdapterNiCan;
}

NiCanAdapter::~NiCanAdapter() = default;

int NiCanAdapter::GetKind() { return kAdapterNiCan; }

// Example: code 8 gives 500000, while a code with no entry, such as 3, goes to the library
// unchanged.
uint32_t NiCanAdapter::BaudValue(uint32_t baudCode) {
    for (const auto& e : kBaudValues)
        if (e.code == baudCode) return e.value;
    return baudCode;
}

int NiCanAdapter::Open() {
    // Opening again starts from scratch: the objects and the library of the
    // previous Open are released first.
    Close();
    // Failures go to the log only; the owner reports a failed Open.
    LibraryLoadFailure failure;
    if (!LoadVendorLibrary(libraryFolder_, kLibraryName, failure)) return 0;

    struct Slot {
        const char* name;
        void** target;
    };
    // Each slot pairs an exported name with the member that receives it. A missing entry leaves
    // that member null and is logged by ResolveVendorEntry.
    const Slot slots[] = {
        {"ncConfig", reinterpret_cast<void**>(&config_)},
        {"ncOpenObject", reinterpret_cast<void**>(&openObject_)},
        {"ncCloseObject", reinterpret_cast<void**>(&closeObject_)},
        {"ncStatusToString", reinterpret_cast<void**>(&statusToString_)},
        {"ncSetAttribute", reinterpret_cast<void**>(&setAttribute_)},
        {"ncAction", reinterpret_cast<void**>(&action_)},
        {"ncWaitForState", reinterpret_cast<void**>(&waitForState_)},
        {"ncRead", reinterpret_cast<void**>(&read_)},
        {"ncWrite", reinterpret_cast<void**>(&write_)},
        {"ncGetHardwareInfo", reinterpret_cast<void**>(&getHardwareInfo_)},
    };
    bool allFound = true;
    for (const Slot& slot : slots) {
        std::string text;
        *slot.target = ResolveVendorEntry(slot.name, kLibraryName, text);
        if (!*slot.target) allFound = false;
    }

    // The hardware report runs only when every entry point is present, since it calls
    // getHardwareInfo_.
    if (allFound) {
        uint32_t boards = 0;
        lastStatus_ = getHardwareInfo_(1, 1, NICAN_HW_NUM_BOARDS, 4, &boards);
        // The count is capped so the loop ends; boards starts at 0, so a query that writes nothing
        // lists no boards.
        boards = std::min(boards, kMostBoardsListed);
        for (uint32_t board = 1; board <= boards; ++board) {
            uint32_t v[8] = {};
            const uint32_t attributes[8] = {NICAN_HW_FORM_FACTOR,   NICAN_HW_SERIAL,
                                            NICAN_HW_SERIES,        NICAN_HW_NUM_PORTS,
                                            NICAN_HW_TRANSCEIVER,   NICAN_HW_VERSION_MAJOR,
                                            NICAN_HW_VERSION_MINOR, NICAN_HW_VERSION_UPDATE};
            // lastStatus_ keeps only the status of the final call.
            for (int i = 0; i < 8; ++i) lastStatus_ = getHardwareInfo_(board, 1, attributes[i], 4, &v[i]);
            GetLog().Append(FormatText(
                "NICAN Card%d: Form:%d, Serial:%d, Series:%d, Ports:%d, Transceiver:%d, Version:%d.%d.%d",
                static_cast<int>(board), static_cast<int>(v[0]), static_cast<int>(v[1]),
                static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[4]),
                static_cast<int>(v[5]), static_cast<int>(v[6]), static_cast<int>(v[7])));
        }
    }
    currentInterface_ = 0;
    interfaceCount_ = 1;
    // Open succeeds only with all entry points resolved; while ready_ is false, every bus method
    // returns 0 at once.
    ready_ = allFound;
    return allFound ? 1 : 0;
}

void NiCanAdapter::Close() {
    // Objects are closed before the base Close unloads the library, because closeObject_ points
    // into it.
    for (uint32_t& handle : handles_) {
        if (handle != 0 && closeObject_) closeObject_(handle);
        handle = 0;
    }
    ForgetEntryPoints();
    CanAdapter::Close();
}

void NiCanAdapter::ForgetEntryPoints() {
    ready_ = false;
    config_ = nullptr;
    openObject_ = nullptr;
    closeObject_ = nullptr;
    statusToString_ = nullptr;
    setAttribute_ = nullptr;
    action_ = nullptr;
    waitForState_ = nullptr;
    read_ = nullptr;
    write_ = nullptr;
    getHardwareInfo_ = nullptr;
}

void NiCanAdapter::AppendStatusText() {
    // Status 0 means success, so nothing is logged for it.
    if (lastStatus_ == 0 || !statusToString_) return;
    char text[kStatusTextSize] = {};
    statusToString_(lastStatus_, kStatusTextSize, text);
    // Keeps the text terminated even when the library fills the whole buffer.
    text[kStatusTextSize - 1] = '\0';  // whatever the library wrote
    GetLog().Append(text);
}

uint32_t NiCanAdapter::CurrentHandle() const { return handles_[currentInterface_]; }

int NiCanAdapter::SetBaudRate(uint32_t baudCode) {
    if (!ready_) return 0;
    for (uint32_t& handle : handles_) {
        // closeObject_ is non-null here, because ready_ is set only when every entry point was
        // resolved.
        if (handle != 0) closeObject_(handle);
        handle = 0;
    }
    if (baudCode != kReopenAtCurrentRate) attributeValues_[0] = BaudValue(baudCode);

    int result = 0;
    const int interfaces = interfaceCount_ >= 2 ? 2 : 1;
    for (int i = 0; i < interfaces; ++i) {
        // A failed configuration skips opening that interface; the result stays 0 unless some
        // interface opens.
        lastStatus_ = config_(kObjectNames[i], kAttributeCount, attributeIds_, attributeValues_);
        if (lastStatus_ != 0) {
            AppendStatusText();
            continue;
        }
        lastStatus_ = openObject_(kObjectNames[i], &handles_[i]);
        if (lastStatus_ != 0) {
            handles_[i] = 0;
            if (const std::string reason = StandInBusError(library_); !reason.empty()) GetLog().Append(reason);
            continue;
        }
        GetLog().Append(FormatText("NICAN baud rate set to %d", static_cast<int32_t>(attributeValues_[0])));
        // The stored code changes only once an object has opened at the new rate.
        if (baudCode != kReopenAtCurrentRate) baudCode_ = baudCode;
        result = 1;
    }
    return result;
}

void NiCanAdapter::GetDescription(std::string& text) { text = "National Instruments CAN Card"; }

int32_t NiCanAdapter::WaitForState(uint32_t desiredState, uint32_t timeoutMs, uint32_t& state) {
    using namespace std::chrono;
    // The wait is split into calls of at most kWaitSliceMs, so a raised WaitAbort is noticed
    // between them. Once it is raised, the slice is 0 and the loop returns after that poll.
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        uint32_t slice = 0;
        if (!WaitAbort().Raised()) {
            // Rounded up, so 0.3 ms remaining waits 1 ms instead of polling with 0.
            const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
            slice = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, kWaitSliceMs));
        }
        const int32_t status = waitForState_(CurrentHandle(), desiredState, slice, &state);
        // Only a timeout with time left and no abort repeats the call; any other status, including
        // success, returns at once.
        if (status != NICAN_ERR_TIMEOUT || WaitAbort().Raised() || steady_clock::now() >= deadline)
            return status;
    }
}

int NiCanAdapter::ReadFrame(CanFrame& frame, uint32_t timeoutMs, int /*logFlag*/) {
    if (!ready_) return 0;
    uint32_t state = 0;
    lastStatus_ = WaitForState(NICAN_STATE_READ_AVAIL, timeoutMs, state);
    if (lastStatus_ != 0) {
        GetLog().Append(FormatText("No NICAN frame in read buffer. Error = %08Xh, State = %08Xh",
                                   static_cast<uint32_t>(lastStatus_), state));
        AppendStatusText();
        return 0;
    }
    NcRxRecord rec{};
    lastStatus_ = read_(CurrentHandle(), sizeof rec, &rec);
    if (lastStatus_ != 0) {
        GetLog().Append(FormatText("Unable to read NICAN frame. Error = %08Xh", static_cast<uint32_t>(lastStatus_)));
        AppendStatusText();
        return 0;
    }
    FromRecord(rec, frame);
    // The range cut comes before stamping and logging, so the log never shows an identifier or
    // length out of range.
    KeepInRange(frame);
    StampReceived(frame);
    LogFrame(&frame, 0);  // this adapter logs every frame, whatever the flag
    return 1;
}

int NiCanAdapter::WriteFrame(const CanFrame& frame, int logFlag) {
    if (!ready_) return 0;
    // A refused frame is logged by RefuseUnsendable and never reaches the library.
    if (RefuseUnsendable(frame)) return 0;
    const NcTxRecord rec = ToRecord(frame);
    // Received frames are logged whatever the flag; a frame written without
    // the log flag carries the unlock code and shows as "TX->[RESERVED]".
    LogSentFrame(frame, logFlag);
    lastStatus_ = write_(CurrentHandle(), sizeof rec, &rec);
    if (lastStatus_ != 0) {
        GetLog().Append(FormatText("Unable to write NICAN frame. Error = %08Xh", static_cast<uint32_t>(lastStatus_)));
        AppendStatusText();
        return 0;
    }
    uint32_t state = 0;
    // The result is 1 only after the object reports the write delivered within kWriteWaitMs.
    lastStatus_ = WaitForState(NICAN_STATE_WRITE_SUCCESS, kWriteWaitMs, state);
    if (lastStatus_ != 0) {
        GetLog().Append(FormatText("Undelivered NICAN frame. Error = %08Xh, State = %08Xh",
                                   static_cast<uint32_t>(lastStatus_), state));
        AppendStatusText();
        return 0;
    }
    return 1;
}

int NiCanAdapter::ResetReceive() {
    if (!ready_) return 0;
    lastStatus_ = action_(CurrentHandle(), NICAN_OP_RESET, 0);
    // After a successful reset, the objects are closed and reopened at the current rate, and that
    // result is returned.
    if (lastStatus_ == 0) return SetBaudRate(kReopenAtCurrentRate);
    AppendStatusText();
    return 0;
}

int NiCanAdapter::SetAcceptance(int, uint32_t, uint32_t, int, int) {
    // The configuration accepts every frame.
    return 1;
}

}  // namespace trelvin
