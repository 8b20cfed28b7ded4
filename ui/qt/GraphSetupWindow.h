#pragma once

#include <QDialog>

#include <map>

#include "ui/GraphSetupDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QLabel;

namespace trelvin {
class MessageService;
}

namespace trelvin::ui {

class FileDialogs;
class LiveGraph;

// The "Setup Graph..." dialog's window: the widgets of dialog 106, wired to
// GraphSetupDialog, which decides everything.
class GraphSetupWindow final : public QDialog, public GraphSetupView {
    Q_OBJECT
public:
    GraphSetupWindow(QWidget* parent, LiveGraph& graph, FileDialogs& files, MessageService& messages);

    // Runs the dialog modally; answers QDialog::Accepted after OK.
    static int Run(QWidget* parent, LiveGraph& graph, FileDialogs& files, MessageService& messages);

    void SetCaption(const std::string& text) override;
    void SetText(int id, const std::string& text) override;
    std::string GetText(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void SetEnabled(int id, bool enabled) override;
    void FocusAndSelectAll(int id) override;
    void Close(bool accepted) override;
    // Escape and the title bar's close: Cancel.
    void reject() override;

    // The control with identifier `id` (nullptr for none), for tests.
    QWidget* Control(int id) const;
    GraphSetupDialog& Logic() { return logic_; }

private:
    GraphSetupDialog logic_;
    std::map<int, QWidget*> controls_;
};

}  // namespace trelvin::ui
