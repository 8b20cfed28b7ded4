/*
 * Launches the built test programs as child processes through posix_spawn and collects their exit
 * codes and output. RunProgram reads stdout and stderr through two pipes polled until both reach
 * end of file, while RunProgramWithStdout sends stdout to a file (or closes it) and reads only
 * stderr. BackgroundProgram writes both streams into files under a scratch folder and is reaped by
 * Stop or its destructor. Every path that starts a child ends with waitpid, and ExitCode turns the
 * wait status into one number.
 */
#include "tests/cli/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/TestSupport.h"

// The parent's own environment, which Environment copies into every child.
extern char** environ;

namespace trelvin::test {

namespace {

// Keeps each parent entry whose name is not overridden by `extra`, then appends `extra`; e.g.
// parent PATH=/bin, HOME=/h with extra {HOME:/t} gives PATH=/bin, HOME=/t. An entry without '='
// has eq == npos, so the whole entry counts as its name.
std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (extra.count(entry.substr(0, eq))) continue;
        env.push_back(entry);
    }
    for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
    return env;
}

// The pointers point into `strings`, so they stay valid only while that vector lives unchanged;
// the trailing nullptr ends the list as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// A normal exit gives its code, a signal gives 128 + its number (SIGKILL 9 gives 137), and any
// other status gives -1.
int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

pid_t Spawn(const std::string& name, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, int outFd, int errFd) {
    // argv[0] is the full path, and posix_spawn (not posix_spawnp) runs it without a PATH search.
    std::vector<std::string> argv = {ProgramFolder() + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = Environment(env);
    auto argp = Pointers(argv);
    auto envp = Pointers(envStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative outFd closes the child's stdout instead of letting it inherit the parent's.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // Stdin comes from /dev/null, so the child never waits for terminal input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno; any failure is reported as pid
    // -1.
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

std::string ProgramFolder() { return TRELVIN_PROGRAM_FOLDER; }

ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         std::chrono::seconds timeout) {
    ProgramResult result;
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps these pipe ends out of the child except for the dup2 copies; on failure the
    // result keeps exitCode -1 and empty output.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return result;
    // The parent must drop its write ends right after spawning; otherwise the reads would never
    // see end of file.
    const pid_t pid = Spawn(name, args, env, outPipe[1], errPipe[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts the streams still open; the loop ends only when both have reached end of file.
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // At the deadline the child is killed once, and the pipes are then drained with 1 s poll
        // timeouts until they close.
        if (left.count() <= 0 && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        // A poll error ends the loop, and the read ends still open are closed below.
        if (::poll(fds, 2, killed ? 1000 : static_cast<int>(left.count())) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is included so a closed pipe is read, returns 0 and is marked closed; a read
            // error closes it the same way.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = ExitCode(status);
    return result;
}

ProgramResult RunProgramWithStdout(const std::string& name, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env,
                                   const std::string& stdoutPath, std::chrono::seconds timeout) {
    ProgramResult result;
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return result;
    // The file is opened without O_CREAT, so it must already exist; an empty path gives -1, which
    // closes the child's stdout.
    const int outFd =
        stdoutPath.empty() ? -1 : ::open(stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
    const pid_t pid = Spawn(name, args, env, outFd, errPipe[1]);
    if (outFd >= 0) ::close(outFd);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(errPipe[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fd = {errPipe[0], POLLIN, 0};
    // Unlike RunProgram, a timeout kills the child and stops reading at once; a read of 0 or an
    // error also ends the loop.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&fd, 1, static_cast<int>(left.count())) < 0) break;
        char buf[4096];
        const ssize_t n = ::read(errPipe[0], buf, sizeof buf);
        if (n <= 0) break;
        result.err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = ExitCode(status);
    return result;
}

BackgroundProgram::BackgroundProgram(const std::string& name, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const std::string& scratch) {
    // The counter gives each program in this process its own stem, e.g. scratch/trelvin-sim-1,
    // then scratch/trelvin-sim-2.
    static int counter = 0;
    const std::string stem = scratch + "/" + name + "-" + std::to_string(++counter);
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    const int outFd = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The child keeps its own copies of both descriptors; Out and Err read the files later.
    pid_ = Spawn(name, args, env, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
}

BackgroundProgram::~BackgroundProgram() {
    // Kills only a child that was started and not yet reaped by Stop.
    if (pid_ > 0 && exitCode_ < 0) Stop(SIGKILL);
}

int BackgroundProgram::Stop(int signal) {
    // A child that never started gives -1, and a reaped one gives the cached code, so a second
    // Stop neither signals nor waits again.
    if (pid_ <= 0) return -1;
    if (exitCode_ >= 0) return exitCode_;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exitCode_ = ExitCode(status);
    return exitCode_;
}

// Reads whatever the file holds now, so it works while the program is still running.
std::string BackgroundProgram::Out() const { return ReadFile(outPath_); }
std::string BackgroundProgram::Err() const { return ReadFile(errPath_); }

bool WaitForSockets(const std::string& busFolder, std::size_t sockets,
                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t n = 0;
        std::error_code ec;
        // The error_code overload makes a missing folder count as zero sockets instead of
        // throwing.
        for (const auto& entry : std::filesystem::directory_iterator(busFolder, ec))
            n += entry.path().extension() == ".sock";
        // The count is checked before the deadline, so a condition already met returns true even
        // with a zero timeout; the folder is rechecked every 10 ms.
        if (n >= sockets) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace trelvin::test
