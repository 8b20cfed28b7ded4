// trelvin-cli: a scriptable front end to one sensor on the CAN bus.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/SettingsProfile.h"
#include "cli/CliSession.h"

namespace {

std::atomic<int> interrupts{0};

// The first Ctrl-C (or SIGTERM, SIGHUP) ends the run in order: a stream
// stops the sensor first, an interrupted transfer says what state the sensor
// may be in. A second one ends the program at once.
void OnSignal(int) {
    if (interrupts.fetch_add(1) > 0) ::_exit(trelvin::cli::kExitInterrupted);
}

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Keeps a closed standard descriptor's number taken, so that no socket or
// file the program opens later lands there and receives its text.
void Occupy(int fd, int flags) {
    const int null = ::open("/dev/null", flags | O_CLOEXEC);
    if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool stdoutOpen = IsOpen(STDOUT_FILENO);
    if (!IsOpen(STDIN_FILENO)) Occupy(STDIN_FILENO, O_RDONLY);
    if (!stdoutOpen) Occupy(STDOUT_FILENO, O_WRONLY);
    if (!IsOpen(STDERR_FILENO)) Occupy(STDERR_FILENO, O_WRONLY);
    if (!stdoutOpen) {
        // Nothing the program says could reach anyone: do nothing to the sensor.
        std::cerr << "trelvin-cli: standard output is closed (" << std::strerror(EBADF) << ")"
                  << std::endl;
        return trelvin::cli::kExitFailed;
    }

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    trelvin::SettingsProfile profile;
    return trelvin::cli::RunCli(args, profile, std::cout, std::cerr, interrupts);
}
