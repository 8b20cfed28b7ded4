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

// A page rendered in grey levels (0 black, 255 white), row 0 at the top.
struct GreyImage {
    int width = 0, height = 0;
    std::string pixels;
    int At(int x, int y) const {
        return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x)]);
    }
};

// Renders every page with `pdftoppm` at `dpi` (72: one pixel per point)
// into `scratchDir`. Empty when rendering failed.
std::vector<GreyImage> RenderPages(const std::string& path, const std::string& scratchDir, int dpi);

// Per page, how many pixels are darker than mid-grey (rendered at 20 dpi).
std::vector<long> DarkPixelsPerPage(const std::string& path, const std::string& scratchDir);

// Runs a shell command line; answers its exit status (-1: it did not run)
// and puts its standard output into `output` when given.
int RunCommand(const std::string& commandLine, std::string* output = nullptr);

// `text` in single quotes for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace trelvin::test
