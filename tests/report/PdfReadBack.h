#pragma once

#include <string>
#include <vector>

namespace trelvin::test {

// A PDF read back with poppler's command-line tools, so tests check what a
// reader sees rather than which calls were made.

// One word as `pdftotext -bbox` places it: x from the left, y from the top
// of the page, in points.
struct PdfWord {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

// A run of words sharing one baseline, left to right.
struct PdfLine {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::string text;  // the words joined by single spaces
};

struct PdfPage {
    double width = 0, height = 0;
    std::vector<PdfWord> words;
    // The words grouped into lines, top to bottom.
    std::vector<PdfLine> Lines() const;
};

// Runs `pdftotext -bbox` on `path`; an empty list when it fails.
std::vector<PdfPage> ReadPdfPages(const std::string& path);

// Renders every page with `pdftoppm` (grey, 20 dpi) and answers, per page,
// how many pixels are darker than mid-grey. Empty when rendering failed.
std::vector<long> DarkPixelsPerPage(const std::string& path, const std::string& scratchDir);

// Runs a shell command line; answers its exit status (-1: it did not run)
// and puts its standard output into `output` when given.
int RunCommand(const std::string& commandLine, std::string* output = nullptr);

// `text` in single quotes for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace trelvin::test
