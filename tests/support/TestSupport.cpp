/*
 * Provides scratch folders and environment overrides that undo themselves on destruction, plus
 * helpers that read, write and list whole files. ScopedBus owns a TempDir and points TRELVIN_VBUS
 * at it. Its destructor body restores the variable before the member folder is destroyed and
 * removed.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trelvin::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp rewrites the XXXXXX in place, so path_ takes the
    // created folder's name. A failure only marks the test failed, and construction goes on.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvin-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

ScopedBus::ScopedBus() {
    // The old value is copied now, because the string that getenv points at may change once setenv
    // runs.
    if (const char* old = std::getenv("TRELVIN_VBUS")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("TRELVIN_VBUS", dir_.Path().c_str(), 1);
}

ScopedBus::~ScopedBus() {
    if (hadPrevious_)
        ::setenv("TRELVIN_VBUS", previous_.c_str(), 1);
    else
        ::unsetenv("TRELVIN_VBUS");
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) {
        previous_ = old;
        hadPrevious_ = true;
    }
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (hadPrevious_)
        ::setenv(name_.c_str(), previous_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::set<std::string> FileNames(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace trelvin::test
