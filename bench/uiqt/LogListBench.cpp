// The Communications Log tab with a long session's log.
//
//   uiqt_log_bench [lines] [rounds]      (defaults 1000000 and 10)
//
// A worker thread logs a frame about every 100 us (a busy 1 Mbit/s bus
// logs one about every 125 us) and times each append. The UI thread, with
// the list box on screen (offscreen unless QT_QPA_PLATFORM says otherwise),
// shows the whole log as the tab change does: empty the list, show every
// line, select the last one, paint. Printed: the time to show (median and
// worst of the rounds) and the worker's longest append while it ran, against
// the goals of 300 ms and 5 ms. For comparison, the time a whole copy of the
// log takes (what an append used to wait for when the copy held the lock).
#include <QApplication>
#include <QElapsedTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "can/CanAdapter.h"
#include "ui/qt/LineListView.h"

using trelvin::CanAdapter;
using trelvin::CanFrame;
using Clock = std::chrono::steady_clock;

namespace {

CanFrame Frame(uint32_t i) {
    CanFrame f;
    f.identifier = 0x18FF5300u + (i & 0xFF);
    f.flags = CanFrame::kExtended;
    f.length = 8;
    for (int b = 0; b < 8; ++b) f.data[b] = static_cast<uint8_t>(i >> (b % 4 * 8));
    return f;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;

    CanAdapter adapter;
    for (long i = 0; i < lines; ++i) {
        const CanFrame f = Frame(static_cast<uint32_t>(i));
        adapter.LogFrame(&f, i % 2);
    }

    // The list box of the main window, about its size on screen.
    trelvin::ui::qt::LineListView view;
    view.resize(370, 445);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the list did not come on screen\n");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::atomic<int64_t> longestNs{0};  // longest append since the last reset
    std::atomic<uint64_t> appends{0};
    std::thread worker([&] {
        uint32_t i = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            const CanFrame f = Frame(i++);
            const auto start = Clock::now();
            adapter.LogFrame(&f, 0);
            const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            int64_t seen = longestNs.load(std::memory_order_relaxed);
            while (ns > seen && !longestNs.compare_exchange_weak(seen, ns)) {
            }
            appends.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    std::vector<double> showMs;
    double longestAppendDuringShowsMs = 0;
    for (int round = 0; round < rounds; ++round) {
        view.Clear();
        QCoreApplication::processEvents();
        longestNs = 0;
        const auto start = Clock::now();
        view.ShowLog(adapter.GetLog(), adapter.GetLog().Size());
        view.SetSelection(view.Count() - 1);
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        const auto end = Clock::now();
        showMs.push_back(Ms(end - start));
        longestAppendDuringShowsMs = std::max(longestAppendDuringShowsMs, longestNs.load() / 1e6);
        QTest::qWait(50);
    }

    // For comparison: one whole copy of the log.
    longestNs = 0;
    const auto copyStart = Clock::now();
    const std::vector<std::string> copy = adapter.GetLog().Snapshot();
    const double copyMs = Ms(Clock::now() - copyStart);
    const double longestDuringCopyMs = longestNs.load() / 1e6;

    stop = true;
    worker.join();

    std::vector<double> sorted = showMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = sorted.back();
    std::printf("log lines shown:                %zu (list rows %d)\n", copy.size(), view.Count());
    std::printf("rounds:                         %d\n", rounds);
    std::printf("time to show, median:           %.2f ms (goal < 300 ms)\n", median);
    std::printf("time to show, worst:            %.2f ms\n", worst);
    std::printf("longest append during shows:    %.3f ms (goal < 5 ms)\n", longestAppendDuringShowsMs);
    std::printf("appends by the worker:          %llu\n", static_cast<unsigned long long>(appends.load()));
    std::printf("whole copy of the log:          %.1f ms (longest append meanwhile %.3f ms)\n", copyMs,
                longestDuringCopyMs);
    const bool met = worst < 300.0 && longestAppendDuringShowsMs < 5.0;
    std::printf("goals %s\n", met ? "met" : "NOT met");
    return met ? 0 : 2;
}
