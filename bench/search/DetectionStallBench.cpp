// The main window during protocol detection: how long the UI event loop is
// held up at most while detection runs through all nine rates (nobody on the
// bus answers). The window is the program's (Qt widgets, logic, the PEAK
// stand-in on a private virtual bus, the real fixed waits); a 1 ms timer on
// the UI thread records the gaps between its ticks.
//
//   detection_stall_bench [runs]      (default 1; about 18 s per run)
//
// Goal: the longest gap under 50 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/SettingsProfile.h"
#include "can/AdapterFactory.h"
#include "can/LibraryLoader.h"
#include "common/MessageService.h"
#include "ui/ControlIds.h"
#include "ui/LiveGraph.h"
#include "ui/MainTestWindow.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/QtMainTestWindow.h"
#include "ui/qt/QtTimerService.h"
#include "ui/qt/QtUiServices.h"
#include "ui/qt/SearchWiring.h"

namespace {

using namespace trelvin;

// Boxes answered at once (the failure box at the end would wait for a click).
class SilentMessages final : public MessageService {
public:
    // Records the text of the latest box and answers No at once, so the box at the end of
    // detection never waits on the event loop; main takes an empty text to mean detection did not
    // reach its end.
    MessageAnswer Show(const std::string& text, const std::string&, MessageIcon, MessageButtons) override {
        last = text;
        return MessageAnswer::No;
    }
    std::string last;
};

// Figures of one run: gaps are milliseconds between probe ticks, totalMs is how long the detect
// command took, and box is the last message text.
struct RunResult {
    double longestGapMs = 0;
    double p99GapMs = 0;
    double totalMs = 0;
    std::size_t ticks = 0;
    std::string box;
};

RunResult OneRun(int run) {
    namespace fs = std::filesystem;
    const fs::path scratch =
        fs::temp_directory_path() / ("trelvin-detect-bench-" + std::to_string(::getpid()) + "-" + std::to_string(run));
    fs::create_directories(scratch / "bus");
    ::setenv("TRELVIN_VBUS", (scratch / "bus").c_str(), 1);

    RunResult result;
    {
        SettingsProfile settings((scratch / "Trelvin.ini").string());
        ui::qt::QtUiServices qtServices(settings);
        AdapterOptions options;
        options.libraryFolder = ExecutableFolder();
        std::unique_ptr<CanAdapter> adapter = CreateAdapter(kAdapterPeak, options);
        if (!adapter || adapter->Open() != 1) {
            std::fprintf(stderr, "detection_stall_bench: the PEAK stand-in did not open\n");
            std::exit(1);
        }
        ui::qt::QtMainTestWindow window(ui::kMainLayoutStandard);
        ui::MainTestWindow* logic = nullptr;
        // Timer and command callbacks go through logic, which is null until the logic object
        // exists and is set back to null before it is destroyed, so events outside that span do
        // nothing.
        ui::qt::QtTimerService timers(qtServices.Gate(), [&logic](int id) {
            if (logic) logic->OnTimer(id);
        }, &window);
        SilentMessages messages;
        ui::UiServices services{timers, qtServices.Wait(), qtServices.Cursor(), qtServices.Files(),
                                qtServices.Shell(), messages, settings};
        ui::ChartWidgetHost chartHost(&window);
        ui::LiveGraph graph(settings, &chartHost);
        auto owned = std::make_unique<ui::MainTestWindow>(window, services, graph, adapter.get(),
                                                          ui::kMainLayoutStandard);
        logic = owned.get();
        ui::qt::AttachSearchWindows(*logic, &window, qtServices.Gate());
        logic->GetHooks().startupCheck = nullptr;  // only the detection is measured
        window.SetCommandHandler([&logic](int id) {
            if (logic) logic->OnCommand(id);
        });
        logic->Open();
        window.show();

        std::vector<double> gaps;
        QElapsedTimer clock;
        qint64 last = -1;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        // The first tick only sets last; each later tick adds the gap since the previous one.
        // OnCommand runs synchronously inside the single shot, so ticks during detection fire only
        // when event processing happens inside it, and each gap is how long the loop was held.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0) gaps.push_back(static_cast<double>(now - last) / 1e6);
            last = now;
        });
        // Fires once the event loop has been running for 200 ms, so window setup is not timed; the
        // clock and probe start only here.
        QTimer::singleShot(200, [&] {
            clock.start();
            probe.start();
            logic->OnCommand(ui::ctl::kDetectProtocol);
            // OnCommand returns only when detection has finished, so this is the whole detection
            // time.
            result.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            probe.stop();
            QApplication::quit();
        });
        QApplication::exec();

        std::sort(gaps.begin(), gaps.end());
        result.ticks = gaps.size();
        if (!gaps.empty()) {
            result.longestGapMs = gaps.back();
            // The index is always below the size: with 1000 gaps it is 990, the 991st smallest.
            result.p99GapMs = gaps[gaps.size() * 99 / 100];
        }
        result.box = messages.last;
        // Order matters: logic is cleared first so late callbacks cannot reach the object, and the
        // object is destroyed before the adapter it uses is closed.
        logic = nullptr;
        owned.reset();
        adapter->Close();
    }
    // The error_code form keeps a failed removal from throwing.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform unless the caller chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // At least one run; a non-numeric argument gives 0 from atoi and so 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    double worst = 0;
    for (int run = 0; run < runs; ++run) {
        const RunResult r = OneRun(run);
        std::printf("run %d: detection %.0f ms, %zu ticks, longest UI stall %.2f ms, 99th percentile %.2f ms\n", run,
                    r.totalMs, r.ticks, r.longestGapMs, r.p99GapMs);
        if (r.box.empty()) std::printf("  (no closing box: detection did not run to its end)\n");
        // Only the worst longest gap over all runs is kept; the exit status is 0 whether or not
        // the goal is met.
        worst = std::max(worst, r.longestGapMs);
    }
    std::printf("longest UI event-loop stall over %d run(s): %.2f ms (goal under 50 ms)\n", runs, worst);
    return 0;
}
