/*
 * Print and Print PDF actions of the main window. Each first refuses with a warning when the line
 * list is empty. It then collects the list's lines through ReportLines and hands them to a writer:
 * either the text report followed by the shell's print, or a PDF writer at a path picked in a save
 * dialog. AttachReports binds both actions to the window's hooks, and the window reaches them
 * through those hooks.
 */
#include "ui/ReportActions.h"

#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "report/TextReport.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/UiServices.h"
#include "ui/WindowView.h"

namespace trelvin::ui {

namespace {

constexpr int kCannotOpenFileMsg = 86;
constexpr int kCannotPrintMsg = 87;

void ShowWarning(MainTestWindow& window, const std::string& text) {
    window.Services().messages.Show(text, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
}

// Answers true, after warning the operator, when the line list holds no line; callers stop on
// true.
bool ListIsEmpty(MainTestWindow& window) {
    if (window.View().ListCount(ctl::kLineList) > 0) return false;
    ShowWarning(window, kNothingToPrintText);
    return true;
}

}  // namespace

std::vector<std::string> ReportLines(const WindowView& view) {
    const int count = view.ListCount(ctl::kLineList);
    std::vector<std::string> lines;
    // A negative count would wrap when cast to size_t, so nothing is reserved then.
    lines.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) lines.push_back(view.ListText(ctl::kLineList, i));
    return lines;
}

void PrintTextReport(MainTestWindow& window) {
    if (ListIsEmpty(window)) return;
    UiServices& services = window.Services();
    const std::string path = report::TextReportPath();
    const report::TextReportResult written = report::WriteTextReport(ReportLines(window.View()), path);
    if (!written.ok) {
        // The file could not be written, so nothing is printed; the message names the path and the
        // error number the write returned.
        ShowWarning(window, FormatText(Msg(kCannotOpenFileMsg), path.c_str(), written.errorNumber));
        return;
    }
    // The pause falls between writing the file and asking the shell to print it.
    services.wait.WaitMs(kPrintDelayMs);
    const std::string why = services.shell.PrintFile(path);
    // An empty answer from PrintFile means printing went ahead; otherwise the reason follows the
    // catalogue text on a new line, and the written file stays.
    if (!why.empty()) {
        ShowWarning(window, FormatText(Msg(kCannotPrintMsg), path.c_str(), services.shell.LastPrintError()) +
                                "\r" + why);
    }
}

void SavePdfReport(MainTestWindow& window, const PdfWriter& writer) {
    if (ListIsEmpty(window)) return;
    UiServices& services = window.Services();
    const std::optional<std::string> chosen =
        services.files.SaveFile(kPdfDialogTitle, kPdfDialogFilter, window.GetSerialText());
    // A cancelled dialog gives no value and an empty name gives an empty string; both end without
    // writing anything.
    if (!chosen || chosen->empty()) return;
    const std::string path = report::PdfFileName(*chosen);
    const report::PdfReportResult result = writer(ReportLines(window.View()), path);
    // Written ends silently; NoDocument shows its fixed text with no caption or icon; Failed shows
    // the writer's reason under a warning.
    switch (result.status) {
        case report::PdfReportStatus::Written: return;
        case report::PdfReportStatus::NoDocument:
            services.messages.Show(report::kCannotCreateDocumentText, "", MessageIcon::None, MessageButtons::Ok);
            return;
        case report::PdfReportStatus::Failed: ShowWarning(window, PdfNotSavedText(result.error)); return;
    }
}

void AttachReports(MainTestWindow& window) {
    MainTestWindow::Hooks& hooks = window.GetHooks();
    hooks.print = [](MainTestWindow& w) { PrintTextReport(w); };
    // The default argument supplies report::WritePdfReport as the writer.
    hooks.printPdf = [](MainTestWindow& w) { SavePdfReport(w); };
}

std::string PdfNotSavedText(const std::string& why) {
    return "The PDF report could not be saved.\r" + why;
}

}  // namespace trelvin::ui
