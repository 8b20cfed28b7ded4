#pragma once

#include <cstdint>
#include <string>

namespace trelvin::ui {

// The graph's samples as a CSV file: one line per sample, oldest first, the
// value written as printf's "%f" writes it in the C locale (six decimals),
// each line ended by CR LF; no header, no sample number, no separator. No
// samples make an empty file.
std::string FormatSamplesCsv(const double* values, int32_t count);

// Writes the samples' CSV file at `path`. The file appears whole or not at
// all: the lines go to a temporary file beside it, which is flushed to the
// disk and renamed over `path`, so a failed export never leaves a truncated
// file where the operator's was. A symbolic link is written through; a
// target that is no regular file (a folder, a FIFO, a device) is refused.
// Answers 0, or the system error number (errno) of what failed.
int WriteSamplesCsv(const std::string& path, const double* values, int32_t count);

}  // namespace trelvin::ui
