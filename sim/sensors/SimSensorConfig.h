#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/sensors/FaultInjector.h"
#include "sim/sensors/Waveform.h"

namespace trelvin {
class Clock;
}

namespace trelvin::sim {

enum class SensorVariant { kQ51, kX51, kY63, kY64, kY61 };

// "q51", "x51", "y63", "y64", "y61".
const char* VariantName(SensorVariant variant);
bool ParseVariant(const std::string& text, SensorVariant& out);
bool IsCanOpenVariant(SensorVariant variant);

// The firmware part number a variant reports in its revision reply.
uint32_t VariantPartNumber(SensorVariant variant);
// The node ID (CANopen) or source address (J1939) a sensor leaves the factory with.
uint8_t VariantDefaultNode(SensorVariant variant);

// The three-character unlock code the sensors accept. Factory default "TLV"
// (54h 4Ch 56h), the same default the program uses when its setting is absent.
using UnlockBytes = std::array<uint8_t, 3>;
constexpr UnlockBytes kDefaultUnlockCode = {0x54, 0x4C, 0x56};

// Everything a simulated sensor is built from. Fields marked "variant
// default" take the variant's value when left at their marker.
struct SimSensorConfig {
    SensorVariant variant = SensorVariant::kQ51;
    uint32_t bitsPerSecond = 250000;
    int node = -1;              // node ID / source address; -1: variant default
    uint32_t serial = 0x00012345;
    std::string model;          // up to four characters; empty: the variant's name ("Q51")
    uint32_t part = 0;          // firmware part number; 0: variant default
    uint16_t firmwareVersion = 0x0102;  // BCD, after the part number in the revision reply
    char revisionLetter = 'A';          // last byte of the revision reply
    uint32_t resolution = 5000;         // nanometres per count (5000 = 0.005 mm)
    uint32_t txType = 254;              // TPDO1 transmission type (CANopen)
    int cycleMs = -1;                   // data cycle time; -1: 10 ms CANopen, 50 ms J1939
    uint32_t offset = 0;                // position offset in counts (2007h)
    uint32_t options = 0;               // option bits (2100h)
    uint32_t pgn = 0xFFFF;              // Y61 data PGN (3001h / 1)
    std::string connection = "M12";     // J1939 identification codes (2018h / 3, 4, 5)
    std::string inputVoltage = "24V";
    std::string outputType = "CAN";
    std::array<uint8_t, 3> status{};    // J1939 status bytes in the data frame
    bool addressAt2200 = false;   // J1939: older firmware, address in 2200h, no 2220h
    bool streamAtPowerUp = false; // Y64 / Y61: stream without waiting for the FF54h command
    bool bootUpMessage = true;    // CANopen: 700h + node, one byte 00h, at every power-up
    uint8_t configNode = 127;     // J1939: node of the configuration SDO server and boot loader
    UnlockBytes unlockCode = kDefaultUnlockCode;
    WaveformConfig waveform;
    FaultConfig fault;
    std::string busDirectory;     // empty: the bus of TRELVIN_VBUS
    Clock* clock = nullptr;       // nullptr: the steady clock
    uint32_t idleWaitMs = 20;     // longest pause between two looks at the clock
    std::size_t recordLimit = 200000;  // received frames kept for inspection (0: none)
};

}  // namespace trelvin::sim
