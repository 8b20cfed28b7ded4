#pragma once

// Helpers for tests of an adapter against its stand-in vendor library:
// a look into the loaded library, copies of library builds in scratch
// program folders, bus frames and waits for frames in flight.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "can/LibraryLoader.h"
#include "sim/vbus/VirtualBus.h"

namespace trelvin::test {

// Holds a stand-in library loaded for the length of a test, so that its
// inspection entry point can be called and its state outlives an adapter's
// Close. The library is the same loaded object the adapter uses when both
// open the same file.
class SimLibrary {
public:
    explicit SimLibrary(const std::string& path) : path_(path), handle_(::dlopen(path.c_str(), RTLD_NOW)) {
        if (!handle_) ADD_FAILURE() << "cannot load " << path << ": " << ::dlerror();
    }
    ~SimLibrary() {
        if (handle_) ::dlclose(handle_);
    }
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    // Calls the library's `void name(Counters*)` inspection entry point.
    template <typename Counters>
    Counters Inspect(const char* name) const {
        Counters counters{};
        using Fn = void (*)(Counters*);
        auto fn = handle_ ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
        if (fn)
            fn(&counters);
        else
            ADD_FAILURE() << name << " missing in " << path_;
        return counters;
    }

private:
    std::string path_;
    void* handle_;
};

// The folder of the test executable, where the built libraries are.
inline std::string BinFolder() { return ExecutableFolder(); }

// Copies `file` into `folder` under the name `as`.
inline void InstallAs(const std::string& file, const std::string& folder, const std::string& as) {
    std::filesystem::copy_file(file, folder + "/" + as, std::filesystem::copy_options::overwrite_existing);
}

inline vbus::WireFrame Wire(uint32_t canId, std::initializer_list<uint8_t> bytes) {
    vbus::WireFrame f;
    f.canId = canId;
    f.len = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

// Waits (up to two seconds) until `ready` holds; for frames that another
// thread moves into a library's queue.
template <typename Pred>
bool WaitUntil(Pred ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace trelvin::test
