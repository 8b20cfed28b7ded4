#pragma once

#include <string>
#include <vector>

#include "sim/sensors/SimSensorConfig.h"

namespace trelvin::sim {

// The command line of trelvin-sim.
//
// Options before the first --variant are defaults for every sensor; each
// --variant starts another sensor from those defaults, and the options after
// it change that sensor only. Without --variant one Q51 sensor runs.
struct SimOptions {
    std::vector<SimSensorConfig> sensors;
    bool verbose = false;
    bool help = false;
    // Where the last firmware image a sensor received goes when the program
    // stops (empty: nowhere).
    std::string firmwareOut;
};

// `args` without the program name. False with `error` set on a bad option.
bool ParseSimCommandLine(const std::vector<std::string>& args, SimOptions& out, std::string& error);
std::string SimUsage();
// One line about a sensor: "Q51 node 7Fh at 250000 bit/s, serial 00012345".
std::string DescribeSensor(const SimSensorConfig& config);
// The node ID or source address the sensor uses (its own, else the variant's).
int EffectiveNode(const SimSensorConfig& config);
// The short tag that starts every -v line: "q51@7F".
std::string SensorTag(const SimSensorConfig& config);

}  // namespace trelvin::sim
