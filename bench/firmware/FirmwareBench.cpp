// firmware_bench: a 60 KiB image flashed through the whole stack - the
// CANopen connection's worker, the Systec adapter, its stand-in library and
// the virtual bus - into the boot loader of a simulated sensor running in
// another process (trelvin-sim), at 1 Mbit/s.
//
// Prints, per run and as the median: wall time of the transfer, request-reply
// exchanges per second, and the processor time this process spent (user +
// system) with its share of the wall time. The sensor's own processor time
// is not counted: it stands for the hardware. The 8 s restart pause after
// the reset runs on a virtual clock and is not part of the figures.
//
//   firmware_bench [runs] [image bytes]      (defaults 5 and 61440)
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "can/LibraryLoader.h"
#include "can/SystecAdapter.h"
#include "common/Clock.h"
#include "sensor/CanOpenConnection.h"

extern char** environ;

namespace {

using namespace trelvin;

class ResultTarget final : public NotifyTarget {
public:
    void Post(uint32_t, uintptr_t wParam, intptr_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = static_cast<int>(wParam);
        done_ = true;
        cv_.notify_all();
    }
    int Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return done_; });
        done_ = false;
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    int result_ = 0;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

pid_t StartSimulator(const std::string& bus) {
    const std::string program = ExecutableFolder() + "/trelvin-sim";
    std::vector<std::string> args = {program, "--variant", "q51", "--bitrate", "1M"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("TRELVIN_VBUS", bus.c_str(), 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    for (int i = 0; i < 500; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(bus))
            if (entry.path().extension() == ".sock") return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t size = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 61440;

    char busTemplate[] = "/tmp/firmware-bench-XXXXXX";
    if (!mkdtemp(busTemplate)) return 1;
    const std::string bus = busTemplate;
    const std::string image = bus + "/image.bin";
    {
        std::ofstream out(image, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 193 + 17) & 0xFF));
    }

    const pid_t sim = StartSimulator(bus);
    if (sim < 0) {
        std::fprintf(stderr, "firmware_bench: trelvin-sim did not start\n");
        return 1;
    }

    SystecAdapter adapter(ExecutableFolder());
    int status = 1;
    if (adapter.Open() == 1 && adapter.SetBaudRate(1) == 1) {
        VirtualClock clock;
        CanOpenConnection connection(adapter, clock);
        auto target = std::make_shared<ResultTarget>();
        connection.SetNotifyTarget(target, kMsgConnectionResult);
        connection.StartWorker();

        const std::size_t exchanges = 1 + (size + 6) / 7;  // initiate and segments
        std::printf("firmware_bench: %zu-byte image, %zu exchanges per transfer, 1 Mbit/s\n", size,
                    exchanges);
        std::printf("%-5s %10s %14s %10s %8s\n", "run", "time (s)", "exchanges/s", "CPU (s)",
                    "CPU %");
        std::vector<double> times, cpus;
        bool allOk = true;
        for (int run = 1; run <= runs; ++run) {
            adapter.GetLog().Clear();
            const double cpu0 = CpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            connection.RequestFirmwareDownload(0, image);
            const int result = target->Wait();
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = CpuSeconds() - cpu0;
            allOk = allOk && result == 1 && connection.GetProgress() == size;
            times.push_back(wall);
            cpus.push_back(cpu);
            std::printf("%-5d %10.3f %14.0f %10.3f %7.0f%%%s\n", run, wall, exchanges / wall, cpu,
                        100.0 * cpu / wall, result == 1 ? "" : "  FAILED");
        }
        connection.StopWorker();
        std::sort(times.begin(), times.end());
        std::sort(cpus.begin(), cpus.end());
        const double medianTime = times[times.size() / 2];
        const double medianCpu = cpus[cpus.size() / 2];
        std::printf("%-5s %10.3f %14.0f %10.3f %7.0f%%\n", "med", medianTime,
                    exchanges / medianTime, medianCpu, 100.0 * medianCpu / medianTime);
        std::printf("goal: under 1 s for 60 KiB (the wire alone needs about 2.1 s for 64 KiB): %s\n",
                    medianTime * 61440.0 / static_cast<double>(size) < 1.0 ? "met" : "missed");
        status = allOk ? 0 : 1;
    } else {
        std::fprintf(stderr, "firmware_bench: the Systec adapter did not open\n");
    }
    adapter.Close();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    std::filesystem::remove_all(bus);
    return status;
}
