#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelvin::cli {

enum class Command { kNone, kIdentify, kRead, kWrite, kStream, kFlash };

// The command line of trelvin-cli.
struct CliOptions {
    Command command = Command::kNone;
    std::vector<std::string> arguments;  // the command's own arguments

    int adapterKind = 0;                 // 0 Systec, 1 PEAK, 2 NI-CAN, 3 SocketCAN
    int protocol = 0;                    // protocol index 0-4
    uint32_t bitsPerSecond = 250000;
    int64_t node = -1;                   // -1: the variant's default
    std::string interfaceName;           // SocketCAN; empty: the setting, else can0
    uint64_t samples = 0;                // stream: 0 = until interrupted
    uint32_t intervalMs = 100;           // stream: pause between samples
    int64_t target = -1;                 // flash: boot-loader node; -1: the variant's
    int64_t pgn = -1;                    // Y61 data PGN; -1: read from the sensor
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
