// adapter_bench [--round-trips N] [--filter TEXT]
//
// For the plain virtual bus and for every registered adapter: N round trips
// (write one frame, read its echo from trelvin-echo in another process) with
// median, 99th percentile and worst time, then one 1,000 ms ReadFrame on the
// silent bus with the processor time the waiting thread used. Goals: median
// round trip below 150 us; the waiting thread below 5% of one core.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/adapters/AdapterBench.h"
#include "can/BaudRate.h"
#include "can/LibraryLoader.h"
#include "sim/vbus/BusPort.h"

extern char** environ;

namespace trelvin::bench {

// A function-local static is built on first use, so registrations running from other files' static
// initializers can append here before main, whatever order those files are initialized in.
std::vector<AdapterBenchCase>& AdapterBenchCases() {
    static std::vector<AdapterBenchCase> cases;
    return cases;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBitRate = 500000;
constexpr uint32_t kRequestId = 0x321;
// The first 200 round trips are run but not timed; any of them that fails still counts as lost.
constexpr int kWarmUp = 200;

// trelvin-echo on the bus, for as long as the object lives.
class EchoPeer {
public:
    // Spawns trelvin-echo with its stdout on a pipe and reads one byte at a time, waiting up to 5
    // s for each, until a newline arrives. If pipe2 or the spawn fails, pid_ stays -1, nothing is
    // read and Ready() is false.
    explicit EchoPeer(const std::string& bus) {
        int out[2];
        // Both pipe ends are close-on-exec, so the child keeps only the copy duplicated onto its
        // stdout.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string program = ExecutableFolder() + "/trelvin-echo";
        const std::string rate = std::to_string(kBitRate);
        const char* argv[] = {program.c_str(), "--rate", rate.c_str(), "--bus", bus.c_str(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // Wait for its "ready" line.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 5000) == 1 &&
               ::read(out[0], &c, 1) == 1)
            line += c;
        ::close(out[0]);
        // rfind from position 0 is a prefix test: the line must begin with "ready ".
        ready_ = line.rfind("ready ", 0) == 0;
    }
    // The echo process is stopped and reaped only when the spawn succeeded.
    ~EchoPeer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

struct Row {
    std::string name;
    std::vector<double> us;  // round trips
    int lost = 0;
    // -1 marks a wait that was never measured, as when the adapter could not be opened.
    double waitWallMs = -1, waitCpuMs = -1;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // The index is p times the count, truncated and clamped to the last element. With 5000
    // samples, 0.5 gives index 2500 and 0.99 gives 4950; with one sample both give 0.
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

double ThreadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs `roundTrip` (true when the echo came back) N times after a warm-up.
void Measure(Row& row, int n, const std::function<bool(uint32_t)>& roundTrip) {
    // The loop counter doubles as the sequence number written into the frame, so each echo can be
    // matched to its own request.
    for (int i = 0; i < kWarmUp + n; ++i) {
        const auto t0 = Clock::now();
        const bool ok = roundTrip(static_cast<uint32_t>(i));
        const auto t1 = Clock::now();
        if (!ok) {
            ++row.lost;
        } else if (i >= kWarmUp) {
            row.us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
}

// Thread CPU time over wall time gives the share of one core the waiting thread used.
void MeasureWait(Row& row, const std::function<void()>& wait) {
    const double cpu0 = ThreadCpuMs();
    const auto t0 = Clock::now();
    wait();
    row.waitWallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    row.waitCpuMs = ThreadCpuMs() - cpu0;
}

// The same round trip straight through a BusPort, with no adapter in between, as the floor the
// adapter rows are compared against.
Row BusBaseline(const std::string& bus, int n) {
    Row row{"virtual bus alone (BusPort)", {}, 0, -1, -1};
    vbus::BusPort port(kBitRate, bus);
    Measure(row, n, [&](uint32_t seq) {
        vbus::WireFrame f;
        f.canId = kRequestId;
        f.len = 8;
        std::memcpy(f.data, &seq, sizeof seq);
        if (port.Send(f) != 1) return false;
        vbus::BusPort::Received rx;
        // Echoes carrying another sequence number, such as late replies to earlier trips, are
        // skipped. A WaitPop that returns false ends the trip as lost.
        while (port.WaitPop(rx, 1000))
            if (std::memcmp(rx.frame.data, &seq, sizeof seq) == 0) return true;
        return false;
    });
    // No request is sent after the trips, so this wait runs on the silent bus.
    MeasureWait(row, [&] {
        vbus::BusPort::Received rx;
        port.WaitPop(rx, 1000);
    });
    return row;
}

Row AdapterRow(const AdapterBenchCase& c, int n) {
    Row row{c.name, {}, 0, -1, -1};
    std::unique_ptr<CanAdapter> adapter = c.make();
    // A row that fails here keeps no samples and a wait of -1, so Print shows zeros for it.
    if (!adapter->Open() || !adapter->SetBaudRate(kBaud500k)) {
        std::fprintf(stderr, "%s: could not open at 500 kbit/s\n", c.name.c_str());
        adapter->Close();
        return row;
    }
    Measure(row, n, [&](uint32_t seq) {
        CanFrame request;
        request.identifier = kRequestId;
        request.length = 8;
        std::memcpy(request.data, &seq, sizeof seq);
        if (!adapter->WriteFrame(request, 1)) return false;
        CanFrame reply;
        while (adapter->ReadFrame(reply, 1000, 1))
            if (reply.identifier == kRequestId && std::memcmp(reply.data, &seq, sizeof seq) == 0) return true;
        return false;
    });
    // Called before the silent-bus wait so that wait starts from an empty receive side.
    adapter->ResetReceive();
    MeasureWait(row, [&] {
        CanFrame reply;
        adapter->ReadFrame(reply, 1000, 1);
    });
    adapter->Close();
    return row;
}

void Print(const Row& r) {
    const double median = Percentile(r.us, 0.5), p99 = Percentile(r.us, 0.99);
    const double worst = r.us.empty() ? 0 : *std::max_element(r.us.begin(), r.us.end());
    // For example, 12 ms of CPU over a 1000 ms wait gives 1.2%.
    const double load = r.waitWallMs > 0 ? 100.0 * r.waitCpuMs / r.waitWallMs : 0;
    // '!' marks a median of 150 us or more, or a load of 5% or more.
    std::printf("| %-30s | %6zu | %4d | %8.1f | %8.1f | %8.1f | %8.1f | %7.2f | %5.2f%% %s|\n", r.name.c_str(),
                r.us.size(), r.lost, median, p99, worst, r.waitWallMs, r.waitCpuMs, load,
                (median < 150 && load < 5) ? "  " : "! ");
}

}  // namespace
}  // namespace trelvin::bench

int main(int argc, char** argv) {
    using namespace trelvin::bench;
    int n = 5000;
    std::string filter;
    // Options are read in pairs; unknown flags and a final flag without a value are ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        // A value atoi cannot read gives 0, which is raised to 1.
        if (std::strcmp(argv[i], "--round-trips") == 0) n = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--filter") == 0) filter = argv[i + 1];
    }
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp rewrites the XXXXXX in place, which is why the string's own writable buffer is
    // passed.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvin-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("TRELVIN_VBUS", dir.c_str(), 1);
    int status = 0;
    {
        EchoPeer echo(dir);
        if (!echo.Ready()) {
            std::fprintf(stderr, "trelvin-echo did not start\n");
            status = 1;
        } else {
            std::printf("%d round trips at 500 kbit/s to trelvin-echo (another process); then one "
                        "1000 ms read on the silent bus\n\n",
                        n);
            std::printf("| %-30s | %6s | %4s | %8s | %8s | %8s | %8s | %7s | %6s  |\n", "path", "trips",
                        "lost", "median", "p99", "worst", "wait", "cpu", "load");
            std::printf("| %-30s | %6s | %4s | %8s | %8s | %8s | %8s | %7s | %6s  |\n", "", "", "", "us", "us",
                        "us", "ms", "ms", "core");
            Print(BusBaseline(dir, n));
            for (const AdapterBenchCase& c : AdapterBenchCases())
                if (filter.empty() || c.name.find(filter) != std::string::npos) Print(AdapterRow(c, n));
            std::printf("\ngoals: median round trip < 150 us, waiting thread < 5%% of one core "
                        "('!' marks a row that misses one)\n");
        }
    }
    // The error_code overload keeps a failed removal from throwing at exit.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
