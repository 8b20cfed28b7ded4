#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "romtally/SRecord.h"

namespace trelvin::romtally {

// The settings of one run, from the command line
// "romtally <S-record file> <options>".
struct Options {
    std::string inputName;
    uint32_t begin = 0;            // -b
    uint32_t end = 0;              // -e
    uint32_t checksumAddress = 0;  // -c, else end - 1
    Modification modification;     // -s, -v
    bool binary = false;           // -x
};

enum class CommandLine {
    kUsage,  // no argument: show the usage text, exit 0
    kRun,
};

// Reads the arguments after the program name. Throws ToolError with the
// message of the first fault.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args, Options& out);

// The address range, in address units: begin rounded down to a multiple of
// 100h up to end rounded down, plus 100h (one past its last unit). Both ends
// count as inside: a record that starts at end lands in the spare block.
struct Range {
    uint64_t start = 0;
    uint64_t end = 0;
    bool reversed = false;  // -b above -e: there is no range to hold

    bool Contains(uint32_t address) const { return address >= start && address <= end; }
    // Address units the image holds; 0 for a reversed range.
    uint64_t Span() const { return reversed ? 0 : end - start; }
    // The figure of the memory message: 2 x span; for a reversed range the
    // span as it comes out of 32-bit arithmetic.
    uint64_t RequiredBytes() const { return 2 * (reversed ? (end - start) & 0xFFFFFFFFu : end - start); }
};
Range DeriveRange(const Options& options);

}  // namespace trelvin::romtally
