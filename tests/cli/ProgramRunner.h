#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace trelvin::test {

// The folder of the built programs (trelvin-cli, trelvin-sim).
std::string ProgramFolder();

struct ProgramResult {
    int exitCode = -1;  // 128 + signal when ended by a signal
    std::string out, err;
};

// Runs a program of the build folder with `args` and these variables added
// to the environment; waits up to `timeout` (then kills it).
ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         std::chrono::seconds timeout = std::chrono::seconds(60));

// The same with standard output going to the file `stdoutPath` (for
// example /dev/full), or closed when it is empty; `out` stays empty.
ProgramResult RunProgramWithStdout(const std::string& name, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env,
                                   const std::string& stdoutPath,
                                   std::chrono::seconds timeout = std::chrono::seconds(60));

// A program running in the background, its output collected into files.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& name, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& scratch);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // Sends `signal` and waits for the end; the exit code (128 + signal when
    // the signal ended it).
    int Stop(int signal);
    std::string Out() const;
    std::string Err() const;

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::string outPath_, errPath_;
};

// Waits until the bus folder holds at least `sockets` node sockets.
bool WaitForSockets(const std::string& busFolder, std::size_t sockets,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

std::vector<std::string> Lines(const std::string& text);

}  // namespace trelvin::test
