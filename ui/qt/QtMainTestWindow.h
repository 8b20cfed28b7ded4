#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>

#include "ui/DialogTemplates.h"
#include "ui/WindowView.h"

class QAbstractButton;
class QButtonGroup;

namespace trelvin::ui::qt {

class ColorIndicatorWidget;
class LineListView;

// The main test window's widgets: a dialog built from the template of layout
// 102 or 107, every control placed from its dialog-unit rectangle with the
// dialog font's base units. It implements the window view and holds no
// decisions: user actions go to the command handler by control identifier
// (button and radio clicks, list selections the user makes, tab changes),
// and a close request goes to the close handler before the window closes.
class QtMainTestWindow : public QDialog, public WindowView {
    Q_OBJECT
public:
    explicit QtMainTestWindow(int layout, QWidget* parent = nullptr);
    ~QtMainTestWindow() override;

    int Layout() const { return template_.resourceId; }
    const DialogTemplate& Template() const { return template_; }
    DialogBaseUnits BaseUnits() const { return units_; }

    // The widget of control `id`, or nullptr.
    QWidget* Control(int id) const;
    // Control `id`'s template rectangle in client pixels (the graph takes
    // the placeholder's).
    Rect ControlRect(int id) const;

    // Shows the logo in control 1060 and sets the window icon; false when
    // the logo could not be loaded (the window goes on without it).
    bool LoadArtwork(const QString& logoPath = QStringLiteral(":/trelvin/logo.png"),
                     const QString& iconPath = QStringLiteral(":/trelvin/icon.png"));

    void SetCommandHandler(std::function<void(int id)> handler) { onCommand_ = std::move(handler); }
    void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

    // WindowView
    void SetCaption(const std::string& text) override;
    void PostClose() override;
    void SetText(int id, const std::string& text) override;
    std::string GetText(int id) const override;
    void SetVisible(int id, bool visible) override;
    bool IsVisible(int id) const override;
    void SetEnabled(int id, bool enabled) override;
    bool IsEnabled(int id) const override;
    Rect GetControlRect(int id) const override { return ControlRect(id); }
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void ClearList(int id) override;
    int AddListEntry(int id, const std::string& text, int itemData = 0) override;
    int ListCount(int id) const override;
    std::string ListText(int id, int index) const override;
    int ListItemData(int id, int index) const override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override;
    void ShowLogLines(int id, const CommLog& log, std::size_t lineCount) override;
    void AddTab(int id, const std::string& text) override;
    int GetCurrentTab(int id) const override;
    void SelectTab(int id, int tab) override;
    void SetBackColor(int id, Rgb colour) override;
    Rgb GetBackColor(int id) const override;
    void SetTextColor(int id, Rgb colour) override;
    Rgb GetTextColor(int id) const override;

signals:
    // Once, after the window's first paint.
    void firstPainted();

public slots:
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Build();
    QWidget* MakeControl(const ControlTemplate& c);
    void Command(int id);
    ColorIndicatorWidget* Indicator(int id) const;
    LineListView* ListBox(int id) const;

    const DialogTemplate& template_;
    DialogBaseUnits units_;
    QHash<int, QWidget*> controls_;
    QHash<int, QButtonGroup*> radioGroups_;
    std::function<void(int)> onCommand_;
    std::function<void()> onClose_;
    bool painted_ = false;
    bool closing_ = false;
};

}  // namespace trelvin::ui::qt
