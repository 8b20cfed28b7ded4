#pragma once

// Helpers of the Systec adapter tests: environment faults, the built
// libraries and a look into the loaded one.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "can/SystecAdapter.h"
#include "sim/usbcan32/UsbCan32Sim.h"
#include "sim/vbus/BusPort.h"
#include "tests/support/SimLibrary.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {

// Several environment variables for one test, restored afterwards.
class EnvFaults {
public:
    EnvFaults() = default;
    EnvFaults(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (auto& [name, value] : vars) Set(name, value);
    }
    void Set(const char* name, const char* value) { vars_.emplace_back(name, value); }

private:
    std::list<ScopedEnv> vars_;
};

inline std::string InstalledLibrary() { return BinFolder() + "/" + SystecAdapter::kLibraryName; }
inline std::string DeliveredCopy() { return BinFolder() + "/" + SystecAdapter::kDriverCopyName; }

// What the library reports about itself; `libraryPath` is the file an
// adapter has loaded.
inline UcanSimCounters Inspect(const std::string& libraryPath) {
    return SimLibrary(libraryPath).Inspect<UcanSimCounters>("UcanSimInspect");
}

// Whether the library is loaded in this process (without loading it).
inline bool IsLoaded(const std::string& libraryPath) {
    void* h = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

}  // namespace trelvin::test
