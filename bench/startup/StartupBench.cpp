// Start-up benchmark: from the moment Trelvin's process is spawned to the
// main window's first paint, under a private Xvfb, with the PEAK stand-in
// on a private bus and a fresh settings profile each run.
//
//   startup_bench [runs] [layout arguments...]     (default 10 runs)
//
// Trelvin reports its first paint on standard output (TRELVIN_FIRST_PAINT)
// with the monotonic clock that this program reads before spawning it.
// Prints every run, the median and the best; goal: median under 150 ms.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/trelvin-drive/XWindowDriver.h"
#include "sim/trelvin-drive/XvfbServer.h"

extern char** environ;

namespace {

long long NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// One start: microseconds from spawn to first paint, or -1.
long long OneRun(const std::string& display, const std::vector<std::string>& extraArgs, int run) {
    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / ("trelvin-startup-" + std::to_string(getpid()) + "-" +
                                                          std::to_string(run));
    fs::create_directories(scratch / "bus");
    std::vector<std::string> env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "TRELVIN_FIRST_PAINT=1",
                                    "TRELVIN_VBUS=" + (scratch / "bus").string(),
                                    "TRELVIN_INI=" + (scratch / "Trelvin.ini").string()};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "QT_QPA_PLATFORM" && name != "TRELVIN_FIRST_PAINT" &&
            name != "TRELVIN_VBUS" && name != "TRELVIN_INI") {
            env.push_back(entry);
        }
    }
    std::vector<std::string> args = {std::string(TRELVIN_PROGRAM_FOLDER) + "/Trelvin"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const long long start = NowUs();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    long long painted = -1;
    const long long deadline = start + 30'000'000;
    while (painted < 0 && NowUs() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        const auto at = text.find("first-paint ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            painted = std::atoll(text.c_str() + at + 12);
        }
    }
    close(out[0]);
    // Close the window as an operator would, so the program ends normally.
    trelvin::drive::XWindowDriver driver(display);
    if (driver.WaitForWindow("Trelvin", pid, std::chrono::seconds(10))) {
        driver.RequestClose();
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) usleep(10000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return painted < 0 ? -1 : painted - start;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    std::vector<std::string> extra;
    for (int i = 1; i < argc; ++i) {
        if (i == 1 && std::atoi(argv[i]) > 0) {
            runs = std::atoi(argv[i]);
        } else {
            extra.push_back(argv[i]);
        }
    }
    if (!trelvin::drive::XvfbServer::Available()) {
        std::fprintf(stderr, "startup_bench: Xvfb is not installed\n");
        return 1;
    }
    trelvin::drive::XvfbServer x;
    if (!x.Running()) {
        std::fprintf(stderr, "startup_bench: %s\n", x.Error().c_str());
        return 1;
    }
    // One start first to warm the file cache (fonts, libraries); not counted.
    OneRun(x.Display(), extra, -1);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const long long us = OneRun(x.Display(), extra, run);
        if (us < 0) {
            std::fprintf(stderr, "startup_bench: run %d: no first paint\n", run + 1);
            return 1;
        }
        ms.push_back(static_cast<double>(us) / 1000.0);
        std::printf("run %2d: %7.1f ms\n", run + 1, ms.back());
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    std::printf("start to first paint: median %.1f ms, best %.1f ms, worst %.1f ms over %zu runs (goal: median < 150 ms)\n",
                median, sorted.front(), sorted.back(), n);
    return 0;
}
