#pragma once

#include <string>

#include "common/Settings.h"

namespace trelvin {

// Every key of the settings profile, with its section and default, and the
// one reader and writer each key is used through. Windows, the sensor layer
// and the command line read and write settings only through these, so a
// key's spelling and default live in one place.
//
// The table (who reads and who writes each key):
//
//   CANSetup / Interface           int 1   adapter kind; read at start-up (default 1) and by the
//                                          main window's status text; the main window's interface
//                                          radios read it with default 0 when there is no adapter
//                                          and write the kind chosen
//   CANSetup / Protocol            int 0   protocol list index 0-5, a stored 5 reads as 0; read when
//                                          the main window is built, written when it is destroyed
//   CANSetup / BaudRate            int 8   baud code; main window (built / destroyed / after a
//                                          successful parameter write)
//   CANSetup / NodeID              int 0   node ID or source address, 0 the variant's default;
//                                          main window, as BaudRate
//   CANSetup / UpdateTimerPeriod   int 100 ms between display updates; read when the main window
//                                          is built, written back when it is destroyed
//   CANSetup / BaudRateWaitTime    int 1000 ms; main window opening, protocol detection; read only
//   CANSetup / FixedY64Address     int 0   J1939 connection; read only
//   CANSetup / ShowFactory         int 0   parameter dialog; read only
//   CANSetup / UnlockCode          text "" the sensors' access code (sensor/UnlockCode.h); read only
//   CANSetup / SocketCanInterface  text "can0" the SocketCAN interface of adapter kind 3; read only
//   Y63Protocol / DataCycleTimeout int 500 J1939 connection; read only
//   GraphSetup / GraphChannel      int 0   0 position, 1 velocity; main window radios write it
//   GraphSetup / GraphBufferSize   int 2500, AutoScaleY int 1, YMax text "0.0", YMin text "0.0",
//              GraphBufferSizeVel int 2500, AutoScaleYVel int 1, YMaxVel "0.0", YMinVel "0.0":
//                                          live graph reads, graph setup dialog writes
//   Firmware / LastFile            text "" firmware dialog reads and writes
//   Firmware / ShellUtilityArgs    text "%s -bff0000 -effffff -cfffbfe -x"     read only
//   Firmware / ShellUtilityArgs56F83xx text "%s -b0000 -e3fff -c3fff -x"       read only
//   Fimrware / ShellUtilityEXE     text "romtally" (the section is spelled so; installations
//                                          that name another checksum tool put it there) read only
//   Firmware / ShellUtilityEXE56F83xx text "romtally_56F83xx"                  read only
//
// Keys the program only reads are never created by it.

struct IntSetting {
    const char* section;
    const char* key;
    int defaultValue;

    int Read(const Settings& settings) const { return settings.ReadInt(section, key, defaultValue); }
    // The same key read with another default (the interface radios read
    // "Interface" with 0).
    int ReadWithDefault(const Settings& settings, int otherDefault) const {
        return settings.ReadInt(section, key, otherDefault);
    }
    bool Write(Settings& settings, int value) const { return settings.WriteInt(section, key, value); }
};

struct TextSetting {
    const char* section;
    const char* key;
    const char* defaultValue;

    std::string Read(const Settings& settings) const {
        return settings.ReadString(section, key, defaultValue);
    }
    bool Write(Settings& settings, const std::string& value) const {
        return settings.WriteString(section, key, value);
    }
};

namespace setting {
inline constexpr IntSetting kInterface{"CANSetup", "Interface", 1};
inline constexpr IntSetting kProtocol{"CANSetup", "Protocol", 0};
inline constexpr IntSetting kBaudRate{"CANSetup", "BaudRate", 8};
inline constexpr IntSetting kNodeId{"CANSetup", "NodeID", 0};
inline constexpr IntSetting kUpdateTimerPeriod{"CANSetup", "UpdateTimerPeriod", 100};
inline constexpr IntSetting kBaudRateWaitTime{"CANSetup", "BaudRateWaitTime", 1000};
inline constexpr IntSetting kFixedY64Address{"CANSetup", "FixedY64Address", 0};
inline constexpr IntSetting kShowFactory{"CANSetup", "ShowFactory", 0};
inline constexpr TextSetting kUnlockCode{"CANSetup", "UnlockCode", ""};
inline constexpr TextSetting kSocketCanInterface{"CANSetup", "SocketCanInterface", "can0"};
inline constexpr IntSetting kDataCycleTimeout{"Y63Protocol", "DataCycleTimeout", 500};
inline constexpr IntSetting kGraphChannel{"GraphSetup", "GraphChannel", 0};
inline constexpr IntSetting kGraphBufferSize{"GraphSetup", "GraphBufferSize", 2500};
inline constexpr IntSetting kAutoScaleY{"GraphSetup", "AutoScaleY", 1};
inline constexpr TextSetting kYMax{"GraphSetup", "YMax", "0.0"};
inline constexpr TextSetting kYMin{"GraphSetup", "YMin", "0.0"};
inline constexpr IntSetting kGraphBufferSizeVel{"GraphSetup", "GraphBufferSizeVel", 2500};
inline constexpr IntSetting kAutoScaleYVel{"GraphSetup", "AutoScaleYVel", 1};
inline constexpr TextSetting kYMaxVel{"GraphSetup", "YMaxVel", "0.0"};
inline constexpr TextSetting kYMinVel{"GraphSetup", "YMinVel", "0.0"};
inline constexpr TextSetting kLastFile{"Firmware", "LastFile", ""};
inline constexpr TextSetting kShellUtilityArgs{"Firmware", "ShellUtilityArgs",
                                               "%s -bff0000 -effffff -cfffbfe -x"};
inline constexpr TextSetting kShellUtilityArgs56F83xx{"Firmware", "ShellUtilityArgs56F83xx",
                                                      "%s -b0000 -e3fff -c3fff -x"};
inline constexpr TextSetting kShellUtilityExe{"Fimrware", "ShellUtilityEXE", "romtally"};
inline constexpr TextSetting kShellUtilityExe56F83xx{"Firmware", "ShellUtilityEXE56F83xx",
                                                     "romtally_56F83xx"};

inline constexpr IntSetting kAllInt[] = {
    kInterface,       kProtocol,        kBaudRate,       kNodeId,           kUpdateTimerPeriod,
    kBaudRateWaitTime, kFixedY64Address, kShowFactory,    kDataCycleTimeout, kGraphChannel,
    kGraphBufferSize, kAutoScaleY,      kGraphBufferSizeVel, kAutoScaleYVel,
};
inline constexpr TextSetting kAllText[] = {
    kUnlockCode, kSocketCanInterface, kYMax,     kYMin,
    kYMaxVel,    kYMinVel,            kLastFile, kShellUtilityArgs,
    kShellUtilityArgs56F83xx, kShellUtilityExe, kShellUtilityExe56F83xx,
};
}  // namespace setting

}  // namespace trelvin
