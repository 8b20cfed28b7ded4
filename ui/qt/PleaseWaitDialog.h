#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;

namespace trelvin::ui::qt {

// The caption-less "Please wait" box shown while the protocol is determined:
// one centred line of text in a framed box, centred on the screen, kept above
// the program's windows. It never takes the keyboard focus, has no buttons
// and is closed by the program.
//
//   PleaseWaitDialog box(window);
//   box.ShowNow();          // shown and painted at once
//   ... work with fixed waits ...
//   box.close();
class PleaseWaitDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kText = "Please wait while we try to determine your protocol...";

    explicit PleaseWaitDialog(QWidget* parent = nullptr);

    // Shows the box without activating it and paints it before returning.
    void ShowNow();
    QString Text() const;

protected:
    bool event(QEvent* event) override;

private:
    QLabel* label_;
    QPointer<QWidget> keepActive_;
};

}  // namespace trelvin::ui::qt
