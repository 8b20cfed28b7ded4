/*
 * Replaces the process with a fresh run of the running executable, and marks the new copy through
 * kRestartedEnvVar so that it does not restart again.
 */
#include "app/ProgramRestart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/SensorTestApp.h"

namespace trelvin {

int RestartProgram(const std::string& programName, const std::vector<std::string>& arguments) {
    if (::setenv(kRestartedEnvVar, "1", 1) != 0) return errno;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programName.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // Saved first, because unsetenv can change errno.
    const int error = errno;
    ::unsetenv(kRestartedEnvVar);
    return error;
}

}  // namespace trelvin
