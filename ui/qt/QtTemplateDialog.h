#pragma once

#include <QDialog>
#include <QHash>

#include <functional>

#include "ui/DialogTemplates.h"
#include "ui/WindowView.h"

namespace trelvin::ui::qt {

// A small dialog's widgets built from its template: every control placed
// from its dialog-unit rectangle with the dialog font's base units, with its
// caption, or its accessible name when it has none. It implements the window
// view for the controls such dialogs have (labels, edit fields, read-only
// fields, push buttons, drop-down lists, group boxes, check boxes, progress
// bars) and holds no decisions: button and check box clicks go to the command
// handler by control identifier, and every way of closing runs the close
// handler once before the dialog ends.
//
// Keys, as the dialogs had them: Escape closes; Enter on a focused button
// presses it; Enter elsewhere runs the Enter handler (none: nothing). No
// button is a default button.
class QtTemplateDialog : public QDialog, public WindowView {
    Q_OBJECT
public:
    explicit QtTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~QtTemplateDialog() override;

    const DialogTemplate& Template() const { return template_; }
    DialogBaseUnits BaseUnits() const { return units_; }
    // The widget of control `id`, or nullptr.
    QWidget* Control(int id) const;

    void SetCommandHandler(std::function<void(int id)> handler) { onCommand_ = std::move(handler); }
    void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
    void SetEnterHandler(std::function<void()> handler) { onEnter_ = std::move(handler); }

    // WindowView
    void SetCaption(const std::string& text) override;
    void PostClose() override;
    void SetText(int id, const std::string& text) override;
    std::string GetText(int id) const override;
    void SetVisible(int id, bool visible) override;
    bool IsVisible(int id) const override;
    void SetEnabled(int id, bool enabled) override;
    bool IsEnabled(int id) const override;
    Rect GetControlRect(int id) const override;
    void SetFocus(int id, bool selectAll = false) override;
    void SetProgressRange(int id, int maximum) override;
    void SetProgressPosition(int id, int position) override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void ClearList(int id) override;
    int AddListEntry(int id, const std::string& text, int itemData = 0) override;
    int ListCount(int id) const override;
    std::string ListText(int id, int index) const override;
    int ListItemData(int id, int index) const override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override;
    // The small dialogs have no log list, tabs or indicators: these do nothing.
    void ShowLogLines(int, const CommLog&, std::size_t) override {}
    void AddTab(int, const std::string&) override {}
    int GetCurrentTab(int) const override { return -1; }
    void SetBackColor(int, Rgb) override {}
    Rgb GetBackColor(int) const override { return {}; }
    void SetTextColor(int, Rgb) override {}
    Rgb GetTextColor(int) const override { return {}; }

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* MakeControl(const ControlTemplate& c);
    void Command(int id);

    const DialogTemplate& template_;
    DialogBaseUnits units_;
    QHash<int, QWidget*> controls_;
    std::function<void(int)> onCommand_;
    std::function<void()> onClose_;
    std::function<void()> onEnter_;
    bool closing_ = false;
};

}  // namespace trelvin::ui::qt
