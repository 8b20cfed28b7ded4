#pragma once

#include <string>
#include <vector>

namespace trelvin::report {

// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string TemporaryFolder();

// Where the text report goes: the temporary folder and the report's file
// name, "VKT CANBus Functional Verification Results.txt".
std::string TextReportPath();

// The report's bytes: one empty line, then every line in order, each line
// ended with CR LF.
std::string TextReportContent(const std::vector<std::string>& lines);

struct TextReportResult {
    bool ok = false;
    int errorNumber = 0;  // errno of the failure; 0 after success
    std::string error;    // "<path>: <reason>"; empty after success
};

// Writes the report to `path` (an existing file is replaced). The file
// appears only when it is complete: a failure (unwritable folder, disk full)
// leaves the previous file, or none, and nothing half-written.
TextReportResult WriteTextReport(const std::vector<std::string>& lines, const std::string& path);

}  // namespace trelvin::report
