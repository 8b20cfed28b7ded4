/*
 * Runs a program as a child process and collects what it did. The parent builds a null-terminated
 * argv, forks, and the child opens two files in a private TempDir, changes to cwd, puts the files
 * on standard output and standard error and calls execv, exiting with 127 if any step fails. The
 * parent waits, takes the exit code only for a normal exit and reads both files back.
 */
#include "tests/romtally/RunTool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace trelvin::test {

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    TempDir streams;
    const std::string outPath = streams.File("out"), errPath = streams.File("err");
    std::vector<char*> argv;
    // execv wants char pointers; the strings are only read and outlive the exec.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ToolRun run;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    int status = 0;
    // Repeats the wait until waitpid reports the child, so an interrupted wait does not lose the
    // status.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// ROMTALLY_PATH is defined when the tests are built.
std::string RomtallyPath() { return ROMTALLY_PATH; }

}  // namespace trelvin::test
