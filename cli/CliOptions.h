#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvin::cli {

enum class Command { kNone, kIdentify, kRead, kWrite, kStream, kFlash, kTest, kSearch, kDetect };

// The command line of trelvin-cli. Settings the profile also holds are
// optional here: an option given overrides the profile, an option left out
// takes the profile's value (CliProfile).
struct CliOptions {
    Command command = Command::kNone;
    std::vector<std::string> arguments;  // the command's own arguments

    std::optional<int> adapterKind;        // 0 Systec, 1 PEAK, 2 NI-CAN, 3 SocketCAN
    std::optional<int> protocol;           // protocol index 0-4
    std::optional<uint32_t> bitsPerSecond;
    std::optional<uint32_t> node;          // node ID / source address
    std::optional<std::string> interfaceName;  // SocketCAN
    uint64_t samples = 0;                  // stream: 0 = until interrupted
    uint32_t intervalMs = 100;             // stream: pause between samples
    std::optional<uint32_t> target;        // flash: boot-loader node
    std::optional<uint32_t> pgn;           // Y61 data PGN; none: read from the sensor
    std::optional<uint32_t> timeoutSeconds;  // overall deadline of the command
    std::optional<std::string> report;     // test: the PDF report's file
    bool force = false;                    // flash: send an empty image too
    bool allRates = false;                 // search: every rate, not only the run's
    bool log = false;
    bool json = false;
    bool help = false;
    bool version = false;
};

// `args` without the program name. False with `error` set on a bad command
// line (exit code 2).
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error);
std::string CliUsage();

// Numbers as the project's tools take them: decimal, or hexadecimal with a
// 0x prefix or an h suffix (7Fh).
bool ParseNumber(const std::string& text, uint64_t& value);
// A bit rate: 250000, 250k, 1M, 615k.
bool ParseBitRate(const std::string& text, uint32_t& bitsPerSecond);

}  // namespace trelvin::cli
