/*
 * Drives a Systec USB-CAN module through a driver library that Open loads and resolves into api_.
 * Open then sets up the hardware (handle_), checks the driver's version, reads the firmware
 * version and starts the CAN channel at a fixed timing. If the driver is too old, Open copies the
 * delivered driver over it and fails. Every later call first checks Ready(), which is true only
 * while api_ holds resolved entry points; Close clears api_, so calls made after Close return 0.
 * Each library call stores its result in status_, which ReportStatus turns into a log line, and
 * ToRecord/ToFrame convert frames between CanFrame and the library's record.
 */
#include "can/SystecAdapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "can/LibraryLoader.h"
#include "can/AcceptanceFilter.h"
#include "can/PollPacer.h"
#include "common/MessageCatalogue.h"

namespace trelvin {

namespace {

// Caption of every message box that ShowBox opens.
constexpr const char* kMessageCaption = "Trelvin";

// UcanInitHardware: whichever module is attached.
constexpr uint8_t kAnyModule = 0xFF;
// UcanInitCan: 500 kbit/s, every frame accepted.
constexpr uint8_t kInitBtr0 = 0x00;
constexpr uint8_t kInitBtr1 = 0x1C;
// Mask and code handed to UcanInitCan; SetAcceptance later replaces both with computed registers.
constexpr uint32_t kAcceptAllMask = 0xFFFFFFFFu;
constexpr uint32_t kAcceptAllCode = 0x00000000u;
// UcanResetCanEx: empty the receive buffers, keep everything else.
constexpr uint32_t kResetReceiveOnly = 0x0000F8FFu;
// Drivers up to 3.10 are replaced by the delivered copy.
constexpr uint32_t kNewestOldDriver = 0x030A;

// One known baud code and the BTR0/BTR1 pair that BaudTiming returns for it.
struct BaudEntry {
    uint32_t code;
    uint8_t btr0, btr1;
};
// Searched by exact code in BaudTiming; a code missing here falls back to its own bytes rather
// than failing.
constexpr BaudEntry kBaudTable[] = {
    {1, 0x00, 0x14},  {2, 0x00, 0x16},  {4, 0x00, 0x19},  {8, 0x00, 0x1C},   {16, 0x01, 0x1C},
    {32, 0x03, 0x1C}, {64, 0x47, 0x2F}, {128, 0x53, 0x2F}, {256, 0x67, 0x2F},
};

// Zeroing the record first leaves every format bit but the two set below at 0, as the library
// expects. All eight data bytes are copied whatever the length, and the timestamp is passed
// through unchanged.
void ToRecord(const CanFrame& frame, UcanMsgRecord& record) {
    std::memset(&record, 0, sizeof record);
    record.id = frame.identifier;
    if (frame.IsRemote()) record.format |= UCAN_FORMAT_REMOTE;
    if (frame.IsExtended()) record.format |= UCAN_FORMAT_EXTENDED;
    record.dlc = frame.length;
    std::memcpy(record.data, frame.data, sizeof record.data);
    record.timestamp = frame.timestamp;
}

// The caller keeps the frame within its ranges (CanAdapter::KeepInRange).
void ToFrame(const UcanMsgRecord& record, CanFrame& frame) {
    // Starting from a default frame keeps flags clear apart from the two bits set from the
    // record's format.
    frame = CanFrame{};
    frame.identifier = record.id;
    if (record.format & UCAN_FORMAT_REMOTE) frame.flags |= CanFrame::kRemote;
    if (record.format & UCAN_FORMAT_EXTENDED) frame.flags |= CanFrame::kExtended;
    // dlc is copied unchecked and may exceed 8 here; ReadFrame and ReadFrames call KeepInRange
    // right after ToFrame.
    frame.length = record.dlc;
    std::memcpy(frame.data, record.data, sizeof frame.data);
    frame.timestamp = record.timestamp;
}

// Copies `source` over `destination`. The copy is written beside the
// destination under a temporary name and then renamed over it, so a process
// that still has the old library mapped keeps a consistent file and nobody
// ever sees half a library. Returns 0 or the errno value of the failure.
// Only a regular file is copied: the source is opened without blocking (a
// FIFO in its place would hang the program) and anything else gives EISDIR
// (a folder) or EINVAL.
int CopyFileReplacing(const std::string& source, const std::string& destination) {
    // O_NOCTTY keeps a terminal source from becoming the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of child processes.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st{};
    // The type check uses fstat on the opened descriptor, not the path, so it applies to the very
    // file that is then read.
    int statError = ::fstat(in, &st) != 0 ? errno : 0;
    if (statError == 0 && !S_ISREG(st.st_mode)) statError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (statError != 0) {
        ::close(in);
        return statError;
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    std::string temporary = destination + ".XXXXXX";
    // mkostemp replaces the XXXXXX with a unique suffix and creates the file exclusively with mode
    // 0600. Because it sits in the destination's folder, the final rename stays on one file
    // system.
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // A return of 0 is end of file; an interrupted read is simply retried.
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        // The inner loop copes with short writes by advancing done until all n bytes are out; an
        // interrupted write is retried.
        for (ssize_t done = 0; done < n && !error;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR) error = errno;
            if (w > 0) done += w;
        }
        if (error) break;
    }
    // The source's permission bits, including setuid/setgid/sticky, replace the 0600 that mkostemp
    // gave the copy.
    if (!error && ::fchmod(out, st.st_mode & 07777) != 0) error = errno;
    // The data is flushed to disk before the rename, so the name never points at contents that are
    // not yet written.
    if (!error && ::fsync(out) != 0) error = errno;
    ::close(in);
    // Some write errors only appear at close, so a close failure counts too; an earlier error is
    // kept in preference.
    if (::close(out) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), destination.c_str()) != 0) error = errno;
    // On any failure the temporary file is removed, and the destination is untouched because the
    // rename never happened.
    if (error) ::unlink(temporary.c_str());
    return error;
}

// The old-driver notice with the driver's whole version ("2.21", as the
// description shows it): the text's one number becomes major.minor.
std::string OldDriverText(uint8_t major, uint8_t minor) {
    // Example: if the text holds "%d", it becomes "%d.%02d", so major 2 and minor 21 print "2.21"
    // and minor 5 prints "2.05". Only the first "%d" is widened; text without one is used as it
    // is.
    std::string format = Msg(82);
    const auto number = format.find("%d");
    if (number != std::string::npos) format.replace(number, 2, "%d.%02d");
    return FormatText(format.c_str(), major, minor);
}

}  // namespace

// Delegates with the executable's folder, so both constructors share one set-up.
SystecAdapter::SystecAdapter() : SystecAdapter(ExecutableFolder()) {}

SystecAdapter::SystecAdapter(std::string programFolder) : programFolder_(std::move(programFolder)) {
    // Keeps the base class's kind_ in step with what GetKind returns.
    kind_ = kAdapterSystec;
}

int SystecAdapter::GetKind() { return kAdapterSystec; }

void SystecAdapter::ShowBox(const std::string& text, MessageIcon icon) {
    Messages().Show(text, kMessageCaption, icon, MessageButtons::Ok);
}

// Entry points are resolved into a local Api and copied into api_ only when all of them resolved.
// A missing one shows the loader's text for that name and stops at once, so api_ stays empty and
// Ready() stays false.
bool SystecAdapter::ResolveEntryPoints() {
    Api api;
    struct Entry {
        const char* name;
        void** slot;
    };
    const Entry entries[] = {
        {"UcanInitHardware", reinterpret_cast<void**>(&api.initHardware)},
        {"UcanDeinitHardware", reinterpret_cast<void**>(&api.deinitHardware)},
        {"UcanInitCan", reinterpret_cast<void**>(&api.initCan)},
        {"UcanResetCan", reinterpret_cast<void**>(&api.resetCan)},
        {"UcanDeinitCan", reinterpret_cast<void**>(&api.deinitCan)},
        {"UcanSetBaudrate", reinterpret_cast<void**>(&api.setBaudrate)},
        {"UcanReadCanMsg", reinterpret_cast<void**>(&api.readCanMsg)},
        {"UcanWriteCanMsg", reinterpret_cast<void**>(&api.writeCanMsg)},
        {"UcanGetStatus", reinterpret_cast<void**>(&api.getStatus)},
        {"UcanGetVersion", reinterpret_cast<void**>(&api.getVersion)},
        {"UcanGetFwVersion", reinterpret_cast<void**>(&api.getFwVersion)},
        {"UcanReadCanMsgEx", reinterpret_cast<void**>(&api.readCanMsgEx)},
        {"UcanResetCanEx", reinterpret_cast<void**>(&api.resetCanEx)},
        {"UcanSetAcceptance", reinterpret_cast<void**>(&api.setAcceptance)},
    };
    // The order of the table decides which missing name is reported when several are absent.
    for (const Entry& e : entries) {
        std::string text;
        *e.slot = ResolveVendorEntry(e.name, kLibraryName, text);
        if (!*e.slot) {
            ShowBox(text);
            return false;
        }
    }
    api_ = api;
    return true;
}

// Returns 1 when the channel is running and 0 otherwise; each failure has already been shown to
// the operator in a box.
int SystecAdapter::Open() {
    // Opening again starts from scratch rather than leaking the module and
    // the library of the previous Open.
    Close();
    // Reset here so that DriverUpdated reports only on the most recent Open.
    driverUpdated_ = false;

    LibraryLoadFailure failure;
    if (!LoadVendorLibrary(programFolder_, kLibraryName, failure)) {
        ShowBox(LibraryLoadText(kLibraryName, failure));
        // The driver hint only helps where no driver is installed at all.
        if (failure.notFound) ShowBox(Msg(56));
        return 0;
    }
    if (!ResolveEntryPoints()) return 0;

    // handle_ stays 0 until initialisation succeeds, and Close deinitialises only a non-zero
    // handle, so a failed UcanInitHardware is never undone.
    handle_ = 0;
    uint8_t handle = 0;
    status_ = api_.initHardware(&handle, kAnyModule, nullptr);
    if (status_ != 0) {
        const std::string text = FormatText(Msg(7), status_.load());
        GetLog().Append(text);
        ShowBox(text);
        // Status 5 is UCAN_ERR_NOMODULE in the library header; this adds a second box after the
        // status text.
        if (status_ == 5) ShowBox(Msg(57));
        return 0;
    }
    handle_ = handle;

    // Only the low 16 bits take part in the check: high byte major, low byte minor. For example
    // 0x030A (3.10) is at or below kNewestOldDriver and is replaced, while 0x030B (3.11) passes.
    const uint32_t version = api_.getVersion();
    driverMajor_ = static_cast<uint8_t>(version >> 8);
    driverMinor_ = static_cast<uint8_t>(version);
    if ((version & 0xFFFFu) <= kNewestOldDriver) {
        ShowBox(OldDriverText(driverMajor_, driverMinor_), MessageIcon::Error);
        // UpdateDriver closes the adapter before copying, so the library is released; Open returns
        // 0 even when the copy succeeded.
        UpdateDriver();
        return 0;
    }

    // Split so that GetDescription prints the low byte, then the next byte, then the upper 16
    // bits.
    const uint32_t firmware = api_.getFwVersion(handle_);
    firmwareFirst_ = static_cast<uint8_t>(firmware);
    firmwareSecond_ = static_cast<uint8_t>(firmware >> 8);
    firmwareThird_ = static_cast<uint16_t>(firmware >> 16);

    // The channel always starts at the fixed timing and accept-all filter; a stored baud code is
    // applied later through SetBaudRate.
    status_ = api_.initCan(handle_, kInitBtr0, kInitBtr1, kAcceptAllMask, kAcceptAllCode);
    if (status_ != 0) {
        const std::string text = FormatText(Msg(6), status_.load());
        GetLog().Append(text);
        // A non-empty reason is logged on its own line and shown below the status text in the same
        // box.
        const std::string reason = StandInBusError(library_);
        if (!reason.empty()) GetLog().Append(reason);
        ShowBox(reason.empty() ? text : text + "\n\n" + reason);
        return 0;
    }
    return 1;
}

// Copies kDriverCopyName over kLibraryName, both in programFolder_. On failure the box names the
// source, the destination and the errno value, and driverUpdated_ stays false.
void SystecAdapter::UpdateDriver() {
    Close();
    const std::string destination = programFolder_ + "/" + kLibraryName;
    const std::string source = programFolder_ + "/" + kDriverCopyName;
    if (const int error = CopyFileReplacing(source, destination)) {
        ShowBox(FormatText(Msg(83), source.c_str(), destination.c_str(), error));
        return;
    }
    driverUpdated_ = true;
}

void SystecAdapter::Close() {
    // CAN is deinitialised before the hardware, and status_ keeps the result of the last of the
    // two calls.
    if (handle_ != 0 && Ready()) {
        status_ = api_.deinitCan(handle_);
        status_ = api_.deinitHardware(handle_);
    }
    handle_ = 0;
    // Clearing api_ makes Ready() false, so every operation after Close returns 0 without touching
    // the library.
    api_ = Api{};
    CanAdapter::Close();
}

// Example: code 8 is found in the table; code 0x031C is not, so btr0 becomes 0x03 and btr1 becomes
// 0x1C. Codes in the table never reach the fallback.
void SystecAdapter::BaudTiming(uint32_t baudCode, uint8_t& btr0, uint8_t& btr1) {
    for (const BaudEntry& e : kBaudTable) {
        if (e.code == baudCode) {
            btr0 = e.btr0;
            btr1 = e.btr1;
            return;
        }
    }
    btr0 = static_cast<uint8_t>(baudCode >> 8);
    btr1 = static_cast<uint8_t>(baudCode);
}

int SystecAdapter::SetBaudRate(uint32_t baudCode) {
    uint8_t btr0 = 0, btr1 = 0;
    BaudTiming(baudCode, btr0, btr1);
    // BTR0 goes in the high byte, matching the "$%04X" form of the log lines below.
    const unsigned timing = static_cast<unsigned>(btr0) << 8 | btr1;
    // Without a library, SetBaudRate returns 0 and leaves baudCode_ unchanged.
    if (!Ready()) return 0;
    status_ = api_.setBaudrate(handle_, btr0, btr1);
    if (status_ != 0) {
        GetLog().Append(FormatText(Msg(22), timing, status_.load()));
        if (const std::string reason = StandInBusError(library_); !reason.empty()) GetLog().Append(reason);
        return 0;
    }
    GetLog().Append(FormatText("Baud rate changed to $%04X", timing));
    // Updated only after the module accepted the new timing.
    baudCode_ = baudCode;
    return 1;
}

void SystecAdapter::GetDescription(std::string& text) {
    text = FormatText(Msg(8), driverMajor_, driverMinor_, firmwareFirst_, firmwareSecond_,
                      firmwareThird_);
}

// Status 0 logs nothing. Bit 7, a warning in the library header, selects Msg(36); every other
// value selects Msg(37). For example 0x80 (no data) gives 36 and 0x07 gives 37.
void SystecAdapter::ReportStatus() {
    if (status_ == 0) return;
    GetLog().Append(FormatText(Msg((status_ & 0x80) ? 36 : 37), status_.load()));
}

int SystecAdapter::ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) {
    if (!Ready()) return 0;
    UcanMsgRecord record{};
    status_ = api_.readCanMsg(handle_, &record);
    // With timeoutMs 0 only the single attempt above is made; otherwise polling continues until a
    // message arrives, the time is up or WaitAbort() calls the wait off.
    if (status_ != 0 && timeoutMs > 0) {
        // The library offers no blocking read: poll it, pausing a little
        // longer each time, until a message comes, the time is up or the
        // wait is called off.
        PollPacer pacer(timeoutMs, WaitAbort());
        while (pacer.Pause()) {
            status_ = api_.readCanMsg(handle_, &record);
            if (status_ == 0) break;
        }
    }
    ReportStatus();
    // A read that ends without a message logs an empty receive entry and returns 0; the record's
    // contents are not used.
    if (status_ != 0) {
        LogFrame(nullptr, 0);
        return 0;
    }
    ToFrame(record, frame);
    KeepInRange(frame);
    StampReceived(frame);
    if (logFlag == 1) LogFrame(&frame, 0);
    return 1;
}

// count is both the capacity of frames and, on return, the number filled. A zero count or null
// frames returns 0 and leaves count as it was. The third parameter is ignored, and every frame
// read is logged.
int SystecAdapter::ReadFrames(CanFrame* frames, uint32_t& count, int) {
    if (count == 0 || !frames) return 0;
    if (!Ready()) {
        count = 0;
        return 0;
    }
    // One record per requested frame, so the library can fill up to count.
    std::vector<UcanMsgRecord> records(count);
    uint8_t channel = 0;
    uint32_t read = count;
    status_ = api_.readCanMsgEx(handle_, &channel, records.data(), &read);
    if (status_ != 0 || read == 0) {
        count = 0;
        return 0;
    }
    count = std::min(read, count);  // a library never fills more than it was given
    for (uint32_t i = 0; i < count; ++i) {
        ToFrame(records[i], frames[i]);
        KeepInRange(frames[i]);
        StampReceived(frames[i]);
        LogFrame(&frames[i], 0);
    }
    return 1;
}

int SystecAdapter::WriteFrame(const CanFrame& frame, int logFlag) {
    if (!Ready()) return 0;
    // RefuseUnsendable decides before any conversion; a refused frame never reaches the library.
    if (RefuseUnsendable(frame)) return 0;
    UcanMsgRecord record;
    // ToRecord zeroes the whole record, so its uninitialised declaration is never sent.
    ToRecord(frame, record);
    status_ = api_.writeCanMsg(handle_, &record);
    if (status_ != 0) {
        // The failed send is logged before its status, matching the order of the read path in
        // reverse.
        LogFrame(nullptr, 1);
        ReportStatus();
        return 0;
    }
    LogSentFrame(frame, logFlag);
    return 1;
}

int SystecAdapter::ResetReceive() {
    if (!Ready()) return 0;
    // Channel 0 with flags that keep everything but the receive buffers; returns 1 only for status
    // 0, so a warning also counts as failure.
    status_ = api_.resetCanEx(handle_, 0, kResetReceiveOnly);
    ReportStatus();
    return status_ == 0 ? 1 : 0;
}

int SystecAdapter::SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB, int remote,
                                 int anyRemote) {
    if (!Ready()) return 0;
    // ComputeAcceptance turns the identifier pair and remote choices into mask and code registers,
    // which replace those set by UcanInitCan.
    const AcceptanceRegisters filter =
        ComputeAcceptance(extended, identifierA, identifierB, remote, anyRemote);
    status_ = api_.setAcceptance(handle_, filter.mask, filter.code);
    ReportStatus();
    return status_ == 0 ? 1 : 0;
}

}  // namespace trelvin
