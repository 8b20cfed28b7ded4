#include "can/LibraryLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace trelvin {

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void* LoadLibraryByName(const std::string& name, int& error, std::string* loadedFrom) {
    return LoadLibraryFrom(ExecutableFolder(), name, error, loadedFrom);
}

void* LoadLibraryFrom(const std::string& firstFolder, const std::string& name, int& error,
                      std::string* loadedFrom) {
    error = 0;
    const std::string besideUs = firstFolder + "/" + name;
    struct stat st{};
    if (::stat(besideUs.c_str(), &st) == 0) {
        if (void* h = ::dlopen(besideUs.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (loadedFrom) *loadedFrom = besideUs;
            return h;
        }
        error = ENOEXEC;  // present but not loadable
        return nullptr;
    }
    if (void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (loadedFrom) *loadedFrom = name;
        return h;
    }
    error = kModuleNotFound;
    return nullptr;
}

std::string StandInBusError(void* library) {
    using Fn = const char* (*)();
    const auto fn = library ? reinterpret_cast<Fn>(::dlsym(library, "TrelvinSimBusError")) : nullptr;
    const char* text = fn ? fn() : nullptr;
    return text ? text : "";
}

void* ResolveEntryPoint(void* library, const char* name, int& error) {
    error = 0;
    void* p = library ? ::dlsym(library, name) : nullptr;
    if (!p) error = kProcNotFound;
    return p;
}

}  // namespace trelvin
