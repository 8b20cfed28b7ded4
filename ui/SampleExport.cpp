/*
 * Turns a buffer of samples into CSV text and writes it through AtomicFile. It formats at most
 * 65536 samples at a time, so the text held in memory stays bounded.
 */
#include "ui/SampleExport.h"

#include "common/AtomicFile.h"
#include "ui/DecimalText.h"

namespace trelvin::ui {

std::string FormatSamplesCsv(const double* values, int32_t count) {
    std::string text;
    // About 14 characters per line are reserved; a negative count reserves nothing and the loop
    // writes nothing.
    text.reserve(static_cast<size_t>(count > 0 ? count : 0) * 14);
    for (int32_t i = 0; i < count; ++i) {
        text += FormatFixed(values[i], 6);
        text += "\r\n";
    }
    return text;
}

int WriteSamplesCsv(const std::string& path, const double* values, int32_t count) {
    AtomicFile file(path);
    if (!file.Open()) {
        return file.ErrorNumber();
    }
    // Written in slices, so a large buffer never needs its whole text at once.
    constexpr int32_t kSlice = 65536;
    // For example, 150000 samples go out as slices of 65536, 65536 and 18928.
    for (int32_t first = 0; first < count; first += kSlice) {
        const int32_t n = count - first < kSlice ? count - first : kSlice;
        if (!file.Write(FormatSamplesCsv(values + first, n))) {
            return file.ErrorNumber();
        }
    }
    return file.Commit() ? 0 : file.ErrorNumber();
}

}  // namespace trelvin::ui
