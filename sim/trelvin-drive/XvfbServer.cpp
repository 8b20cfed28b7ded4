/*
 * Starts a private Xvfb server as a child process and learns which display number it took. The
 * constructor gives Xvfb the write end of a pipe through -displayfd and reads the number back one
 * byte at a time until a newline, which yields ":N". The destructor terminates and reaps the
 * child. Available looks for an executable Xvfb on PATH so callers can skip when there is none.
 */
#include "sim/trelvin-drive/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

extern char** environ;

namespace trelvin::drive {

bool XvfbServer::Available() {
    const char* path = std::getenv("PATH");
    // When PATH is unset the search falls back to /usr/bin and /bin, and empty entries are skipped
    // below.
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/Xvfb").c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

XvfbServer::XvfbServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The write end stays open in Xvfb, which writes its display number
    // there once it accepts connections.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
                                     "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb's chatter (font path warnings) is of no interest.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed here. Then, if Xvfb exits without writing
    // a number, read sees end of file instead of blocking.
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        error_ = "cannot start Xvfb";
        return;
    }
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        // Polling in 100 ms slices keeps the 20 s limit checked even while Xvfb stays silent.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        if (read(fds[0], &c, 1) != 1) {
            break;  // Xvfb ended without a display
        }
        if (c == '\n') {
            display_ = ":" + number;
            break;
        }
        number += c;
    }
    close(fds[0]);
    // On this failure pid_ stays set, so the destructor still terminates the started Xvfb, and
    // Running() reports false because display_ is empty.
    if (display_.empty()) {
        error_ = "Xvfb did not start";
    }
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

}  // namespace trelvin::drive
