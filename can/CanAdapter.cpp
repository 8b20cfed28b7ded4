#include "can/CanAdapter.h"

#include <dlfcn.h>

#include <cstdio>

#include "can/BaudRate.h"
#include "common/MessageService.h"

namespace trelvin {

CanAdapter::~CanAdapter() = default;

int CanAdapter::GetKind() { return kind_; }

int CanAdapter::Open() { return 1; }

void CanAdapter::Close() {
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
    char buf[32];
    std::snprintf(buf, sizeof buf, "ID:%08Xh,L=%d,", frame->identifier,
                  static_cast<int>(frame->DataLength()));
    line += buf;
    if (frame->IsRemote()) line += "R,";
    if (frame->IsExtended()) line += "E,";
    static const char kHex[] = "0123456789ABCDEF";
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

MessageService& CanAdapter::Messages() const {
    return messages_ ? *messages_ : DefaultMessageService();
}

}  // namespace trelvin
