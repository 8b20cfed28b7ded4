// The PDF report read back with poppler (pdftotext -bbox, pdftoppm): the
// first page's layout, continuation pages, over-wide lines, text the font
// cannot show, failed saves; and the ".pdf" naming rule.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include "report/PdfReport.h"
#include "tests/report/PdfReadBack.h"
#include "tests/support/TestSupport.h"

namespace trelvin::report {
namespace {

using test::PdfLine;
using test::PdfPage;

// Helvetica's descender below the baseline, as poppler boxes a word: the
// bottom of a word's box lies this many font sizes under its baseline.
constexpr double kDescent = 0.207;
// A4 portrait; the library may round it to whole points.
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

// Turns poppler's top-down box into a baseline measured up from the page bottom, the frame the
// tests state positions in. The box bottom yMax lies kDescent * fontSize below the baseline. For
// an 18-point line with yMax 95.0 on an 841.89-point page, 95.0 - 3.726 = 91.274 from the top
// gives a baseline of 841.89 - 91.274 = 750.616, within 0.5 of 750.
double Baseline(const PdfPage& page, const PdfLine& line, double fontSize) {
    return page.height - (line.yMax - kDescent * fontSize);
}

std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i) + " of the report");
    return lines;
}

// The report lines of a page: every line but the title.
std::vector<PdfLine> BodyLines(const PdfPage& page) {
    std::vector<PdfLine> lines = page.Lines();
    // Only a first line that reads exactly the title is dropped; a page whose first line differs
    // keeps all its lines.
    if (!lines.empty() && lines.front().text == kPdfTitle) lines.erase(lines.begin());
    return lines;
}

// Each test gets a fresh TempDir; dir is declared before path because members are built in
// declaration order and path asks dir for its file.
class PdfReportTest : public testing::Test {
protected:
    // Writes, expects success with an empty error, then reads back; the page count the writer
    // reports must match what poppler finds. EXPECT rather than ASSERT still returns the pages, so
    // the caller's size check decides whether to go on.
    std::vector<PdfPage> Write(const std::vector<std::string>& lines) {
        const PdfReportResult result = WritePdfReport(lines, path);
        EXPECT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.error, "");
        std::vector<PdfPage> pages = test::ReadPdfPages(path);
        EXPECT_EQ(static_cast<int>(pages.size()), result.pages);
        return pages;
    }
    test::TempDir dir;
    std::string path = dir.File("report.pdf");
};

TEST_F(PdfReportTest, FirstPageHasTheCentredTitleAndTheLinesAtTheirBaselines) {
    // 35 lines fill exactly one page: baselines run from 750 down to 750 - 20 * 34 = 70.
    const std::vector<std::string> lines = Numbered(35);
    const std::vector<PdfPage> pages = Write(lines);
    ASSERT_EQ(pages.size(), 1u);
    const PdfPage& page = pages[0];
    EXPECT_NEAR(page.width, kA4Width, 1.0);
    EXPECT_NEAR(page.height, kA4Height, 1.0);

    const std::vector<PdfLine> all = page.Lines();
    ASSERT_EQ(all.size(), 36u);
    const PdfLine& title = all[0];
    EXPECT_EQ(title.text, "VKT Trelvin Report");
    EXPECT_NEAR((title.xMin + title.xMax) / 2, page.width / 2, 1.0);
    // The title's baseline lies 50 points below the top edge; its box height near 0.93 of 24 is
    // 22.32, give or take 2.4.
    EXPECT_NEAR(Baseline(page, title, 24), page.height - 50, 0.5);
    EXPECT_NEAR(title.yMax - title.yMin, 24 * 0.93, 24 * 0.1);  // 24-point glyph boxes

    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const PdfLine& line = all[i + 1];
        EXPECT_EQ(line.text, lines[i]);
        EXPECT_NEAR(line.xMin, 60.0, 0.01);
        EXPECT_NEAR(Baseline(page, line, 18), 750.0 - 20.0 * static_cast<double>(i), 0.5);
        EXPECT_NEAR(line.yMax - line.yMin, 18 * 0.93, 18 * 0.1);  // 18-point glyph boxes
    }
}

TEST_F(PdfReportTest, AnEmptyLineKeepsItsPlace) {
    const std::vector<PdfPage> pages = Write({"first", "", "third"});
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<PdfLine> body = BodyLines(pages[0]);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[1].text, "third");
    // The empty line draws no words, so poppler shows no line for it, yet it still takes its 20
    // points: "third" sits at 750 - 2 * 20 = 710.
    EXPECT_NEAR(Baseline(pages[0], body[1], 18), 710.0, 0.5);
}

TEST_F(PdfReportTest, TheFrameIsDrawnAtItsPlace) {
    const std::vector<PdfPage> pages = Write({"a line"});
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<test::GreyImage> images = test::RenderPages(path, dir.Path(), 72);
    ASSERT_EQ(images.size(), 1u);
    const test::GreyImage& image = images[0];
    const int width = static_cast<int>(pages[0].width), height = static_cast<int>(pages[0].height);
    ASSERT_NEAR(image.width, width, 1);
    ASSERT_NEAR(image.height, height, 1);
    // The darkest pixel within a pixel either side of a row or column.
    auto darkestRow = [&](int x, int row) {
        // Looks one pixel either side to allow for rounding of the thin frame lines; At indexes
        // the pixels with no bound check, so row - 1 and row + 1 must lie inside the image.
        int darkest = 255;
        for (int y = row - 1; y <= row + 1; ++y) darkest = std::min(darkest, image.At(x, y));
        return darkest;
    };
    auto darkestColumn = [&](int column, int y) {
        int darkest = 255;
        for (int x = column - 1; x <= column + 1; ++x) darkest = std::min(darkest, image.At(x, y));
        return darkest;
    };
    // Frame: x 50 to width - 50, y 50 to height - 60 (from the bottom).
    const int top = 60, bottom = height - 50, left = 50, right = width - 50;
    // At 72 dpi a pixel is a point, row 0 at the top: the frame's top, height - 60 from the
    // bottom, is row 60. Each edge is sampled every 25 pixels, 5 off the corners; below 160 counts
    // as drawn.
    for (int x = left + 5; x < right - 5; x += 25) {
        EXPECT_LT(darkestRow(x, top), 160) << "top edge at x " << x;
        EXPECT_LT(darkestRow(x, bottom), 160) << "bottom edge at x " << x;
    }
    for (int y = top + 5; y < bottom - 5; y += 25) {
        EXPECT_LT(darkestColumn(left, y), 160) << "left edge at y " << y;
        EXPECT_LT(darkestColumn(right, y), 160) << "right edge at y " << y;
    }
    // Nothing just outside the frame but the title above it.
    for (int x = left + 5; x < right - 5; x += 25) EXPECT_GT(darkestRow(x, bottom + 5), 240) << x;
    // Just outside the bottom, left and right edges must stay above 240, near white; above the top
    // edge the title is drawn, so that strip is not checked.
    for (int y = top + 5; y < bottom - 5; y += 25) {
        EXPECT_GT(darkestColumn(left - 5, y), 240) << y;
        EXPECT_GT(darkestColumn(right + 5, y), 240) << y;
    }
}

TEST_F(PdfReportTest, EightyLinesContinueOnFurtherPagesWithFrameAndTitle) {
    const std::vector<std::string> lines = Numbered(80);
    const std::vector<PdfPage> pages = Write(lines);
    ASSERT_EQ(pages.size(), 3u);  // 35 + 35 + 10

    std::vector<std::string> found;
    // Body line i is expected at 750 - 20 * i on whichever page it falls, and each page must
    // repeat the centred title.
    for (const PdfPage& page : pages) {
        const std::vector<PdfLine> all = page.Lines();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].text, kPdfTitle);
        EXPECT_NEAR((all[0].xMin + all[0].xMax) / 2, page.width / 2, 1.0);
        const std::vector<PdfLine> body = BodyLines(page);
        for (std::size_t i = 0; i < body.size(); ++i) {
            EXPECT_NEAR(body[i].xMin, 60.0, 0.01);
            const double baseline = Baseline(page, body[i], 18);
            EXPECT_NEAR(baseline, 750.0 - 20.0 * static_cast<double>(i), 0.5);
            // Inside the frame, descenders included.
            EXPECT_GT(page.height - body[i].yMax, 50.0);
            found.push_back(body[i].text);
        }
    }
    // Read across the pages in order, the lines must equal the input, so none is lost, doubled or
    // reordered at a page break.
    EXPECT_EQ(found, lines);
    EXPECT_EQ(BodyLines(pages[0]).size(), 35u);
    EXPECT_EQ(BodyLines(pages[2]).size(), 10u);

    // Every page is drawn: frame, title and text show when rendered.
    const std::vector<long> dark = test::DarkPixelsPerPage(path, dir.Path());
    ASSERT_EQ(dark.size(), 3u);
    for (long pixels : dark) EXPECT_GT(pixels, 200);
}

TEST_F(PdfReportTest, EveryPageRendersNotBlank) {
    // The frame alone: a page without report lines still shows.
    const std::vector<PdfPage> pages = Write({});
    // With no lines the report still has one page whose only text is the title.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Lines().size(), 1u);  // the title
    const std::vector<long> dark = test::DarkPixelsPerPage(path, dir.Path());
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_GT(dark[0], 200);
}

TEST_F(PdfReportTest, AnOverWideLineIsCutWhereTheFrameEndsAndContinuesWithNoCharacterLost) {
    std::string wide;
    // 300 letters without a space give no word boundary, so the line must be cut between
    // characters; the words line ends with "end" after 40 words.
    for (int i = 0; i < 300; ++i) wide += static_cast<char>('A' + i % 26);
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    words += "end";
    const std::vector<std::string> lines = {"before", wide, words, "after"};
    const std::vector<PdfPage> pages = Write(lines);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<PdfLine> body = BodyLines(pages[0]);
    ASSERT_GE(body.size(), 6u);

    EXPECT_EQ(body.front().text, "before");
    EXPECT_EQ(body.back().text, "after");
    std::string joined, wideBack;
    std::size_t i = 1;
    // Pieces lie between "before" at index 0 and "after" at the end, so i both walks them and
    // counts their 20-point steps from 750.
    for (; i + 1 < body.size(); ++i) {
        SCOPED_TRACE(body[i].text);
        EXPECT_NEAR(body[i].xMin, 60.0, 0.01);
        EXPECT_LE(body[i].xMax, pages[0].width - 60.0 + 0.01);  // within page width - 120
        EXPECT_NEAR(Baseline(pages[0], body[i], 18), 750.0 - 20.0 * static_cast<double>(i), 0.5);
        joined += body[i].text;
    }
    // The cut lines, read in order, are the two lines with their characters
    // all present (the word line's spaces aside).
    std::string wordsWithoutSpaces;
    // Spaces are removed from both sides so only the other characters and their order are
    // compared.
    for (char c : words)
        if (c != ' ') wordsWithoutSpaces += c;
    std::string joinedWithoutSpaces;
    for (char c : joined)
        if (c != ' ') joinedWithoutSpaces += c;
    // The check after this takes 18 points, the font size, as the width of one more character: a
    // first piece ending further than that from the right margin would have had room for another.
    EXPECT_EQ(joinedWithoutSpaces, wide + wordsWithoutSpaces);
    // The first piece of the wide line fills the frame: the next character
    // would not have fitted.
    EXPECT_GT(body[1].xMax, pages[0].width - 60.0 - 18.0);
}

TEST_F(PdfReportTest, AVeryLongLineGoesOnOverPagesWhole) {
    std::string huge;
    // 20000 digits and no spaces: the pieces across all pages must join back to the exact string,
    // and "after" must follow the last one.
    for (int i = 0; i < 20000; ++i) huge += static_cast<char>('0' + i % 10);
    const std::vector<PdfPage> pages = Write({huge, "after"});
    ASSERT_GE(pages.size(), 3u);
    std::string joined;
    std::vector<std::string> texts;
    for (const PdfPage& page : pages)
        for (const PdfLine& line : BodyLines(page)) texts.push_back(line.text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "after");
    texts.pop_back();
    for (const std::string& text : texts) joined += text;
    EXPECT_EQ(joined, huge);
}

TEST_F(PdfReportTest, TextTheFontCannotShowIsWrittenAsItCan) {
    // A NUL and control bytes read back as '?', a tab as a space, an accented letter as its plain
    // letter, and each CJK character, invalid byte or euro sign as one '?'.
    const std::vector<std::string> lines = {
        std::string("nul\0byte", 8), "ctrl\x01\x1b\x7f" "end", "tab\there", "Gr\xc3\xbc\xc3\x9f" "e",
        "\xe6\x97\xa5\xe6\x9c\xac", "bad\xff\xfe utf8", "it's `x`", "100 \xe2\x82\xac",
    };
    const std::vector<PdfPage> pages = Write(lines);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> found;
    for (const PdfLine& line : BodyLines(pages[0])) found.push_back(line.text);
    ASSERT_EQ(found.size(), lines.size());
    EXPECT_EQ(found[0], "nul?byte");
    EXPECT_EQ(found[1], "ctrl???end");
    EXPECT_EQ(found[2], "tab here");
    EXPECT_EQ(found[3], "Gru\xc3\x9f" "e");  // the accent goes, the sharp s stays
    EXPECT_EQ(found[4], "??");
    EXPECT_EQ(found[5], "bad?? utf8");
    EXPECT_EQ(found[6], "it's `x`");
    EXPECT_EQ(found[7], "100 ?");
}

TEST_F(PdfReportTest, AFailedSaveSaysWhereAndWhyAndLeavesNoFile) {
    struct Case {
        const char* what;
        std::string path;
        std::string reasonPart;
    };
    test::WriteFile(dir.File("plain"), "x");
    // The reason follows the path after a colon; for a folder as target only ": " is required.
    const Case cases[] = {
        {"missing folder", dir.File("no-such-folder/report.pdf"), ": No such file or directory"},
        {"a file as folder", dir.File("plain/report.pdf"), ": Not a directory"},
        {"a folder as target", dir.Path(), ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = test::FileNames(dir.Path());
        const PdfReportResult result = WritePdfReport(Numbered(3), c.path);
        EXPECT_EQ(result.status, PdfReportStatus::Failed);
        EXPECT_EQ(result.error.rfind(c.path + c.reasonPart, 0), 0u) << result.error;
        // The folder's names must not change: a failed save leaves neither a report nor any other
        // file.
        EXPECT_EQ(test::FileNames(dir.Path()), before);
    }
}

TEST_F(PdfReportTest, AFileThatCannotGrowLeavesThePreviousReportWhole) {
    // A file-size limit stands in for a full disk: the write fails part way.
    test::WriteFile(path, "previous report");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ ignored makes a write past the limit fail with "File too large" instead of ending
    // the test process.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const PdfReportResult result = WritePdfReport(Numbered(2000), path);
    // Limit and handler go back right after the call, before any check or read-back.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result.status, PdfReportStatus::Failed);
    EXPECT_EQ(result.error, path + ": File too large");
    // The earlier content survives and no other file remains, so the failed write neither
    // truncated the old report nor left a partial one.
    EXPECT_EQ(test::ReadFile(path), "previous report");
    EXPECT_EQ(test::FileNames(dir.Path()), (std::set<std::string>{"report.pdf"}));
}

TEST_F(PdfReportTest, AnExistingReportIsReplaced) {
    test::WriteFile(path, "old");
    const std::vector<PdfPage> pages = Write({"new"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(BodyLines(pages[0]).at(0).text, "new");
}

TEST(PdfFileNameTest, DotPdfIsAddedOnlyWhenTheNameLacksItInLowerCase) {
    // ".pdf" is added unless a lower-case ".pdf" appears anywhere in the name, a folder part
    // included: "a.pdf.txt" and "/data/.pdf/report" stay, "X.PDF" and "r.Pdf" gain it.
    const std::pair<std::string, std::string> cases[] = {
        {"report", "report.pdf"},
        {"a.pdf.txt", "a.pdf.txt"},
        {"X.PDF", "X.PDF.pdf"},
        {"/home/op/0012ABCD", "/home/op/0012ABCD.pdf"},
        {"/tmp/x.pdf", "/tmp/x.pdf"},
        {"/data/.pdf/report", "/data/.pdf/report"},
        {"r.Pdf", "r.Pdf.pdf"},
    };
    for (const auto& [typed, saved] : cases) EXPECT_EQ(PdfFileName(typed), saved) << typed;
}

}  // namespace
}  // namespace trelvin::report
