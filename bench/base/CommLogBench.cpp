// Append rate of the communications log: LogFrame on the bus thread, alone
// and while the UI thread copies the log (whole copies, or only the new lines
// as a list view refresh does).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "can/CanAdapter.h"

namespace {

using trelvin::CanAdapter;
using trelvin::CanFrame;

enum class Reader { None, WholeCopies, NewLines, WholeCopyEvery100ms };

// state.range(0): lines already in the log when the run starts (a long
// session's log makes every whole copy long).
void BM_LogFrame(benchmark::State& state, Reader reader) {
    CanAdapter adapter;
    CanFrame frame;
    frame.identifier = 0x18FF5380;
    frame.flags = CanFrame::kExtended;
    frame.length = 8;
    for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(0x11 * i);
    for (int64_t i = 0; i < state.range(0); ++i) adapter.LogFrame(&frame, 1);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> copies{0};
    std::thread ui;
    if (reader != Reader::None) {
        ui = std::thread([&] {
            size_t have = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (reader == Reader::NewLines) {
                    auto lines = adapter.GetLog().SnapshotFrom(have);
                    have += lines.size();
                    benchmark::DoNotOptimize(lines.data());
                } else {
                    auto lines = adapter.GetLog().Snapshot();
                    benchmark::DoNotOptimize(lines.data());
                    if (reader == Reader::WholeCopyEvery100ms)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                copies.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    // The longest single append: how long the bus thread can be held up by a copy.
    std::chrono::steady_clock::duration longest{};
    for (auto _ : state) {
        frame.data[0]++;
        const auto start = std::chrono::steady_clock::now();
        adapter.LogFrame(&frame, 0);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    stop = true;
    if (ui.joinable()) ui.join();
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["copies"] = static_cast<double>(copies.load());
    state.counters["longest_append_us"] =
        std::chrono::duration<double, std::micro>(longest).count();
}

// A fixed number of lines per run keeps the log (and a whole copy of it) the
// size of a long test session rather than growing without end.
constexpr int64_t kLinesPerRun = 200000;

#define LOG_BENCH(name, reader)                  \
    BENCHMARK_CAPTURE(BM_LogFrame, name, reader) \
        ->ArgName("prefilled")                   \
        ->Arg(0)                                 \
        ->Arg(500000)                            \
        ->Iterations(kLinesPerRun)               \
        ->UseRealTime()

LOG_BENCH(alone, Reader::None);
LOG_BENCH(whole_copies_nonstop, Reader::WholeCopies);
LOG_BENCH(new_lines_nonstop, Reader::NewLines);
LOG_BENCH(whole_copy_every_100ms, Reader::WholeCopyEvery100ms);

}  // namespace
