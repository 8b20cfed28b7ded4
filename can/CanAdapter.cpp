/*
 * Supplies default behaviour for every driver: the base Open and SetBaudRate succeed, while the
 * bus operations fail. Its helpers format and log frames, load the vendor library and resolve its
 * entry points with catalogue messages. They also check frames before sending and keep receive
 * stamps rising. A driver calls LoadVendorLibrary and then ResolveVendorEntry in Open,
 * RefuseUnsendable before each write, and KeepInRange and then StampReceived for each received
 * frame.
 */
#include "can/CanAdapter.h"

#include <dlfcn.h>

#include <cstdio>

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"

namespace trelvin {

CanAdapter::~CanAdapter() = default;

int CanAdapter::GetKind() { return kind_; }

int CanAdapter::Open() { return 1; }

void CanAdapter::Close() {
    // Releases only the library handle; NiCanAdapter::Close closes its objects before calling
    // this, since its entry points live in the library.
    if (library_) {
        ::dlclose(library_);
        library_ = nullptr;
    }
}

int CanAdapter::SetBaudRate(uint32_t baudCode) {
    baudCode_ = baudCode;
    return 1;
}

void CanAdapter::GetDescription(std::string&) {}

void CanAdapter::BeginStream() { streamWord_ = 0; }

int CanAdapter::ReadFrame(CanFrame&, uint32_t, int) { return 0; }

void CanAdapter::StampReceived(CanFrame& frame) {
    // Example: after a frame stamped 500, a frame arriving with 0 or 500 gets 501, while one
    // stamped 700 keeps 700.
    const uint32_t last = lastStamp_.load();
    if (frame.timestamp <= last) frame.timestamp = last + 1;
    lastStamp_.store(frame.timestamp);
}

int CanAdapter::ReadFrames(CanFrame*, uint32_t&, int) { return 0; }

int CanAdapter::WriteFrame(const CanFrame&, int) { return 0; }

int CanAdapter::ResetReceive() { return 0; }

int CanAdapter::SetAcceptance(int, uint32_t, uint32_t, int, int) { return 0; }

void CanAdapter::GetBaudRateText(std::string& text) const {
    if (const char* t = BaudCodeText(baudCode_)) text = t;
}

std::string CanAdapter::FormatFrameLine(const CanFrame* frame, int direction) {
    std::string line = direction == 1 ? "TX->" : "RX<-";
    if (!frame) return line;
    // DataLength is at most 8, so the formatted text "ID:%08Xh,L=8," needs at most 17 characters
    // plus the terminator.
    char buf[32];
    std::snprintf(buf, sizeof buf, "ID:%08Xh,L=%d,", frame->identifier,
                  static_cast<int>(frame->DataLength()));
    line += buf;
    if (frame->IsRemote()) line += "R,";
    if (frame->IsExtended()) line += "E,";
    static const char kHex[] = "0123456789ABCDEF";
    // Example: identifier 0x123 with data 0A FF gives "ID:00000123h,L=2,[0A][FF]" after the
    // direction prefix.
    for (uint8_t i = 0; i < frame->DataLength(); ++i) {
        const uint8_t b = frame->data[i];
        const char bytes[4] = {'[', kHex[b >> 4], kHex[b & 15], ']'};
        line.append(bytes, 4);
    }
    return line;
}

void CanAdapter::LogFrame(const CanFrame* frame, int direction) {
    log_.Append(FormatFrameLine(frame, direction));
}

void CanAdapter::LogSentFrame(const CanFrame& frame, int logFlag) {
    if (logFlag == 1)
        LogFrame(&frame, 1);
    else
        log_.Append("TX->[RESERVED]");
}

namespace {

constexpr uint32_t kStandardIdBits = 0x7FFu;
constexpr uint32_t kExtendedIdBits = 0x1FFFFFFFu;

// A catalogue text whose last number ("%d") is to show a text instead.
std::string NumberAsText(const char* format) {
    std::string text = format;
    // The last %d becomes %s, so the loader's own text can stand where the catalogue shows a
    // number.
    const auto number = text.rfind("%d");
    if (number != std::string::npos) text.replace(number, 2, "%s");
    return text;
}

}  // namespace

std::string CanAdapter::LibraryLoadText(const char* libraryName, const LibraryLoadFailure& failure) {
    // For a library that is not installed, the message keeps its numeric form and shows
    // kModuleNotFound.
    if (failure.notFound) return FormatText(Msg(4), libraryName, kModuleNotFound);
    return FormatText(NumberAsText(Msg(4)).c_str(), libraryName, failure.reason.c_str());
}

std::string CanAdapter::EntryPointText(const char* function, const char* libraryName,
                                       const std::string& reason) {
    return FormatText(NumberAsText(Msg(5)).c_str(), function, libraryName, reason.c_str());
}

bool CanAdapter::LoadVendorLibrary(const std::string& folder, const char* libraryName,
                                   LibraryLoadFailure& failure) {
    // This is a qualified call, so a derived Close does not run; only a library left by an earlier
    // Open is released.
    CanAdapter::Close();
    library_ = LoadLibraryFrom(folder.empty() ? ExecutableFolder() : folder, libraryName, failure);
    if (library_) return true;
    std::string line = LibraryLoadText(libraryName, failure);
    // The message already shows the number here, so the loader's own text is added in parentheses.
    if (failure.notFound) line += " (" + failure.reason + ")";
    log_.Append(line);
    return false;
}

void* CanAdapter::ResolveVendorEntry(const char* function, const char* libraryName,
                                     std::string& text) {
    std::string reason;
    void* entry = ResolveEntryPoint(library_, function, reason);
    if (!entry) {
        text = EntryPointText(function, libraryName, reason);
        log_.Append(text);
    }
    return entry;
}

bool CanAdapter::RefuseUnsendable(const CanFrame& frame) {
    std::string reason;
    const uint32_t idBits = frame.IsExtended() ? kExtendedIdBits : kStandardIdBits;
    // Length is checked first, so a frame wrong in both ways reports only its length.
    if (frame.length > 8)
        reason = FormatText("Frame not sent: data length %u is more than 8",
                            static_cast<unsigned>(frame.length));
    else if (frame.identifier & ~idBits)
        reason = FormatText("Frame not sent: identifier %08Xh does not fit a%s frame",
                            frame.identifier, frame.IsExtended() ? "n extended" : " standard");
    if (reason.empty()) return false;
    // A call without a frame logs just "TX->", and the reason line follows it.
    LogFrame(nullptr, 1);
    log_.Append(reason);
    return true;
}

void CanAdapter::KeepInRange(CanFrame& frame) {
    frame.identifier &= frame.IsExtended() ? kExtendedIdBits : kStandardIdBits;
    frame.length = frame.DataLength();
}

MessageService& CanAdapter::Messages() const {
    return messages_ ? *messages_ : DefaultMessageService();
}

}  // namespace trelvin
