/*
 * Runs the graph setup dialog through a GraphSetupView, reading and writing the graph's buffer
 * size and Y-axis scaling through LiveGraph and exporting the graph's samples. OnInit fills the
 * fields from the graph and from the stored scaling. OnAutoscaleClicked keeps the limit fields in
 * step with the check box. OnOk checks every field before it changes anything, and each refused
 * entry goes through Refuse, which warns and leaves the dialog open on that field.
 */
#include "ui/GraphSetupDialog.h"

#include <cctype>

#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "ui/DecimalText.h"
#include "ui/LiveGraph.h"
#include "ui/SampleExport.h"
#include "ui/UiServices.h"

namespace trelvin::ui {

namespace {

// Caption of every message box this dialog shows.
constexpr const char* kCaption = "Trelvin";

// The text's leading decimal integer (blanks and a sign allowed before it),
// as C's atoi reads it but without its overflow: a number beyond the range
// of 64 bits stays at the limit, so a huge entry is seen as huge.
int64_t LeadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // For "  -42x" the blanks are skipped, the sign is taken and the result is -42; text with no
    // digits, such as "abc" or "+", gives 0.
    int64_t value = 0;
    constexpr int64_t kLimit = INT64_MAX / 10 - 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Once value reaches kLimit, further digits are ignored, so the multiply by 10 can never
        // overflow.
        if (value < kLimit) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

GraphSetupDialog::GraphSetupDialog(GraphSetupView& view, LiveGraph& graph, FileDialogs& files,
                                   MessageService& messages)
    : view_(view), graph_(graph), files_(files), messages_(messages) {}

void GraphSetupDialog::OnInit() {
    namespace id = ctl::graphsetup;
    view_.SetCaption(Msg(72));
    view_.SetText(id::kAutoscale, Msg(75));
    view_.SetText(id::kYMaxLabel, Msg(76));
    view_.SetText(id::kYMinLabel, Msg(77));
    view_.SetText(id::kBufferSizeLabel, Msg(78));
    view_.SetText(id::kOk, Msg(79));
    view_.SetText(id::kCancel, Msg(80));
    view_.SetText(id::kExport, Msg(101));

    // Remembered so that OnOk resizes the buffer, which also empties it, only when the operator
    // changed the size.
    initialSize_ = graph_.BufferSize();
    view_.SetText(id::kBufferSize, std::to_string(initialSize_));

    double yMin = 0.0, yMax = 0.0;
    const int32_t autoscale = graph_.GetScaleSettings(yMin, yMax);
    // Only an autoscale value of exactly 1 checks the box.
    view_.SetChecked(id::kAutoscale, autoscale == 1);
    view_.SetText(id::kYMax, FormatFixed(yMax, 3));
    view_.SetText(id::kYMin, FormatFixed(yMin, 3));
    // Run last so that a checked box blanks and disables the limit fields that were just filled.
    ApplyAutoscaleRule();
}

void GraphSetupDialog::OnAutoscaleClicked() { ApplyAutoscaleRule(); }

void GraphSetupDialog::ApplyAutoscaleRule() {
    namespace id = ctl::graphsetup;
    if (view_.IsChecked(id::kAutoscale)) {
        view_.SetText(id::kYMax, "");
        view_.SetText(id::kYMin, "");
        view_.SetEnabled(id::kYMax, false);
        view_.SetEnabled(id::kYMin, false);
        return;
    }
    // Unchecking the box reloads the stored limits, so limits typed before the box was checked are
    // not kept.
    double yMin = 0.0, yMax = 0.0;
    graph_.GetScaleSettings(yMin, yMax);
    view_.SetText(id::kYMax, FormatFixed(yMax, 3));
    view_.SetText(id::kYMin, FormatFixed(yMin, 3));
    view_.SetEnabled(id::kYMax, true);
    view_.SetEnabled(id::kYMin, true);
}

void GraphSetupDialog::Refuse(int field, int message) {
    // The message is modal, and the field is focused only after the operator closes it.
    messages_.Show(Msg(message), kCaption, MessageIcon::Warning, MessageButtons::Ok);
    view_.FocusAndSelectAll(field);
}

void GraphSetupDialog::OnOk() {
    namespace id = ctl::graphsetup;
    const std::string sizeText = view_.GetText(id::kBufferSize);
    if (sizeText.empty()) {
        return Refuse(id::kBufferSize, 32);
    }
    // Only the leading integer counts, so "12abc" is read as 12 and accepted.
    const int64_t size = LeadingInteger(sizeText);
    // Beside sizes below 1, a size the graph cannot hold (beyond what the
    // memory allows) is an invalid entry too.
    if (size < 1 || !graph_.AcceptsBufferSize(size)) {
        return Refuse(id::kBufferSize, 74);
    }
    const bool automatic = view_.IsChecked(id::kAutoscale);
    double yMax = 0.0, yMin = 0.0;
    // Limits are read only for fixed scaling; under autoscale both stay 0 and are stored as 0 by
    // SetScale.
    if (!automatic) {
        const std::string maxText = view_.GetText(id::kYMax);
        if (maxText.empty()) {
            return Refuse(id::kYMax, 32);
        }
        yMax = TextToDouble(maxText);
        const std::string minText = view_.GetText(id::kYMin);
        if (minText.empty()) {
            return Refuse(id::kYMin, 32);
        }
        yMin = TextToDouble(minText);
    }
    // The resize comes after every field is checked and before SetScale, so a refused resize
    // leaves the stored scaling unchanged.
    if (size != initialSize_) {
        graph_.Resize(static_cast<int32_t>(size));
        // The memory may still run short: the graph then keeps its old size.
        if (graph_.BufferSize() != size) {
            return Refuse(id::kBufferSize, 74);
        }
    }
    // 1.0 stores autoscale and 0.0 stores fixed limits.
    graph_.SetScale(automatic ? 1.0 : 0.0, yMin, yMax);
    view_.Close(true);
}

void GraphSetupDialog::OnCancel() { view_.Close(false); }

void GraphSetupDialog::OnExport() {
    const std::optional<std::string> path = files_.SaveFile(Msg(101), Msg(102), "");
    // No path, or an empty one, means the operator cancelled, and nothing is written.
    if (!path || path->empty()) {
        return;
    }
    int32_t count = 0;
    // count receives the number of samples held, and points refers to count values.
    const double* points = graph_.GetPoints(count);
    // A nonzero result is an error code, shown in the message together with the path.
    if (const int error = WriteSamplesCsv(*path, points, count); error != 0) {
        messages_.Show(FormatText(Msg(103), path->c_str(), error), kCaption, MessageIcon::Error,
                       MessageButtons::Ok);
    }
}

}  // namespace trelvin::ui
