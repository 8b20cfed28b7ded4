#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/PdfReport.h"

namespace trelvin::ui {

class MainTestWindow;
class WindowView;

inline constexpr const char* kNothingToPrintText =
    "There is nothing to print, you must start a test before printing.";
inline constexpr const char* kPdfDialogTitle = "Select PDF file name and location";
inline constexpr const char* kPdfDialogFilter = "PDF Files (*.pdf)|*.pdf||";
inline constexpr uint32_t kPrintDelayMs = 500;

// The lines the reports take: the main window's list box as it is now, the
// Messages of the last test or the communications log, whichever tab shows.
std::vector<std::string> ReportLines(const WindowView& view);

// The Print button: writes the list box lines as the text report into the
// temporary folder, waits 500 ms and hands the file to the shell's print.
// Failures: string 86 (the file cannot be written; nothing is printed),
// string 87 (the shell cannot print; the file stays).
void PrintTextReport(MainTestWindow& window);

// Writes a PDF report; WritePdfReport in the program, a stand-in in tests.
using PdfWriter = std::function<report::PdfReportResult(const std::vector<std::string>& lines,
                                                        const std::string& path)>;

// The Print PDF button: asks for the file name (the serial number proposed),
// adds ".pdf" where the name lacks it and writes the report of every list
// box line. A cancelled dialog or an empty name writes nothing; a failure
// is shown with the path and the reason.
void SavePdfReport(MainTestWindow& window, const PdfWriter& writer = report::WritePdfReport);

// Sets the window's print and printPdf hooks to the two reports.
void AttachReports(MainTestWindow& window);

// The text shown when the PDF report could not be written; `why` is the
// writer's "<path>: <reason>".
std::string PdfNotSavedText(const std::string& why);

}  // namespace trelvin::ui
