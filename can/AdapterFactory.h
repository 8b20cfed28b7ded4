#pragma once

#include <memory>
#include <string>

#include "can/CanAdapter.h"

namespace trelvin {

// Where the adapters find what they need.
struct AdapterOptions {
    // The folder searched first for a vendor library (and the Systec driver
    // copy); empty: the running program's folder.
    std::string libraryFolder;
    // The SocketCAN interface ("CANSetup" / "SocketCanInterface").
    std::string socketCanInterface = "can0";
};

// Creates the adapter of an adapter kind: 0 SystecAdapter, 1 PeakAdapter,
// 2 NiCanAdapter, 3 SocketCanAdapter. Any other kind gives nullptr. The
// adapter is not opened.
std::unique_ptr<CanAdapter> CreateAdapter(int kind, const AdapterOptions& options = {});

// The short name of a kind ("systec", "peak", "nican", "socketcan"), or
// nullptr.
const char* AdapterKindName(int kind);
// The kind of a short name (any letter case), or -1.
int AdapterKindFromName(const std::string& name);

}  // namespace trelvin
