#pragma once

#include <string>

namespace trelvin {

// Loads a shared library by file name the way the adapters look for their
// vendor library: first in the folder of the running executable, then along
// the normal loader path. Returns the dlopen handle or nullptr; `error` gets
// an errno-style number (126, "module not found", when no file was found).
void* LoadLibraryByName(const std::string& name, int& error, std::string* loadedFrom = nullptr);

// The same search with `firstFolder` in place of the executable's folder
// (an adapter told where the program lives, e.g. a test's scratch folder).
void* LoadLibraryFrom(const std::string& firstFolder, const std::string& name, int& error,
                      std::string* loadedFrom = nullptr);

// Resolves one entry point; nullptr when missing (`error` then 127).
void* ResolveEntryPoint(void* library, const char* name, int& error);

// Why a stand-in vendor library could not reach the virtual bus (a folder
// another user may use, a path too long, ...): the text of its optional
// entry point "TrelvinSimBusError". Empty for the vendors' own libraries and
// when the library has nothing to say.
std::string StandInBusError(void* library);

// The folder of the running executable, without a trailing slash.
std::string ExecutableFolder();

constexpr int kModuleNotFound = 126;
constexpr int kProcNotFound = 127;

}  // namespace trelvin
