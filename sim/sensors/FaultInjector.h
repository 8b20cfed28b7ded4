#pragma once

#include <cstdint>
#include <string>

#include "sim/vbus/VirtualBus.h"

namespace trelvin::sim {

enum class FaultMode {
    kNone,
    kSilent,           // hears everything, sends nothing
    kAbortAll,         // answers every SDO request with an abort
    kSlowReplies,      // every reply leaves `slowReplyMs` late
    kDropMidStream,    // leaves the bus after `dropAfter` data frames
    kDropMidDownload,  // leaves the bus after answering `dropAfter` firmware segments
    kFlood,            // floods the bus with unrelated frames
};

struct FaultConfig {
    FaultMode mode = FaultMode::kNone;
    uint32_t slowReplyMs = 300;
    uint32_t dropAfter = 10;
    // Flood: this many unrelated frames go out just before every reply, and
    // one more every `floodIntervalMs` (0: none) in between.
    uint32_t floodBurst = 200;
    uint32_t floodIntervalMs = 5;
};

const char* FaultModeName(FaultMode mode);
// "none", "silent", "abort", "slow[:ms]", "drop-stream[:frames]",
// "drop-download[:segments]", "flood[:burst]".
bool ParseFault(const std::string& text, FaultConfig& out);
// The option text for `config` ("slow:300").
std::string FaultText(const FaultConfig& config);

// Applies a fault mode to what a simulated sensor sends. Used on the
// sensor's own thread only.
class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config = {}) : config_(config) {}

    const FaultConfig& Config() const { return config_; }
    FaultMode Mode() const { return config_.mode; }
    bool Silent() const { return config_.mode == FaultMode::kSilent; }
    bool AbortAll() const { return config_.mode == FaultMode::kAbortAll; }
    uint32_t ReplyDelayMs() const {
        return config_.mode == FaultMode::kSlowReplies ? config_.slowReplyMs : 0;
    }
    uint32_t BurstBeforeReply() const {
        return config_.mode == FaultMode::kFlood ? config_.floodBurst : 0;
    }
    uint32_t FloodIntervalMs() const {
        return config_.mode == FaultMode::kFlood ? config_.floodIntervalMs : 0;
    }

    // Count one data frame / one segment answer about to be sent; true when
    // the sensor must leave the bus instead of sending it.
    bool DropBeforeDataFrame();
    bool DropBeforeSegmentReply();
    // A power-up starts counting afresh.
    void Restart() { dataFrames_ = segmentReplies_ = 0; }

    // The next unrelated frame for flooding: a rotation of standard and
    // extended identifiers that no sensor or protocol of this system uses.
    vbus::WireFrame NextForeignFrame();
    uint64_t ForeignFramesMade() const { return foreign_; }

private:
    FaultConfig config_;
    uint32_t dataFrames_ = 0;
    uint32_t segmentReplies_ = 0;
    uint64_t foreign_ = 0;
};

}  // namespace trelvin::sim
