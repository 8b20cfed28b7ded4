/*
 * Works out which adapter, bus and sensor a command-line run talks to, and supplies the address
 * ranges and default node IDs the session checks against. ResolveRunTarget fills a RunTarget one
 * field at a time: a given option wins; otherwise the "CANSetup" profile value is read and
 * checked. A profile value that cannot be used comes back as error text. The range and default
 * helpers depend only on the protocol index.
 */
#include "cli/CliProfile.h"

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"
#include "sensor/CanOpenConnection.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/J1939Connection.h"
#include "sensor/J1939PgnConnection.h"

namespace trelvin::cli {

namespace {
constexpr const char* kSection = "CANSetup";
// A stored protocol equal to this is not a protocol itself, so both the protocol lookup and the
// node lookup below read it as index 0.
constexpr int kDetectProtocol = 5;  // the window's "run protocol detection" entry
}  // namespace

bool IsCanOpenProtocol(int protocol) { return protocol == kProtocolQ51 || protocol == kProtocolX51; }

void SensorAddressRange(int protocol, uint32_t& lowest, uint32_t& highest) {
    // Only the two CANopen indexes get 1-127. Every other index gets 0-253, including one outside
    // the known protocols.
    lowest = IsCanOpenProtocol(protocol) ? 1 : 0;
    highest = IsCanOpenProtocol(protocol) ? 127 : 253;
}

void BootLoaderNodeRange(uint32_t& lowest, uint32_t& highest) {
    lowest = 1;
    highest = 127;
}

uint32_t DefaultNode(int protocol) {
    switch (protocol) {
        case kProtocolQ51:
        case kProtocolX51: return CanOpenConnection::kDefaultNodeId;
        case kProtocolY63: return J1939Connection::kDefaultNodeId;
        // Every index that is not CANopen and not Y63 lands here, including one outside the known
        // protocols.
        default: return J1939PgnConnection::kDefaultNodeId;
    }
}

bool ResolveRunTarget(const CliOptions& options, const Settings& profile, RunTarget& out,
                      std::string& error) {
    RunTarget t;
    t.adapterKind = options.adapterKind ? *options.adapterKind : profile.ReadInt(kSection, "Interface", 1);
    t.interfaceName = options.interfaceName
                          ? *options.interfaceName
                          : profile.ReadString(kSection, "SocketCanInterface", "can0");

    const int storedProtocol = profile.ReadInt(kSection, "Protocol", 0);
    if (options.protocol) {
        t.protocol = *options.protocol;
    } else {
        // Example: a stored 5 becomes 0 and passes. A stored 7 fails the range check, and the
        // error quotes 7, the stored value.
        t.protocol = storedProtocol == kDetectProtocol ? 0 : storedProtocol;
        if (t.protocol < 0 || t.protocol >= kProtocolCount) {
            error = FormatText("the profile's \"CANSetup\" \"Protocol\" %d is no protocol (0-4); "
                               "give --protocol",
                               storedProtocol);
            return false;
        }
    }

    if (options.bitsPerSecond) {
        t.bitsPerSecond = *options.bitsPerSecond;
    } else {
        const int code = profile.ReadInt(kSection, "BaudRate", kBaud500k);
        // Codes of zero or below skip the lookup. A positive code that BaudCodeBitsPerSecond maps
        // to 0 ends in the same error.
        const uint32_t bps = code > 0 ? BaudCodeBitsPerSecond(static_cast<uint32_t>(code)) : 0;
        if (bps == 0) {
            error = FormatText("the profile's \"CANSetup\" \"BaudRate\" %d is no bit rate code; "
                               "give --bitrate",
                               code);
            return false;
        }
        t.bitsPerSecond = bps;
    }

    if (options.node) {
        t.node = *options.node;
        t.nodeGiven = true;
    } else {
        const int stored = profile.ReadInt(kSection, "NodeID", 0);
        const int profileProtocol = storedProtocol == kDetectProtocol ? 0 : storedProtocol;
        // A stored 0 counts as no stored node. Example: profile Protocol 0 with NodeID 10, run
        // with --protocol 3, ignores the 10 and takes DefaultNode(3).
        if (stored != 0 && profileProtocol == t.protocol) {
            t.node = static_cast<uint32_t>(stored);
            t.nodeGiven = true;
        }
    }
    // nodeGiven stays false only when the node comes from DefaultNode.
    if (!t.nodeGiven) t.node = DefaultNode(t.protocol);
    out = t;
    return true;
}

}  // namespace trelvin::cli
