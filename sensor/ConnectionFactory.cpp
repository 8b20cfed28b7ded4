/*
 * Maps protocol indexes to connection objects and to short variant names. One name table serves
 * both directions, and its order must match ProtocolIndex because ProtocolShortName and
 * ProtocolIndexFromName treat array positions as indexes.
 */
#include "sensor/ConnectionFactory.h"

#include <strings.h>

#include "sensor/CanOpenConnection.h"
#include "sensor/J1939Connection.h"
#include "sensor/J1939PgnConnection.h"

namespace trelvin {

namespace {

constexpr const char* kShortNames[kProtocolCount] = {"Q51", "Y63", "Y64", "Y61", "X51"};

}  // namespace

std::unique_ptr<SensorConnection> CreateConnection(int protocolIndex, CanAdapter& adapter,
                                                   Clock& clock,
                                                   const ConnectionSettings& settings) {
    std::unique_ptr<SensorConnection> connection;
    switch (protocolIndex) {
        // Q51 and X51 share one class; only the safety flag set afterwards tells them apart for
        // GetProtocolName and StartStream.
        case kProtocolQ51:
        case kProtocolX51:
            connection = std::make_unique<CanOpenConnection>(adapter, clock, settings);
            if (protocolIndex == kProtocolX51) connection->SetSafetyVariant(1);
            break;
        case kProtocolY63:
            connection = std::make_unique<J1939Connection>(adapter, clock, settings);
            break;
        case kProtocolY64:
        case kProtocolY61:
            connection = std::make_unique<J1939PgnConnection>(adapter, clock, settings);
            if (protocolIndex == kProtocolY61) connection->SetAltVariant(1);
            break;
        // Any other index leaves connection empty, so the caller gets nullptr.
        default:
            break;
    }
    return connection;
}

const char* ProtocolShortName(int protocolIndex) {
    if (protocolIndex < 0 || protocolIndex >= kProtocolCount) return nullptr;
    return kShortNames[protocolIndex];
}

// Letter case is ignored, so "x51" gives 4; a name not in the table gives -1.
int ProtocolIndexFromName(const std::string& name) {
    for (int i = 0; i < kProtocolCount; ++i)
        if (::strcasecmp(name.c_str(), kShortNames[i]) == 0) return i;
    return -1;
}

}  // namespace trelvin
