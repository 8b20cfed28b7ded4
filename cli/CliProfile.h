#pragma once

#include <cstdint>
#include <string>

#include "cli/CliOptions.h"
#include "common/Settings.h"

namespace trelvin::cli {

// What a run talks to: the adapter, the bus and the sensor. Each value comes
// from the command line when given there, else from the program's profile
// ("CANSetup"), else the program's default:
//   adapter    --adapter    "Interface"           1 (PEAK)
//   interface  --interface  "SocketCanInterface"  "can0"
//   protocol   --protocol   "Protocol"            0 (Q51); a stored 5 reads as 0
//   bit rate   --bitrate    "BaudRate"            8 (500 kbit/s), a baud code
//   node ID    --node       "NodeID"              0 = the variant's default
// The stored node ID belongs to the stored protocol: it is not used when
// --protocol names another one.
struct RunTarget {
    int adapterKind = 1;
    std::string interfaceName = "can0";
    int protocol = 0;
    uint32_t bitsPerSecond = 500000;
    uint32_t node = 0;  // 0: the variant's default
    bool nodeGiven = false;
};

// False with `error` set when a value the run would use is unusable (a
// stored bit-rate code that is no single rate, an unknown protocol index).
bool ResolveRunTarget(const CliOptions& options, const Settings& profile, RunTarget& out,
                      std::string& error);

// The addresses a sensor of the protocol can have: CANopen node IDs 1-127;
// J1939 source addresses 0-253 (254 is the null address, 255 the global one,
// neither can be a sensor's own).
void SensorAddressRange(int protocol, uint32_t& lowest, uint32_t& highest);
// The nodes a boot loader can be reached at: CANopen node IDs 1-127 (the
// transfer is a CANopen SDO download for every variant).
void BootLoaderNodeRange(uint32_t& lowest, uint32_t& highest);
// The variant's default node ID / source address.
uint32_t DefaultNode(int protocol);
bool IsCanOpenProtocol(int protocol);

}  // namespace trelvin::cli
