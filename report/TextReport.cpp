/*
 * Builds and writes the plain-text report. TextReportPath puts the name Msg returns for message 85
 * into the temporary folder. TextReportContent joins the lines with CR LF after a leading empty
 * line, and WriteTextReport hands those bytes to AtomicFile.
 */
#include "report/TextReport.h"

#include <cstdlib>
#include <cstring>

#include "common/AtomicFile.h"
#include "common/MessageCatalogue.h"

namespace trelvin::report {

namespace {
constexpr int kTextReportNameMsg = 85;
constexpr const char* kLineEnd = "\r\n";
}  // namespace

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return dir;
    return "/tmp";
}

std::string TextReportPath() {
    std::string folder = TemporaryFolder();
    // TemporaryFolder never returns an empty string, so back() always has a character to look at.
    // A slash is added only when it is missing.
    if (folder.back() != '/') folder += '/';
    return folder + Msg(kTextReportNameMsg);
}

std::string TextReportContent(const std::vector<std::string>& lines) {
    // The count starts at 2 for the leading CR LF, and each line adds its length plus 2. For "ab"
    // and "c" that is 2 + 4 + 3 = 9 bytes, the exact size.
    std::size_t size = 2;
    for (const std::string& line : lines) size += line.size() + 2;
    std::string content;
    content.reserve(size);
    content += kLineEnd;
    for (const std::string& line : lines) {
        content += line;
        content += kLineEnd;
    }
    return content;
}

TextReportResult WriteTextReport(const std::vector<std::string>& lines, const std::string& path) {
    TextReportResult result;
    AtomicFile file(path);
    // The steps stop at the first one that fails. The file object then describes that failure.
    if (file.Open() && file.Write(TextReportContent(lines)) && file.Commit()) {
        result.ok = true;
        return result;
    }
    result.errorNumber = file.ErrorNumber();
    result.error = path + ": " + (result.errorNumber != 0 ? std::strerror(result.errorNumber) : file.Error());
    return result;
}

}  // namespace trelvin::report
