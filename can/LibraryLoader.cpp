#include "can/LibraryLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace trelvin {

namespace {

std::string TakeLoaderError() {
    const char* text = ::dlerror();
    return text ? text : "unknown loader error";
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void* LoadLibraryByName(const std::string& name, LibraryLoadFailure& failure,
                        std::string* loadedFrom) {
    return LoadLibraryFrom(ExecutableFolder(), name, failure, loadedFrom);
}

void* LoadLibraryFrom(const std::string& firstFolder, const std::string& name,
                      LibraryLoadFailure& failure, std::string* loadedFrom) {
    failure = LibraryLoadFailure{};
    const std::string besideUs = firstFolder + "/" + name;
    struct stat st{};
    if (::stat(besideUs.c_str(), &st) == 0) {
        // Present beside the program: whatever goes wrong now, the file is
        // there, and the loader says why it cannot be used.
        if (void* h = ::dlopen(besideUs.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (loadedFrom) *loadedFrom = besideUs;
            return h;
        }
        failure.reason = TakeLoaderError();
        return nullptr;
    }
    if (void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (loadedFrom) *loadedFrom = name;
        return h;
    }
    failure.reason = TakeLoaderError();
    // The loader names the file it could not open: our library itself when
    // it is nowhere on the path ("libx.so: cannot open shared object file:
    // No such file or directory"); a library found on the path that fails,
    // or a missing library it needs, gives another text.
    failure.notFound = failure.reason.rfind(name + ":", 0) == 0 &&
                       EndsWith(failure.reason, std::strerror(ENOENT));
    return nullptr;
}

std::string StandInBusError(void* library) {
    using Fn = const char* (*)();
    const auto fn = library ? reinterpret_cast<Fn>(::dlsym(library, "TrelvinSimBusError")) : nullptr;
    const char* text = fn ? fn() : nullptr;
    return text ? text : "";
}

void* ResolveEntryPoint(void* library, const char* name, std::string& reason) {
    reason.clear();
    if (!library) {
        reason = "no library loaded";
        return nullptr;
    }
    ::dlerror();  // forget an older error
    void* p = ::dlsym(library, name);
    if (!p) reason = TakeLoaderError();
    return p;
}

}  // namespace trelvin
