// Time to write the PDF report of N communications-log lines (the Print PDF
// button with the Communications Log tab shown after a long test), file on
// the temporary folder's disk included. The goal: 100,000 lines in well
// under a few seconds.
//
//   report_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/PdfReport.h"
#include "report/TextReport.h"

namespace {

// Lines shaped like the log's: time stamp, direction, identifier, data.
std::vector<std::string> LogLines(int64_t count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    char line[96];
    for (int64_t i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%10.3f %s 18F0140%X 8 %02X %02X 00 00 %02X %02X FF FF",
                      static_cast<double>(i) * 0.01, (i % 2) ? "Rx" : "Tx", static_cast<unsigned>(i % 8),
                      static_cast<unsigned>(i & 0xFF), static_cast<unsigned>((i >> 8) & 0xFF),
                      static_cast<unsigned>((i * 7) & 0xFF), static_cast<unsigned>((i * 13) & 0xFF));
        lines.emplace_back(line);
    }
    return lines;
}

void WritePdfOfLogLines(benchmark::State& state) {
    const std::vector<std::string> lines = LogLines(state.range(0));
    const std::string path =
        trelvin::report::TemporaryFolder() + "/report_bench_" + std::to_string(getpid()) + ".pdf";
    int pages = 0;
    for (auto _ : state) {
        const trelvin::report::PdfReportResult result = trelvin::report::WritePdfReport(lines, path);
        if (!result.ok()) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        pages = result.pages;
    }
    state.counters["pages"] = pages;
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    std::remove(path.c_str());
}
BENCHMARK(WritePdfOfLogLines)->Arg(50)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
