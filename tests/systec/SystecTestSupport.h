#pragma once

// Helpers of the Systec adapter tests: environment faults, program folders
// that hold a chosen build of libusbcan32.so, and a look into the library.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "can/LibraryLoader.h"
#include "can/SystecAdapter.h"
#include "sim/usbcan32/UsbCan32Api.h"
#include "sim/vbus/BusPort.h"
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

// Where the test executable and the built libraries are.
inline std::string BinFolder() { return ExecutableFolder(); }
inline std::string InstalledLibrary() { return BinFolder() + "/" + SystecAdapter::kLibraryName; }
inline std::string DeliveredCopy() { return BinFolder() + "/" + SystecAdapter::kDriverCopyName; }

inline void CopyInto(const std::string& file, const std::string& folder, const std::string& as) {
    std::filesystem::copy_file(file, folder + "/" + as,
                               std::filesystem::copy_options::overwrite_existing);
}

// What the loaded library reports about itself; `libraryPath` must be
// loaded already (by an adapter).
inline UcanSimCounters Inspect(const std::string& libraryPath) {
    UcanSimCounters counters{};
    void* h = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) {
        ADD_FAILURE() << libraryPath << " is not loaded";
        return counters;
    }
    auto inspect = reinterpret_cast<UcanSimInspectFn>(::dlsym(h, "UcanSimInspect"));
    if (inspect)
        inspect(&counters);
    else
        ADD_FAILURE() << "UcanSimInspect missing";
    ::dlclose(h);
    return counters;
}

inline bool IsLoaded(const std::string& libraryPath) {
    void* h = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

// Waits (up to two seconds) until `ready` holds; for frames that another
// thread moves into the library's queue.
template <typename Pred>
bool WaitUntil(Pred ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline vbus::WireFrame Wire(uint32_t canId, std::initializer_list<uint8_t> bytes) {
    vbus::WireFrame f;
    f.canId = canId;
    f.len = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

// An adapter on a private bus, opened from the build folder, with its
// message boxes recorded.
class SystecFixture : public ::testing::Test {
protected:
    void SetUp() override { adapter.SetMessageService(&boxes); }
    void TearDown() override { adapter.Close(); }

    std::vector<std::string> Log() const { return adapter.GetLog().Snapshot(); }
    UcanSimCounters Counters() const { return Inspect(adapter.ProgramFolder() + "/" + SystecAdapter::kLibraryName); }

    ScopedBus bus;
    RecordingMessageService boxes;
    SystecAdapter adapter{BinFolder()};
};

}  // namespace trelvin::test
