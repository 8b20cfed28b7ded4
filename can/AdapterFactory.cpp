/*
 * Maps adapter kinds to driver objects and to short names; kNames is indexed by the kind number,
 * so the name lookups and the kind values share one order.
 */
#include "can/AdapterFactory.h"

#include <strings.h>

#include "can/NiCanAdapter.h"
#include "can/PeakAdapter.h"
#include "can/SocketCanAdapter.h"
#include "can/SystecAdapter.h"
#include "can/LibraryLoader.h"

namespace trelvin {

namespace {

// Each index equals its AdapterKind value, so reordering the names would change both lookups.
constexpr const char* kNames[] = {"systec", "peak", "nican", "socketcan"};

}  // namespace

std::unique_ptr<CanAdapter> CreateAdapter(int kind, const AdapterOptions& options) {
    switch (kind) {
        case kAdapterSystec:
            // Only this driver gets the executable's folder filled in here when no folder is set;
            // the others receive the option as it stands.
            return std::make_unique<SystecAdapter>(
                options.libraryFolder.empty() ? ExecutableFolder() : options.libraryFolder);
        case kAdapterPeak:
            return std::make_unique<PeakAdapter>(options.libraryFolder);
        case kAdapterNiCan:
            return std::make_unique<NiCanAdapter>(options.libraryFolder);
        case kAdapterSocketCan:
            return std::make_unique<SocketCanAdapter>(options.socketCanInterface);
        default:
            return nullptr;
    }
}

const char* AdapterKindName(int kind) {
    // Kinds such as -1 or 4 fall outside the table and give nullptr.
    if (kind < 0 || kind >= static_cast<int>(std::size(kNames))) return nullptr;
    return kNames[kind];
}

int AdapterKindFromName(const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
        if (::strcasecmp(name.c_str(), kNames[i]) == 0) return i;
    return -1;
}

}  // namespace trelvin
