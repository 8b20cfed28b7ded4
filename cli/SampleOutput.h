#pragma once

#include <cstdint>
#include <string>

#include "cli/JsonOutput.h"

namespace trelvin {
class SensorConnection;
}

namespace trelvin::cli {

// One sample of a stream as trelvin-cli prints it: position, velocity (when
// the variant has one) and the status bytes of the protocol's data frame.
struct Sample {
    uint64_t number = 0;
    double positionMm = 0.0;
    double velocity = 0.0;
    bool hasVelocity = false;
    int statusCount = 0;
    uint8_t status[3] = {};
};

// The live values of a connection after a sample of protocol `protocol`.
Sample TakeSample(SensorConnection& connection, int protocol, uint64_t number);

// The column heads of the text form, and one row.
std::string SampleHeader();
std::string SampleText(const Sample& sample);
// {"sample": n, "position_mm": mm, "velocity_mm_s": mm/s or null, "status": [...]}
Json SampleJson(const Sample& sample);

}  // namespace trelvin::cli
