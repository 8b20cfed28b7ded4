#pragma once

#include <string>
#include <vector>

namespace trelvin {

// Starts the running program again in place of this process, with the same
// arguments and kRestartedEnvVar (app/SensorTestApp.h) set in its
// environment, so that the new copy does not restart once more. Used after
// the Systec driver update, whose box promised the operator a restart.
//
// On success it does not return. On failure it answers the errno value and
// the caller exits with kExitStartupFailed. `arguments` are the program's
// arguments after its name; the program is the running executable
// (/proc/self/exe), whatever it was called by.
int RestartProgram(const std::string& programName, const std::vector<std::string>& arguments);

}  // namespace trelvin
