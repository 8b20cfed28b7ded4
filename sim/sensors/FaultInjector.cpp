/*
 * Handles the fault modes of a simulated sensor. kModes ties each mode to its option name, and
 * ParseFault and FaultText turn option text into a FaultConfig and back. A FaultInjector holds one
 * FaultConfig. It counts data frames and segment replies to decide when a drop mode takes the
 * sensor off the bus, and it makes the unrelated frames that a flood sends.
 */
#include "sim/sensors/FaultInjector.h"

#include <cstdlib>

#include "sim/sensors/SimFrames.h"

namespace trelvin::sim {

namespace {

struct ModeName {
    FaultMode mode;
    const char* name;
};

constexpr ModeName kModes[] = {
    {FaultMode::kNone, "none"},
    {FaultMode::kSilent, "silent"},
    {FaultMode::kAbortAll, "abort"},
    {FaultMode::kSlowReplies, "slow"},
    {FaultMode::kDropMidStream, "drop-stream"},
    {FaultMode::kDropMidDownload, "drop-download"},
    {FaultMode::kFlood, "flood"},
};

// Unrelated traffic: other devices' process data and J1939 broadcasts from
// source addresses 21h and 3Ah.
constexpr uint32_t kForeignStandard[] = {0x123, 0x2A1, 0x3C5, 0x4B0};
constexpr uint32_t kForeignExtended[] = {0x18FEF121, 0x0CF00421, 0x18FEEE3A, 0x18FF0021};

}  // namespace

const char* FaultModeName(FaultMode mode) {
    for (const ModeName& m : kModes)
        if (m.mode == mode) return m.name;
    // A mode missing from kModes is named "?".
    return "?";
}

bool ParseFault(const std::string& text, FaultConfig& out) {
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    // Parsing works on a copy, so `out` is left as it was when the text is refused.
    FaultConfig config = out;
    bool known = false;
    for (const ModeName& m : kModes) {
        if (name == m.name) {
            config.mode = m.mode;
            known = true;
        }
    }
    if (!known) return false;
    if (colon != std::string::npos) {
        const std::string arg = text.substr(colon + 1);
        char* end = nullptr;
        const unsigned long n = std::strtoul(arg.c_str(), &end, 10);
        // "slow:" and "slow:12x" are refused. The upper limit matters where unsigned long is wider
        // than 32 bits.
        if (arg.empty() || *end != '\0' || n > 0xFFFFFFFFul) return false;
        switch (config.mode) {
            case FaultMode::kSlowReplies: config.slowReplyMs = static_cast<uint32_t>(n); break;
            case FaultMode::kDropMidStream:
            case FaultMode::kDropMidDownload: config.dropAfter = static_cast<uint32_t>(n); break;
            case FaultMode::kFlood: config.floodBurst = static_cast<uint32_t>(n); break;
            // For example "none:5" is refused.
            default: return false;  // this mode takes no number
        }
    }
    out = config;
    return true;
}

std::string FaultText(const FaultConfig& config) {
    std::string text = FaultModeName(config.mode);
    switch (config.mode) {
        case FaultMode::kSlowReplies: return text + ":" + std::to_string(config.slowReplyMs);
        case FaultMode::kDropMidStream:
        case FaultMode::kDropMidDownload: return text + ":" + std::to_string(config.dropAfter);
        case FaultMode::kFlood: return text + ":" + std::to_string(config.floodBurst);
        default: return text;
    }
}

bool FaultInjector::DropBeforeDataFrame() {
    if (config_.mode != FaultMode::kDropMidStream) return false;
    // With dropAfter 10, frames 1 to 10 pass and the eleventh returns true.
    return ++dataFrames_ > config_.dropAfter;
}

bool FaultInjector::DropBeforeSegmentReply() {
    if (config_.mode != FaultMode::kDropMidDownload) return false;
    return ++segmentReplies_ > config_.dropAfter;
}

vbus::WireFrame FaultInjector::NextForeignFrame() {
    const uint64_t n = foreign_++;
    const uint8_t bytes[8] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x5A, 0xA5,
                              0x00, 0xFF, static_cast<uint8_t>(n >> 16), 0x42};
    // Even counts use a standard identifier and odd counts an extended one, so n 0, 1, 2 give
    // 123h, 18FEF121h and 2A1h. Each list repeats every 8 frames, and bytes 0, 1 and 6 carry the
    // counter.
    if (n % 2 == 0) return StandardFrame(kForeignStandard[(n / 2) % 4], bytes, 8);
    return ExtendedFrame(kForeignExtended[(n / 2) % 4], bytes, 8);
}

}  // namespace trelvin::sim
