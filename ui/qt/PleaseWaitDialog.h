#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

#include "ui/PleaseWait.h"

class QLabel;

namespace trelvin::ui::qt {

// The caption-less "Please wait" box shown while the protocol is determined:
// one centred line of text in a framed box, centred on the screen, kept above
// the program's windows. It never takes the keyboard focus, has no buttons
// and is closed by the program.
//
// Built from the please-wait template (dialog 109) in dialog units with
// the font's base units. It is the PleaseWaitView of the window logic:
//
//   PleaseWaitDialog dialog(window);
//   {
//       PleaseWaitBox box(dialog);   // shown and painted at once
//       ... work with fixed waits ...
//   }                                // closed
class PleaseWaitDialog final : public QDialog, public PleaseWaitView {
    Q_OBJECT
public:
    static constexpr const char* kText = PleaseWaitTemplate::kText;

    explicit PleaseWaitDialog(QWidget* parent = nullptr);

    // PleaseWaitView: shows the box with `text` without activating it and
    // paints it before returning; closes it.
    void ShowAndPaint(const std::string& text) override;
    void Close() override;

    // Shows the box with its current text, as ShowAndPaint does.
    void ShowNow();
    QString Text() const;

protected:
    bool event(QEvent* event) override;

private:
    QLabel* label_;
    QPointer<QWidget> keepActive_;
};

}  // namespace trelvin::ui::qt
