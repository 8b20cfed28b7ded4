/*
 * Drives a USB CAN module through a vendor library loaded at run time. Open releases any earlier
 * state, loads the library and resolves each entry point into a member pointer, and sets ready_
 * only when all of them resolve; until then every other call returns 0. SetBaudRate turns a baud
 * code into a bus-timing word, initialises the channel and keeps the code for a later reopen.
 * ReadFrame polls the library's non-blocking read with a PollPacer, and reads and writes convert
 * between the library's record and CanFrame. lastStatus_ holds each call's result, 0 meaning
 * success.
 */
#include "can/PeakAdapter.h"

#include <cstring>

#include "can/AcceptanceFilter.h"
#include "can/LibraryLoader.h"
#include "can/PollPacer.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"

namespace trelvin {

namespace {

// The all-ones code (-1 passed as unsigned) makes SetBaudRate initialise again with the code it
// last accepted.
constexpr uint32_t kReopenAtCurrentRate = 0xFFFFFFFFu;  // SetBaudRate(-1)
constexpr const char* kBoxCaption = "Trelvin";

struct TimingEntry {
    uint32_t code;
    uint16_t timing;
};

// Baud code to timing word; for example TimingValue(64) gives 0x472F, while code 3, not listed, is
// passed on as 3.
constexpr TimingEntry kTimings[] = {
    {1, 0x0014},  {2, 0x0016},  {4, 0x0019},   {8, 0x001C},   {16, 0x011C},
    {32, 0x031C}, {64, 0x472F}, {128, 0x532F}, {256, 0x672F},
};

// A frame that is both remote and extended gets both type bits ORed together.
PcanMsgRecord ToRecord(const CanFrame& frame) {
    PcanMsgRecord rec{};
    rec.id = frame.identifier;
    rec.type = static_cast<uint8_t>((frame.IsRemote() ? PCAN_MSGTYPE_RTR : 0) |
                                    (frame.IsExtended() ? PCAN_MSGTYPE_EXTENDED : 0));
    rec.len = frame.DataLength();
    std::memcpy(rec.data, frame.data, sizeof rec.data);
    return rec;
}

// The library's record as a frame; unknown type bits are ignored. The
// caller keeps the frame within its ranges (CanAdapter::KeepInRange).
CanFrame FromRecord(const PcanMsgRecord& rec) {
    CanFrame frame;
    if (rec.type & PCAN_MSGTYPE_RTR) frame.flags |= CanFrame::kRemote;
    if (rec.type & PCAN_MSGTYPE_EXTENDED) frame.flags |= CanFrame::kExtended;
    frame.identifier = rec.id;
    frame.length = rec.len;
    std::memcpy(frame.data, rec.data, sizeof frame.data);
    return frame;
}

}  // namespace

PeakAdapter::PeakAdapter(std::string libraryFolder) : libraryFolder_(std::move(libraryFolder)) {
    kind_ = kAdapterPeak;
}

PeakAdapter::~PeakAdapter() = default;

int PeakAdapter::GetKind() { return kAdapterPeak; }

uint16_t PeakAdapter::TimingValue(uint32_t baudCode) {
    for (const auto& e : kTimings)
        if (e.code == baudCode) return e.timing;
    // A code outside the table keeps only its low 16 bits through the cast.
    return static_cast<uint16_t>(baudCode);
}

int PeakAdapter::Open() {
    // Opening again starts from scratch: the channel and the library of the
    // previous Open are released first.
    Close();
    LibraryLoadFailure failure;
    if (!LoadVendorLibrary(libraryFolder_, kLibraryName, failure)) {
        const std::string text = LibraryLoadText(kLibraryName, failure);
        Messages().Show(text, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
        if (failure.notFound)
            Messages().Show(text, kBoxCaption, MessageIcon::Error, MessageButtons::Ok);
        // On any failure ready_ stays false, so the other calls refuse to run.
        return 0;
    }

    struct Slot {
        const char* name;
        void** target;
    };
    // Each name's resolved address is written through the void** straight into its member pointer.
    const Slot slots[] = {
        {"CAN_Init", reinterpret_cast<void**>(&init_)},
        {"CAN_Close", reinterpret_cast<void**>(&close_)},
        {"CAN_ResetClient", reinterpret_cast<void**>(&resetClient_)},
        {"CAN_Read", reinterpret_cast<void**>(&read_)},
        {"CAN_Write", reinterpret_cast<void**>(&write_)},
        {"CAN_ResetClient", reinterpret_cast<void**>(&resetReceive_)},
        {"CAN_MsgFilter", reinterpret_cast<void**>(&msgFilter_)},
    };
    for (const Slot& slot : slots) {
        std::string text;
        *slot.target = ResolveVendorEntry(slot.name, kLibraryName, text);
        // Resolving stops at the first missing name; pointers resolved before it stay set, so
        // Close still calls close_ if it was found.
        if (!*slot.target) {
            Messages().Show(text, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
            return 0;
        }
    }
    ready_ = true;
    return 1;
}

void PeakAdapter::Close() {
    // The library's close runs only if it was resolved; the pointers and ready_ are then cleared
    // before the base Close.
    if (close_) close_();
    ForgetEntryPoints();
    CanAdapter::Close();
}

void PeakAdapter::ForgetEntryPoints() {
    ready_ = false;
    init_ = nullptr;
    close_ = nullptr;
    resetClient_ = nullptr;
    read_ = nullptr;
    write_ = nullptr;
    resetReceive_ = nullptr;
    msgFilter_ = nullptr;
}

void PeakAdapter::ReportStatus() {
    // Only a nonzero status is logged.
    if (lastStatus_ != 0) GetLog().Append(FormatText(Msg(37), lastStatus_));
}

int PeakAdapter::SetBaudRate(uint32_t baudCode) {
    if (!ready_) return 0;
    // For example, after a successful SetBaudRate(8), SetBaudRate(0xFFFFFFFF) initialises again
    // with code 8 and timing 0x001C.
    if (baudCode == kReopenAtCurrentRate) baudCode = baudCode_;
    const uint16_t timing = TimingValue(baudCode);
    lastStatus_ = init_(timing, PCAN_INIT_TYPE_EX);
    if (lastStatus_ == 0) {
        // The code is kept only on success, so a failed change leaves the previous code for a
        // later reopen.
        baudCode_ = baudCode;
        GetLog().Append(FormatText("Baud rate changed to $%04X", timing));
    } else {
        GetLog().Append(FormatText("Error changing PeakUSBCAN baud rate to %04X", timing));
    }
    ReportStatus();
    if (lastStatus_ != 0) {
        if (const std::string reason = StandInBusError(library_); !reason.empty()) GetLog().Append(reason);
    }
    return lastStatus_ == 0 ? 1 : 0;
}

void PeakAdapter::GetDescription(std::string& text) { text = Msg(104); }

int PeakAdapter::ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) {
    if (!ready_) return 0;
    PcanMsgRecord rec{};
    // The first read is tried at once; the pacer is built only if it fails and a timeout was
    // given, so a timeout of 0 means a single try.
    lastStatus_ = read_(&rec);
    if (lastStatus_ != 0 && timeoutMs > 0) {
        // The library cannot block, so the wait polls it, paced so that an
        // idle wait costs almost no processor time and an abort ends it.
        PollPacer pacer(timeoutMs, WaitAbort());
        // The loop ends on a successful read, at the timeout or on an abort; after a timeout or
        // abort lastStatus_ keeps the last failure.
        while (pacer.Pause()) {
            lastStatus_ = read_(&rec);
            if (lastStatus_ == 0) break;
        }
    }
    ReportStatus();
    if (lastStatus_ != 0) {
        LogFrame(nullptr, 0);
        return 0;
    }
    frame = FromRecord(rec);
    KeepInRange(frame);
    // The library gives no receive time: the frames since BeginStream are
    // counted, this one included, and the count rises into the stamp.
    frame.timestamp = ++streamWord_;
    StampReceived(frame);
    // The received frame is logged only when logFlag is exactly 1.
    if (logFlag == 1) LogFrame(&frame, 0);
    return 1;
}

int PeakAdapter::WriteFrame(const CanFrame& frame, int logFlag) {
    if (!ready_) return 0;
    // A frame RefuseUnsendable rejects never reaches the library.
    if (RefuseUnsendable(frame)) return 0;
    PcanMsgRecord rec = ToRecord(frame);
    lastStatus_ = write_(&rec);
    if (lastStatus_ == 0) {
        LogSentFrame(frame, logFlag);
        return 1;
    }
    LogFrame(nullptr, 1);
    ReportStatus();
    return 0;
}

int PeakAdapter::ResetReceive() {
    if (!ready_) return 0;
    lastStatus_ = resetReceive_();
    return lastStatus_ == 0 ? 1 : 0;
}

int PeakAdapter::SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB, int remote,
                               int anyRemote) {
    if (!ready_) return 0;
    const AcceptanceRegisters r = ComputeAcceptance(extended, identifierA, identifierB, remote, anyRemote);
    // ComputeAcceptance folds the two identifiers and the remote settings into one mask and code
    // pair for the library's filter.
    lastStatus_ = msgFilter_(r.mask, r.code, 0);
    return lastStatus_ == 0 ? 1 : 0;
}

}  // namespace trelvin
