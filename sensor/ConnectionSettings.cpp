#include "sensor/ConnectionSettings.h"

namespace trelvin {

ConnectionSettings LoadConnectionSettings(const IntSettingReader& readInt,
                                          const StringSettingReader& readString) {
    ConnectionSettings settings;
    // A code that is not three printable characters falls back to the default.
    settings.unlockCode = UnlockCodeFromSetting(readString(kUnlockCodeSection, kUnlockCodeKey, ""));
    const int timeout = readInt("Y63Protocol", "DataCycleTimeout", 500);
    settings.dataCycleTimeout = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
    const int fixed = readInt("CANSetup", "FixedY64Address", 0);
    settings.fixedY64Address = fixed > 0 ? static_cast<uint32_t>(fixed) : 0;
    return settings;
}

}  // namespace trelvin
