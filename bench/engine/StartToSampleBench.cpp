// Start to the first displayed sample, for a Q51 and a Y64 sensor simulated
// by trelvin-sim in another process, reached through the Systec and the
// PEAK stand-in libraries: the window logic and the test engine run on this thread with a
// small event loop of their own (results posted by the connection's worker,
// timer ticks), as the program's UI thread runs them.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "can/AdapterFactory.h"
#include "common/MessageService.h"
#include "sensor/NotifyTarget.h"
#include "tests/cli/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/TestSequence.h"

namespace trelvin {
namespace {

using Clock = std::chrono::steady_clock;

// The UI thread's loop: posted results and timer ticks, in arrival order.
class Loop final : public NotifyTarget, public ui::TimerService, public ui::UiWait {
public:
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            posted_.push_back({message, wParam, lParam});
        }
        wake_.notify_one();
    }
    void StartTimer(int id, int periodMs) override {
        timers_[id] = {std::chrono::milliseconds(periodMs), Clock::now() + std::chrono::milliseconds(periodMs)};
    }
    void StopTimer(int id) override { timers_.erase(id); }
    // A fixed wait on the UI thread: results arriving meanwhile wait too.
    void WaitMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    uint32_t TickMs() override {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }

    // Delivers events to `window` until `done` holds or `limit` has passed.
    template <typename Done>
    bool Run(ui::MainTestWindow& window, Done done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return false;
            std::deque<Posted> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                auto next = end;
                for (const auto& [id, t] : timers_) next = std::min(next, t.due);
                wake_.wait_until(lock, next, [this] { return !posted_.empty(); });
                batch.swap(posted_);
            }
            for (const Posted& p : batch) window.OnMessage(p.message, p.wParam, p.lParam);
            const auto now = Clock::now();
            std::vector<int> due;
            for (auto& [id, t] : timers_)
                if (t.due <= now) due.push_back(id);
            for (int id : due) {
                auto it = timers_.find(id);
                if (it == timers_.end()) continue;
                it->second.due = now + it->second.period;
                window.OnTimer(id);
            }
        }
        return true;
    }

private:
    struct Posted {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point due;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Posted> posted_;
    std::map<int, Timer> timers_;
};

// Notes when the position display first shows a sample.
class WatchedView final : public test::FakeWindowView {
public:
    void SetText(int id, const std::string& text) override {
        // Start empties the display; a sample of the simulated travel
        // (10 to 260 mm) is never 0.
        if (id == ui::ctl::kPositionDisplay && !text.empty() && text != "0.000" && !shown) {
            shown = true;
            at = Clock::now();
        }
        FakeWindowView::SetText(id, text);
    }
    bool shown = false;
    Clock::time_point at;
};

struct Variant {
    const char* name;
    const char* sim;
    int protocol;
    int baudCode;
    const char* bitrate;
    const char* fixedWaits;
};

// One run: a fresh simulator, window and adapter; Start; the first sample.
// Answers the milliseconds, or a negative value with the reason printed.
double RunOnce(const Variant& v, int adapterKind) {
    test::TempDir scratch;
    const std::string bus = scratch.File("bus");
    std::filesystem::create_directories(bus);
    ::setenv("TRELVIN_VBUS", bus.c_str(), 1);
    test::BackgroundProgram sim("trelvin-sim", {"--variant", v.sim, "--bitrate", v.bitrate}, {{"TRELVIN_VBUS", bus}},
                                scratch.Path());
    if (!test::WaitForSockets(bus, 1)) {
        std::fprintf(stderr, "trelvin-sim did not start: %s\n", sim.Err().c_str());
        return -1;
    }
    AdapterOptions options;
    options.libraryFolder = TRELVIN_LIBRARY_FOLDER;
    std::unique_ptr<CanAdapter> adapter = CreateAdapter(adapterKind, options);
    if (!adapter || adapter->Open() != 1) {
        std::fprintf(stderr, "the %s stand-in did not open\n", AdapterKindName(adapterKind));
        return -1;
    }

    auto loop = std::make_shared<Loop>();
    WatchedView view;
    test::FakeWaitCursor cursor;
    test::FakeFileDialogs files;
    test::FakeShell shell;
    StderrMessageService messages;
    test::MemorySettings settings;
    settings.Set("CANSetup", "Protocol", std::to_string(v.protocol));
    settings.Set("CANSetup", "BaudRate", std::to_string(v.baudCode));
    test::FakeGraph graph;
    ui::UiServices services{*loop, *loop, cursor, files, shell, messages, settings};
    double ms = -1;
    {
        ui::MainTestWindow window(view, services, graph, adapter.get(), ui::kMainLayoutStandard);
        window.SetNotifyTarget(loop);
        window.Open();
        ui::TestSequence::Attach(window);
        // Let the window settle (start-up timer) before Start.
        loop->Run(window, [] { return false; }, std::chrono::milliseconds(300));
        const auto start = Clock::now();
        window.OnCommand(ui::ctl::kStart);
        const bool shown = loop->Run(window, [&] { return view.shown; }, std::chrono::seconds(10));
        if (shown) {
            ms = std::chrono::duration<double, std::milli>(view.at - start).count();
        } else {
            const auto& lines = window.GetMessageStore();
            std::fprintf(stderr, "%s: no sample shown; last line: %s\n", v.name,
                         lines.empty() ? "(none)" : lines.back().c_str());
        }
        window.OnCommand(ui::ctl::kStop);
        loop->Run(window, [&] { return !window.GetMessageStore().empty() &&
                                       window.GetMessageStore().back() == "Sensor data stream ended"; },
                  std::chrono::seconds(3));
    }
    adapter->Close();
    sim.Stop(SIGTERM);
    return ms;
}

}  // namespace
}  // namespace trelvin

int main(int argc, char** argv) {
    using namespace trelvin;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Variant variants[] = {
        {"Q51", "q51", 0, 8, "500k",
         "stop stream 500 ms (NMT pre-operational pause), serial-number pause 100 ms (UI thread), "
         "start stream 50 ms, first timer-1 tick up to 100 ms"},
        {"Y64", "y64", 2, 16, "250k",
         "serial-number pause 100 ms (UI thread), first timer-1 tick up to 100 ms, data cycle 50 ms"},
    };
    std::printf("Start to the first displayed sample (%d runs each)\n", runs);
    for (const Variant& v : variants) {
        for (int kind : {kAdapterSystec, kAdapterPeak}) {
            std::vector<double> times;
            for (int i = 0; i < runs; ++i) {
                const double ms = RunOnce(v, kind);
                if (ms >= 0) times.push_back(ms);
            }
            if (times.empty()) {
                std::printf("%s via %s: no run showed a sample\n", v.name, AdapterKindName(kind));
                continue;
            }
            std::sort(times.begin(), times.end());
            std::printf("%s via %s: median %.1f ms, min %.1f ms, max %.1f ms (%zu of %d runs)\n", v.name,
                        AdapterKindName(kind), times[times.size() / 2], times.front(), times.back(), times.size(),
                        runs);
        }
        std::printf("  %s fixed waits: %s\n", v.name, v.fixedWaits);
    }
    return 0;
}
