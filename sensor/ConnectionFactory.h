#pragma once

#include <memory>
#include <string>

#include "common/Clock.h"
#include "sensor/ConnectionSettings.h"
#include "sensor/SensorConnection.h"

namespace trelvin {

// Protocol indexes: the positions in the main window's protocol list.
enum ProtocolIndex : int {
    kProtocolQ51 = 0,
    kProtocolY63 = 1,
    kProtocolY64 = 2,
    kProtocolY61 = 3,
    kProtocolX51 = 4,
    kProtocolCount = 5,
};

// Builds the connection of a protocol index, set up as the variant needs:
// 0 CanOpenConnection, 1 J1939Connection, 2 J1939PgnConnection, 3 the same
// with the alternate-variant flag, 4 CanOpenConnection with the safety flag.
// Any other index gives nullptr. The worker is not started.
std::unique_ptr<SensorConnection> CreateConnection(int protocolIndex, CanAdapter& adapter,
                                                   Clock& clock = SystemClock(),
                                                   const ConnectionSettings& settings = {});

// The short variant name of an index ("Q51", "Y63", ...), or nullptr.
const char* ProtocolShortName(int protocolIndex);
// The index of a short variant name (any letter case), or -1.
int ProtocolIndexFromName(const std::string& name);

}  // namespace trelvin
