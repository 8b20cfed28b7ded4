#pragma once

#include <string>
#include <vector>

namespace trelvin::test {

// What one run of a program left behind.
struct ToolRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int exitCode = -1;  // -1 when it did not exit normally
};

// Runs program with args in the folder cwd, capturing both output streams.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Path of the romtally executable under test.
std::string RomtallyPath();

}  // namespace trelvin::test
