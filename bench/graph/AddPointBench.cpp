// Cost of one sample: LiveGraph::AddPoint into a full buffer (the steady
// state of a long test) at the buffer sizes the chart is measured with, and
// the column extremes a redraw asks for.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "ui/LiveGraph.h"
#include "ui/StripSeries.h"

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

void AddPointFull(benchmark::State& state) {
    NoSettings settings;
    trelvin::ui::LiveGraph graph(settings, nullptr);
    graph.Resize(static_cast<int32_t>(state.range(0)));
    for (int64_t i = 0; i < state.range(0); ++i) graph.AddPoint(static_cast<double>(i % 1000));
    double v = 0.0;
    for (auto _ : state) {
        graph.AddPoint(v);
        v += 0.25;
        if (v > 500.0) v = -500.0;
    }
}
BENCHMARK(AddPointFull)->Arg(2'500)->Arg(25'000)->Arg(250'000)->Arg(10'000'000);

// The column extremes of one frame, 1,200 columns wide.
void ColumnExtremes(benchmark::State& state) {
    trelvin::ui::StripSeries series;
    series.Allocate(static_cast<int32_t>(state.range(0)));
    for (int64_t i = 0; i < state.range(0) + 17; ++i) series.Push(static_cast<double>(i % 997));
    std::vector<trelvin::ui::Extremes> columns;
    for (auto _ : state) {
        series.ColumnExtremes(1200, columns);
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(ColumnExtremes)->Arg(2'500)->Arg(25'000)->Arg(250'000)->Arg(10'000'000);

}  // namespace

BENCHMARK_MAIN();
