#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sensor/UnlockCode.h"

namespace trelvin {

// The settings the sensor connections depend on, read once when a
// connection is built. A default-constructed value holds every default.
struct ConnectionSettings {
    // "CANSetup" / "UnlockCode": the access code of the unlock frames.
    UnlockCode unlockCode = DefaultUnlockCode();
    // "Y63Protocol" / "DataCycleTimeout" (ms): kept by the J1939 connections.
    uint32_t dataCycleTimeout = 500;
    // "CANSetup" / "FixedY64Address": when above 0, the only source address
    // whose Y64 data frames are accepted.
    uint32_t fixedY64Address = 0;
};

// Settings readers: (section, key, default) -> value, as the settings
// profile offers them. Keeps this library free of the profile itself.
using IntSettingReader = std::function<int(const std::string&, const std::string&, int)>;
using StringSettingReader =
    std::function<std::string(const std::string&, const std::string&, const std::string&)>;

ConnectionSettings LoadConnectionSettings(const IntSettingReader& readInt,
                                          const StringSettingReader& readString);

}  // namespace trelvin
