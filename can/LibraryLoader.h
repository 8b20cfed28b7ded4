#pragma once

#include <string>

namespace trelvin {

// Why a vendor library could not be loaded.
struct LibraryLoadFailure {
    // No file of that name beside the program nor along the loader path:
    // the driver is not installed ("module not found", number 126 of the
    // loading message). A file that exists but will not load is not this.
    bool notFound = false;
    // The loader's own explanation (dlerror), e.g.
    // "/opt/trelvin/libpcan_usb.so: invalid ELF header".
    std::string reason;
};

// Loads a shared library by file name the way the adapters look for their
// vendor library: first in the folder of the running executable, then along
// the normal loader path. Returns the dlopen handle, or nullptr with
// `failure` filled in.
void* LoadLibraryByName(const std::string& name, LibraryLoadFailure& failure,
                        std::string* loadedFrom = nullptr);

// The same search with `firstFolder` in place of the executable's folder
// (an adapter told where the program lives, e.g. a test's scratch folder).
void* LoadLibraryFrom(const std::string& firstFolder, const std::string& name,
                      LibraryLoadFailure& failure, std::string* loadedFrom = nullptr);

// Resolves one entry point; nullptr when missing, with the loader's
// explanation in `reason` ("...: undefined symbol: CAN_Init").
void* ResolveEntryPoint(void* library, const char* name, std::string& reason);

// Why a stand-in vendor library could not reach the virtual bus (a folder
// another user may use, a path too long, ...): the text of its optional
// entry point "TrelvinSimBusError". Empty for the vendors' own libraries and
// when the library has nothing to say.
std::string StandInBusError(void* library);

// The folder of the running executable, without a trailing slash.
std::string ExecutableFolder();

// The number the library-loading message shows for a library that is not
// installed.
constexpr int kModuleNotFound = 126;

}  // namespace trelvin
