#pragma once

#include <cstdint>
#include <string>

namespace trelvin {
class MessageService;
}

namespace trelvin::ui {

class FileDialogs;
class LiveGraph;

// Controls of the graph setup dialog (dialog 106).
namespace ctl::graphsetup {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAutoscale = 1047;       // check box
inline constexpr int kYMaxLabel = 1048;
inline constexpr int kYMax = 1049;            // edit
inline constexpr int kYMinLabel = 1050;
inline constexpr int kYMin = 1051;            // edit
inline constexpr int kBufferSizeLabel = 1052;
inline constexpr int kBufferSize = 1053;      // edit, digits only
inline constexpr int kExport = 1054;          // button
}  // namespace ctl::graphsetup

// What the dialog's logic sees of its window.
class GraphSetupView {
public:
    virtual ~GraphSetupView() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual std::string GetText(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetEnabled(int id, bool enabled) = 0;
    // Gives control `id` the focus, selects its whole text and scrolls it
    // into view.
    virtual void FocusAndSelectAll(int id) = 0;
    // Ends the dialog (accepted: OK).
    virtual void Close(bool accepted) = 0;
};

// "Setup Graph...": the buffer size and Y-axis scaling of the graph's current
// channel, and the export of its samples. OK applies and saves at once;
// Cancel changes nothing.
class GraphSetupDialog {
public:
    GraphSetupDialog(GraphSetupView& view, LiveGraph& graph, FileDialogs& files, MessageService& messages);

    // Fills the controls from the graph and its stored scaling.
    void OnInit();
    // Check box 1047 clicked.
    void OnAutoscaleClicked();
    // Validates, applies, saves and closes; on an invalid entry says so,
    // puts the focus on the field and stays open.
    void OnOk();
    void OnCancel();
    // Button 1054: the samples to a CSV file the operator chooses.
    void OnExport();

private:
    void ApplyAutoscaleRule();
    void Refuse(int field, int message);

    GraphSetupView& view_;
    LiveGraph& graph_;
    FileDialogs& files_;
    MessageService& messages_;
    int32_t initialSize_ = 0;
};

}  // namespace trelvin::ui
