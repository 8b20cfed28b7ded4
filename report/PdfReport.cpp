#include "report/PdfReport.h"

#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include "common/AtomicFile.h"
#include "report/PdfText.h"

namespace trelvin::report {

namespace {

using DocumentPtr = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)>;

std::string LibraryError(HPDF_Doc pdf, const char* what) {
    char code[32];
    snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(HPDF_GetError(pdf)));
    return std::string("the PDF library could not ") + what + " (error " + code + ")";
}

constexpr std::size_t kMaxPiece = 1024;

// Lays the report out page by page.
class PageWriter {
public:
    PageWriter(HPDF_Doc pdf, HPDF_Font font) : pdf_(pdf), font_(font) {}

    // A new page: frame, title, and a text object for the lines.
    bool NewPage() {
        if (page_) HPDF_Page_EndText(page_);
        page_ = HPDF_AddPage(pdf_);
        if (!page_) return false;
        ++pages_;
        HPDF_Page_SetLineWidth(page_, 1.0f);
        width_ = HPDF_Page_GetWidth(page_);
        const HPDF_REAL height = HPDF_Page_GetHeight(page_);
        HPDF_Page_Rectangle(page_, kFrameMargin, kFrameMargin, width_ - 2 * kFrameMargin,
                            height - kFrameMargin - kFrameTopGap);
        HPDF_Page_Stroke(page_);

        HPDF_Page_SetFontAndSize(page_, font_, kTitleSize);
        const HPDF_REAL titleWidth = HPDF_Page_TextWidth(page_, kPdfTitle);
        HPDF_Page_BeginText(page_);
        HPDF_Page_TextOut(page_, (width_ - titleWidth) * 0.5f, height - kTitleDrop, kPdfTitle);
        HPDF_Page_EndText(page_);

        HPDF_Page_BeginText(page_);
        y_ = kFirstBaseline;
        return true;
    }

    // One report line, over as many text lines as it needs.
    bool AddLine(const std::string& text) {
        const char* rest = text.c_str();
        const char* const end = rest + text.size();
        do {
            if (y_ < kLowestBaseline && !NewPage()) return false;
            HPDF_Page_SetFontAndSize(page_, font_, kLineSize);
            // Measured on a bounded copy, so a very long line costs time in
            // proportion to its length: no more than kMaxPiece characters
            // of the narrowest glyph fit in the frame.
            const auto left = static_cast<std::size_t>(end - rest);
            piece_.assign(rest, std::min(left, kMaxPiece));
            std::size_t fits =
                HPDF_Page_MeasureText(page_, piece_.c_str(), width_ - kTextMargins, HPDF_FALSE, nullptr);
            if (fits > piece_.size()) fits = piece_.size();
            if (fits == 0 && left > 0) fits = 1;  // never stall on a glyph wider than the frame
            piece_.resize(fits);
            HPDF_Page_TextOut(page_, kLineX, y_, piece_.c_str());
            y_ -= kLineStep;
            rest += fits;
        } while (rest < end);
        return true;
    }

    void Finish() {
        if (page_) HPDF_Page_EndText(page_);
    }
    int Pages() const { return pages_; }

private:
    HPDF_Doc pdf_;
    HPDF_Font font_;
    HPDF_Page page_ = nullptr;
    HPDF_REAL width_ = 0;
    HPDF_REAL y_ = kFirstBaseline;
    int pages_ = 0;
    std::string piece_;
};

// "<path>: <reason>" for a failed file operation.
std::string FileError(const std::string& path, const AtomicFile& file) {
    if (file.ErrorNumber() != 0) return path + ": " + std::strerror(file.ErrorNumber());
    return path + ": " + file.Error();
}

// Writes the saved document from the library's memory stream into `path`.
bool SaveDocument(HPDF_Doc pdf, const std::string& path, std::string& error) {
    if (HPDF_SaveToStream(pdf) != HPDF_OK) {
        error = path + ": " + LibraryError(pdf, "produce the document");
        return false;
    }
    AtomicFile file(path);
    if (!file.Open()) {
        error = FileError(path, file);
        return false;
    }
    HPDF_ResetStream(pdf);
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        HPDF_UINT32 size = static_cast<HPDF_UINT32>(buffer.size());
        const HPDF_STATUS status =
            HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(buffer.data()), &size);
        if (status != HPDF_OK && status != HPDF_STREAM_EOF) {
            error = path + ": " + LibraryError(pdf, "hand over the document");
            return false;
        }
        if (size > 0 && !file.Write(std::string_view(buffer.data(), size))) {
            error = FileError(path, file);
            return false;
        }
        if (status == HPDF_STREAM_EOF || size == 0) break;
    }
    if (!file.Commit()) {
        error = FileError(path, file);
        return false;
    }
    return true;
}

}  // namespace

PdfReportResult WritePdfReport(const std::vector<std::string>& lines, const std::string& path) {
    PdfReportResult result;
    // Without an error handler the library answers every failure with a
    // status code and carries on; nothing here can make it abort.
    DocumentPtr pdf(HPDF_New(nullptr, nullptr), &HPDF_Free);
    if (!pdf) {
        result.status = PdfReportStatus::NoDocument;
        result.error = kCannotCreateDocumentText;
        return result;
    }
    HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL);
    HPDF_Font font = HPDF_GetFont(pdf.get(), "Helvetica", nullptr);
    if (!font) {
        result.error = path + ": " + LibraryError(pdf.get(), "load the Helvetica font");
        return result;
    }
    PageWriter writer(pdf.get(), font);
    if (!writer.NewPage()) {
        result.error = path + ": " + LibraryError(pdf.get(), "add a page");
        return result;
    }
    for (const std::string& line : lines) {
        if (!writer.AddLine(ToPdfText(line))) {
            result.error = path + ": " + LibraryError(pdf.get(), "add a page");
            return result;
        }
    }
    writer.Finish();
    result.pages = writer.Pages();
    if (!SaveDocument(pdf.get(), path, result.error)) return result;
    result.status = PdfReportStatus::Written;
    return result;
}

std::string PdfFileName(const std::string& typed) {
    if (typed.find(".pdf") != std::string::npos) return typed;
    return typed + ".pdf";
}

}  // namespace trelvin::report
