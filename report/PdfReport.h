#pragma once

#include <string>
#include <vector>

namespace trelvin::report {

inline constexpr const char* kPdfTitle = "VKT Trelvin Report";
inline constexpr const char* kCannotCreateDocumentText = "error: cannot create PdfDoc object";

// Page geometry in points (A4 portrait, origin at the bottom left).
inline constexpr float kFrameMargin = 50.0f;       // frame from (50, 50)
inline constexpr float kFrameTopGap = 60.0f;       // frame top: page height - 60
inline constexpr float kTitleSize = 24.0f;
inline constexpr float kTitleDrop = 50.0f;         // title baseline: page height - 50
inline constexpr float kLineSize = 18.0f;
inline constexpr float kLineX = 60.0f;
inline constexpr float kFirstBaseline = 750.0f;
inline constexpr float kLineStep = 20.0f;
inline constexpr float kTextMargins = 120.0f;      // a line gets page width - 120
// The lowest baseline inside the frame: the descenders of an 18-point line
// stay above the frame's bottom edge. Lines 0-34 fit on a page.
inline constexpr float kLowestBaseline = kFrameMargin + kLineStep;

enum class PdfReportStatus {
    Written,
    NoDocument,  // the PDF library could not create a document
    Failed,      // building or saving failed; `error` says why
};

struct PdfReportResult {
    PdfReportStatus status = PdfReportStatus::Failed;
    std::string error;  // "<path>: <reason>", or the fixed text; empty after success
    int pages = 0;      // pages written
    bool ok() const { return status == PdfReportStatus::Written; }
};

// Writes the PDF report of `lines` to `path` (an existing file is replaced).
//
// Every page has the frame and the centred title; the lines follow one
// another at x = 60 from baseline 750 down in steps of 20, each drawn in
// 18-point Helvetica. A line wider than the frame (page width - 120) is cut
// at the last character that fits and continues on the next line. When the
// next baseline would fall below the frame, the report goes on at the top
// of a new page, so every character of every line is in the document.
// Characters the built-in font cannot show are written as ToPdfText says.
//
// The file appears only when it is complete: a failure (unwritable folder,
// disk full) leaves the previous file, or none, and says why in `error`
// ("<path>: <reason>").
PdfReportResult WritePdfReport(const std::vector<std::string>& lines, const std::string& path);

// The file name a PDF report is saved under: the name as typed when it
// contains ".pdf" (lower case, anywhere), else the name with ".pdf" added.
std::string PdfFileName(const std::string& typed);

}  // namespace trelvin::report
