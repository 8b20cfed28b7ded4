/*
 * SensorPeer is built on one BusPort. Await and Collect filter received frames by full identifier
 * until a deadline, and Exchange clears the queue before each request so only its own reply can
 * match. The SDO helpers build 8-byte requests and send them through Exchange. Download chains an
 * initiate and the data segments, waiting for a reply after each one.
 */
#include "tests/simsensors/SensorPeer.h"

#include <chrono>
#include <cstdio>

namespace trelvin::test {

using sim::GetU32;
using sim::PutU16;
using sim::PutU32;
using sim::StandardFrame;
using vbus::WireFrame;

SensorPeer::SensorPeer(uint32_t bitsPerSecond, const std::string& busDirectory)
    : port_(std::make_unique<vbus::BusPort>(bitsPerSecond, busDirectory)) {}

int SensorPeer::Send(const WireFrame& frame) { return port_->Send(frame); }

// The remaining time is recomputed on each pass and clamped at 0, so frames with other identifiers
// never stretch the total wait past timeoutMs.
std::optional<WireFrame> SensorPeer::Await(uint32_t canId, int timeoutMs, int* skipped) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        vbus::BusPort::Received rx;
        if (!port_->WaitPop(rx, static_cast<int>(std::max<int64_t>(left.count(), 0)))) return std::nullopt;
        if (rx.frame.canId == canId) return rx.frame;
        if (skipped) ++*skipped;
    }
}

std::optional<WireFrame> SensorPeer::Exchange(const WireFrame& request, uint32_t replyCanId, int timeoutMs) {
    // Clearing first drops earlier traffic, such as cyclic data or a previous reply, that could
    // otherwise match replyCanId.
    port_->Clear();
    Send(request);
    return Await(replyCanId, timeoutMs);
}

std::vector<vbus::BusPort::Received> SensorPeer::Collect(uint32_t canId, int ms) {
    std::vector<vbus::BusPort::Received> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Frames with other identifiers are dropped; the loop ends only at the deadline, even on a
        // quiet bus.
        if (left.count() <= 0) return got;
        vbus::BusPort::Received rx;
        if (port_->WaitPop(rx, static_cast<int>(left.count())) && rx.frame.canId == canId)
            got.push_back(rx);
    }
}

bool SensorPeer::Quiet(uint32_t canId, int ms) { return Collect(canId, ms).empty(); }

std::optional<WireFrame> SensorPeer::SdoRead(uint32_t requestId, uint32_t replyId, uint16_t index,
                                             uint8_t sub) {
    // 0x40 is the SDO upload request; bytes 4 to 7 stay zero.
    uint8_t d[8] = {0x40};
    PutU16(d + 1, index);
    d[3] = sub;
    return Exchange(StandardFrame(requestId, d, 8), replyId);
}

std::optional<WireFrame> SensorPeer::SdoWrite(uint32_t requestId, uint32_t replyId, uint16_t index,
                                              uint8_t sub, uint32_t value, uint8_t command) {
    // The default command 0x23 is an expedited four-byte write: index in bytes 1 and 2, sub in
    // byte 3, value in bytes 4 to 7.
    uint8_t d[8] = {command};
    PutU16(d + 1, index);
    d[3] = sub;
    PutU32(d + 4, value);
    return Exchange(StandardFrame(requestId, d, 8), replyId);
}

std::optional<WireFrame> SensorPeer::Unlock(uint32_t requestId, uint32_t replyId, const char* code) {
    // An expedited write to 2000h sub 0 whose data is the first three characters of code; any
    // later characters are not sent.
    const uint8_t d[8] = {0x22, 0x00, 0x20, 0x00, static_cast<uint8_t>(code[0]),
                          static_cast<uint8_t>(code[1]), static_cast<uint8_t>(code[2]), 0x00};
    return Exchange(StandardFrame(requestId, d, 8), replyId);
}

std::optional<WireFrame> SensorPeer::UnlockedWrite(uint32_t requestId, uint32_t replyId, uint16_t index,
                                                   uint8_t sub, uint32_t value) {
    const auto unlocked = Unlock(requestId, replyId);
    // A missing or non-0x60 unlock reply is returned as is, so the caller sees the unlock's abort
    // rather than a write result.
    if (!unlocked || unlocked->data[0] != 0x60) return unlocked;
    return SdoWrite(requestId, replyId, index, sub, value);
}

bool SensorPeer::Download(uint32_t requestId, uint32_t replyId, const std::vector<uint8_t>& image,
                          std::vector<uint8_t>* replies, int timeoutMs) {
    // Initiates a segmented download to 1F50h sub 1, with the image size in bytes 4 and 5.
    uint8_t d[8] = {0x21, 0x50, 0x1F, 0x01, static_cast<uint8_t>(image.size()),
                    static_cast<uint8_t>(image.size() >> 8), 0, 0};
    auto reply = Exchange(StandardFrame(requestId, d, 8), replyId, timeoutMs);
    if (!reply) return false;
    if (replies) replies->push_back(reply->data[0]);
    uint8_t toggle = 0;
    std::size_t sent = 0;
    while (sent < image.size()) {
        const std::size_t left = image.size() - sent;
        // A remainder under 8 bytes goes out as the last segment: bit 0 marks it last and bits 1
        // to 3 count the unused bytes. For 20 bytes there are two 7-byte segments, then 6 bytes
        // with toggle 0, giving 0x01 | 0 | 1 << 1 = 0x03.
        if (left < 8) {
            d[0] = static_cast<uint8_t>(0x01 | toggle << 4 | (7 - left) << 1);
            for (std::size_t i = 0; i < left; ++i) d[1 + i] = image[sent + i];
            sent += left;
        } else {
            d[0] = static_cast<uint8_t>(toggle << 4);
            for (std::size_t i = 0; i < 7; ++i) d[1 + i] = image[sent + i];
            sent += 7;
        }
        // The toggle starts at 0 on the first segment and alternates after each one.
        toggle ^= 1;
        reply = Exchange(StandardFrame(requestId, d, 8), replyId, timeoutMs);
        if (!reply) return false;
        if (replies) replies->push_back(reply->data[0]);
    }
    return true;
}

// 0x80 marks an SDO abort, whose code is read from bytes 4 to 7.
uint32_t AbortCode(const WireFrame& reply) { return reply.data[0] == 0x80 ? GetU32(reply.data + 4) : 0; }

std::string RevisionText(const WireFrame& reply) {
    std::string text;
    char hex[3];
    // Each byte from index 2 on becomes two upper-case hex digits; for example, 0x73 0x14 0x17
    // gives "731417".
    for (int i = 2; i < reply.len; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", reply.data[i]);
        text += hex;
    }
    return text;
}

std::vector<uint8_t> TestImage(std::size_t size) {
    std::vector<uint8_t> image(size);
    // The seed comes from the size, so two calls with the same size give identical images for
    // tests to compare. Each byte is the top byte of the next 32-bit state.
    uint32_t x = 0x12345678u ^ static_cast<uint32_t>(size);
    for (uint8_t& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return image;
}

}  // namespace trelvin::test
