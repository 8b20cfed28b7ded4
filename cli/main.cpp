// trelvin-cli: a scriptable front end to one sensor on the CAN bus.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "app/SettingsProfile.h"
#include "cli/CliSession.h"

namespace {

std::atomic<int> interrupts{0};

// The first Ctrl-C ends the run in order (a stream stops the sensor first);
// a second one ends the program at once.
void OnSignal(int) {
    if (interrupts.fetch_add(1) > 0) ::_exit(trelvin::cli::kExitInterrupted);
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    trelvin::SettingsProfile profile;
    return trelvin::cli::RunCli(args, profile, std::cout, std::cerr, interrupts);
}
