// Redraws per second and CPU of the live graph's chart while samples arrive.
//
//   graph_redraw_bench [--points N] [--seconds S] [--pace MS] [--rate HZ]
//                      [--size WxH] [--xserver-pid PID]
//
// The buffer is filled to N samples first; then samples arrive at --rate per
// second (default 100) while the chart repaints at its pace (--pace 20 = 50 Hz;
// --pace 0 = as fast as possible: a repaint is asked for at every turn of the
// event loop). Prints one line: points, pace, frames/s, the process's CPU in
// percent of one core, the X server's (when its pid is given, under Xvfb),
// and the mean painting time per frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/Settings.h"
#include "ui/LiveGraph.h"
#include "ui/qt/ChartWidget.h"

namespace {

class NoSettings final : public trelvin::Settings {
public:
    int ReadInt(const std::string&, const std::string&, int defaultValue) const override { return defaultValue; }
    std::string ReadString(const std::string&, const std::string&, const std::string& defaultValue) const override {
        return defaultValue;
    }
    bool WriteInt(const std::string&, const std::string&, int) override { return true; }
    bool WriteString(const std::string&, const std::string&, const std::string&) override { return true; }
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc; -1 when unreadable.
double OtherCpuSeconds(long pid) {
    if (pid <= 0) return -1.0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1.0;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1.0;
    // Fields after the command: state is field 3; utime 14, stime 15.
    const char* p = line.c_str() + close + 2;
    unsigned long utime = 0, stime = 0;
    for (int field = 3; field <= 15 && *p; ++field) {
        if (field == 14) utime = std::strtoul(p, nullptr, 10);
        if (field == 15) stime = std::strtoul(p, nullptr, 10);
        p = std::strchr(p, ' ');
        if (!p) break;
        ++p;
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    int points = 25000, pace = 20, rate = 100, width = 1200, height = 320;
    double seconds = 5.0;
    long xserver = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--points") points = std::atoi(value);
        else if (key == "--seconds") seconds = std::atof(value);
        else if (key == "--pace") pace = std::atoi(value);
        else if (key == "--rate") rate = std::atoi(value);
        else if (key == "--xserver-pid") xserver = std::atol(value);
        else if (key == "--size") std::sscanf(value, "%dx%d", &width, &height);
        else {
            std::fprintf(stderr, "graph_redraw_bench: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    QApplication app(argc, argv);
    NoSettings settings;
    QWidget window;
    window.resize(width + 20, height + 20);
    trelvin::ui::ChartWidgetHost host(&window);
    trelvin::ui::LiveGraph graph(settings, &host);
    graph.CreateChart(trelvin::ui::Rect{10, 10, 10 + width, 10 + height});
    graph.Resize(points);
    graph.SetYTitle("Position (mm)");
    trelvin::ui::ChartWidget* chart = host.LastChart();
    if (chart == nullptr || graph.BufferSize() != points) {
        std::fprintf(stderr, "graph_redraw_bench: no chart of %d points\n", points);
        return 1;
    }
    chart->SetFrameInterval(pace);
    // The same picture at every size (five periods of a sine across the
    // buffer, plus a little noise), so every size draws about the same ink
    // and the figures compare the cost of the sample count alone.
    long n = 0;
    auto next = [&n, points] { ++n; return 100.0 + 80.0 * std::sin(2.0 * M_PI * 5.0 * n / points) + (n % 7); };
    for (int i = 0; i < points; ++i) graph.AddPoint(next());
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) app.processEvents();

    QTimer samples;
    samples.setTimerType(Qt::PreciseTimer);
    QObject::connect(&samples, &QTimer::timeout, [&] { graph.AddPoint(next()); });
    samples.start(1000 / std::max(rate, 1));
    QTimer spin;  // as fast as possible: ask for a frame at every turn
    if (pace == 0) {
        QObject::connect(&spin, &QTimer::timeout, [&] { chart->update(); });
        spin.start(0);
    }

    const uint64_t frames0 = chart->FramesPainted();
    const double cpu0 = ProcessCpuSeconds();
    const double x0 = OtherCpuSeconds(xserver);
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);
    app.exec();
    const double elapsed = clock.elapsed() / 1000.0;
    const double frames = static_cast<double>(chart->FramesPainted() - frames0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double x1 = OtherCpuSeconds(xserver);
    std::printf("points %7d  pace %s  frames/s %6.1f  cpu %5.1f%%", points,
                pace == 0 ? "fast " : (std::to_string(1000 / pace) + "Hz").c_str(), frames / elapsed,
                100.0 * cpu / elapsed);
    if (x0 >= 0 && x1 >= 0) std::printf("  xserver %5.1f%%", 100.0 * (x1 - x0) / elapsed);
    std::printf("  cpu/frame %.2f ms\n", frames > 0 ? 1000.0 * cpu / frames : 0.0);
    return 0;
}
