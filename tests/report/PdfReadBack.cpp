/*
 * Reads a generated PDF back through the pdftotext and pdftoppm command-line tools, each run by
 * RunCommand with ShellQuoted arguments. ReadPdfPages parses the bounding-box HTML that pdftotext
 * -bbox prints, one tag per line, into pages of positioned words. PdfPage::Lines then sorts those
 * words and joins the ones at the same height into text lines. RenderPages converts the pages to
 * grey PGM files in a scratch folder, reads and deletes them, and DarkPixelsPerPage counts dark
 * pixels on each low-resolution page.
 */
#include "tests/report/PdfReadBack.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace trelvin::test {

namespace {

// Replaces the five XML entities in one pass, so "&amp;lt;" becomes "&lt;"; an & that starts no
// known entity is copied as is.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool matched = false;
            for (const auto& [entity, c] : kEntities) {
                if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += c;
                    i += std::char_traits<char>::length(entity);
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

// Wraps the text in single quotes and turns each embedded quote into '\'' so the shell rejoins it:
// it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Returns the command's exit code, or -1 when popen fails or the process did not exit normally;
// `output` still receives whatever was printed.
int RunCommand(const std::string& commandLine, std::string* output) {
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = std::move(text);
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::vector<PdfPage> ReadPdfPages(const std::string& path) {
    std::string html;
    // A nonzero exit yields no pages, and the tool's error output is discarded.
    if (RunCommand("pdftotext -bbox " + ShellQuoted(path) + " - 2>/dev/null", &html) != 0) return {};
    // The value of attribute `name` in `tag`; NaN when it is missing.
    auto attribute = [](const std::string& tag, const char* name) {
        // The leading space and the =" keep a name from matching inside a longer one, and strtod
        // stops at the closing quote.
        const std::string key = std::string(" ") + name + "=\"";
        const std::size_t at = tag.find(key);
        if (at == std::string::npos) return std::nan("");
        return std::strtod(tag.c_str() + at + key.size(), nullptr);
    };
    std::vector<PdfPage> pages;
    std::size_t at = 0;
    while (at < html.size()) {
        // A last line without a newline ends at the end of the text, because find returns npos.
        const std::size_t lineEnd = std::min(html.find('\n', at), html.size());
        const std::string line = html.substr(at, lineEnd - at);
        at = lineEnd + 1;
        const std::size_t open = line.find_first_not_of(' ');
        if (open == std::string::npos) continue;
        if (line.compare(open, 6, "<page ") == 0) {
            pages.push_back({attribute(line, "width"), attribute(line, "height"), {}});
        } else if (line.compare(open, 6, "<word ") == 0 && !pages.empty()) {
            const std::size_t textStart = line.find('>', open);
            const std::size_t textEnd = line.rfind("</word>");
            // The word text lies between the first > after the tag start and the last </word>; a
            // line lacking either is skipped.
            if (textStart == std::string::npos || textEnd == std::string::npos || textEnd < textStart) continue;
            pages.back().words.push_back({attribute(line, "xMin"), attribute(line, "yMin"), attribute(line, "xMax"),
                                          attribute(line, "yMax"),
                                          Unescape(line.substr(textStart + 1, textEnd - textStart - 1))});
        }
    }
    return pages;
}

std::vector<PdfLine> PdfPage::Lines() const {
    std::vector<PdfWord> sorted = words;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PdfWord& a, const PdfWord& b) {
        // Words whose yMax differs by more than 1 are ordered top to bottom, the rest left to
        // right; stable_sort keeps equal words in input order.
        if (std::fabs(a.yMax - b.yMax) > 1.0) return a.yMax < b.yMax;
        return a.xMin < b.xMin;
    });
    std::vector<PdfLine> lines;
    for (const PdfWord& w : sorted) {
        // A word starts a new line when its yMax is more than 1 from the line's yMax, which stays
        // that of the line's first word. So words at 100.0 and 100.8 share a line.
        if (lines.empty() || std::fabs(lines.back().yMax - w.yMax) > 1.0) {
            lines.push_back({w.xMin, w.xMax, w.yMin, w.yMax, w.text});
            continue;
        }
        PdfLine& line = lines.back();
        line.text += " " + w.text;
        line.xMax = std::max(line.xMax, w.xMax);
        line.yMin = std::min(line.yMin, w.yMin);
    }
    return lines;
}

std::vector<GreyImage> RenderPages(const std::string& path, const std::string& scratchDir, int dpi) {
    const std::string prefix = scratchDir + "/page";
    if (RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " " + ShellQuoted(path) + " " +
                   ShellQuoted(prefix) + " 2>/dev/null") != 0)
        return {};
    std::vector<GreyImage> images;
    for (const std::string& name : FileNames(scratchDir)) {
        // Only files named page*.pgm are read, and each is deleted once read. A single malformed
        // file makes the whole result empty.
        if (name.rfind("page", 0) != 0 || name.size() < 4 || name.substr(name.size() - 4) != ".pgm") continue;
        const std::string file = scratchDir + "/" + name;
        const std::string image = ReadFile(file);
        std::remove(file.c_str());
        // Binary PGM: "P5\n<w> <h>\n<max>\n" then one byte per pixel.
        GreyImage grey;
        int maximum = 0, headerLength = 0;
        if (std::sscanf(image.c_str(), "P5 %d %d %d%n", &grey.width, &grey.height, &maximum, &headerLength) != 3)
            return {};
        // %n stops right after the maximum value, and the +1 skips the one whitespace byte before
        // the pixels. For width 100 and height 50, the pixels are the 5000 bytes that follow.
        const std::size_t start = static_cast<std::size_t>(headerLength) + 1;
        const std::size_t count = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
        if (image.size() < start + count) return {};
        grey.pixels = image.substr(start, count);
        images.push_back(std::move(grey));
    }
    return images;
}

std::vector<long> DarkPixelsPerPage(const std::string& path, const std::string& scratchDir) {
    std::vector<long> dark;
    // Renders at 20 dpi and counts any grey value below 128 as dark.
    for (const GreyImage& image : RenderPages(path, scratchDir, 20)) {
        long count = 0;
        for (char c : image.pixels)
            if (static_cast<unsigned char>(c) < 128) ++count;
        dark.push_back(count);
    }
    return dark;
}

}  // namespace trelvin::test
