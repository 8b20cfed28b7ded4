#pragma once

#include <QDialog>

#include <map>
#include <memory>

#include "ui/SensorSearchDialog.h"

namespace trelvin::ui::qt {

class QtNotifyTarget;
class UiEventGate;

// The Search For Sensor dialog's window (dialog 104): the rate list, Start
// Search, Stop Search, Close, the progress bar and the coloured status
// field, wired to SensorSearchDialog, which decides everything. The
// connection's probe results reach the logic through the UI thread's event
// gate. While a search runs the dialog cannot be closed (Close is disabled,
// and Escape or the title bar's close are refused), so no probe's result is
// ever left without its dialog.
class SensorSearchWindow final : public QDialog, public SensorSearchView {
    Q_OBJECT
public:
    SensorSearchWindow(QWidget* parent, UiEventGate& gate, UiWait& wait, CanAdapter& adapter,
                       SensorConnection& connection, int protocolIndex, int presetBaudCode);
    ~SensorSearchWindow() override;

    // Runs the dialog modally; answers its found flag.
    static bool Run(QWidget* parent, UiEventGate& gate, UiWait& wait, CanAdapter& adapter,
                    SensorConnection& connection, int protocolIndex, int presetBaudCode);

    // SensorSearchView
    void SetCaption(const std::string& text) override;
    void SetText(int id, const std::string& text) override;
    void SetEnabled(int id, bool enabled) override;
    void ClearList(int id) override;
    int AddListEntry(int id, const std::string& text, int itemData) override;
    int ListCount(int id) const override;
    int ListItemData(int id, int index) const override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override;
    void SetProgressRange(int id, int maximum) override;
    void SetProgressPosition(int id, int position) override;
    void SetBackColor(int id, Rgb colour) override;
    void SetTextColor(int id, Rgb colour) override;

    // Escape and the title bar's close: refused while a search runs.
    void reject() override;

    // The control with identifier `id` (nullptr for none), for tests.
    QWidget* Control(int id) const;
    SensorSearchDialog& Logic() { return *logic_; }

private:
    std::map<int, QWidget*> controls_;
    std::shared_ptr<QtNotifyTarget> results_;
    std::unique_ptr<SensorSearchDialog> logic_;
};

}  // namespace trelvin::ui::qt
