/*
 * Builds a modal dialog for the graph settings and registers its controls in `controls_` under the
 * ctl::graphsetup ids. Button clicks are forwarded to `logic_`, and the view calls the logic makes
 * look controls up by id. Each call then acts according to the widget's kind, found with
 * qobject_cast. Run shows the dialog and returns exec's result. Cancelling, with the button, the
 * Escape key or the window's close, always goes through the logic, and the dialog ends only
 * through Close.
 */
#include "ui/qt/GraphSetupWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace trelvin::ui {

namespace id = ctl::graphsetup;

GraphSetupWindow::GraphSetupWindow(QWidget* parent, LiveGraph& graph, FileDialogs& files, MessageService& messages)
    : QDialog(parent), logic_(*this, graph, files, messages) {
    setModal(true);
    auto* autoscale = new QCheckBox(this);
    auto* yMaxLabel = new QLabel(this);
    auto* yMax = new QLineEdit(this);
    auto* yMinLabel = new QLabel(this);
    auto* yMin = new QLineEdit(this);
    auto* sizeLabel = new QLabel(this);
    auto* size = new QLineEdit(this);
    // Digits only, as typed; pasted text is checked by the logic.
    size->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), size));
    auto* ok = new QPushButton(this);
    auto* cancel = new QPushButton(this);
    auto* exportButton = new QPushButton(this);
    ok->setDefault(true);
    yMaxLabel->setBuddy(yMax);
    yMinLabel->setBuddy(yMin);
    sizeLabel->setBuddy(size);

    // Control returns nullptr for any id not in this map, so the view calls ignore unknown ids.
    controls_ = {{id::kAutoscale, autoscale}, {id::kYMaxLabel, yMaxLabel}, {id::kYMax, yMax},
                 {id::kYMinLabel, yMinLabel}, {id::kYMin, yMin},           {id::kBufferSizeLabel, sizeLabel},
                 {id::kBufferSize, size},     {id::kOk, ok},               {id::kCancel, cancel},
                 {id::kExport, exportButton}};

    auto* fields = new QGridLayout;
    fields->addWidget(autoscale, 0, 0, 1, 2);
    fields->addWidget(yMaxLabel, 1, 0);
    fields->addWidget(yMax, 1, 1);
    fields->addWidget(yMinLabel, 2, 0);
    fields->addWidget(yMin, 2, 1);
    fields->addWidget(sizeLabel, 3, 0);
    fields->addWidget(size, 3, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    auto* top = new QHBoxLayout(this);
    top->addLayout(fields, 1);
    top->addLayout(buttons);

    // The `clicked` signal fires only for user clicks, so the logic's own SetChecked does not call
    // back into it.
    connect(autoscale, &QCheckBox::clicked, this, [this] { logic_.OnAutoscaleClicked(); });
    connect(ok, &QPushButton::clicked, this, [this] { logic_.OnOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { logic_.OnCancel(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { logic_.OnExport(); });

    // OnInit runs only after `controls_` is filled, because the logic reaches the controls through
    // it. The labels are created without text, and their texts come from the logic here.
    logic_.OnInit();
    // The edits name themselves after their labels for screen readers.
    yMax->setAccessibleName(yMaxLabel->text());
    yMin->setAccessibleName(yMinLabel->text());
    size->setAccessibleName(sizeLabel->text());
}

int GraphSetupWindow::Run(QWidget* parent, LiveGraph& graph, FileDialogs& files, MessageService& messages) {
    GraphSetupWindow window(parent, graph, files, messages);
    // exec returns Accepted or Rejected, depending on the flag given to Close.
    return window.exec();
}

QWidget* GraphSetupWindow::Control(int control) const {
    auto it = controls_.find(control);
    return it == controls_.end() ? nullptr : it->second;
}

void GraphSetupWindow::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void GraphSetupWindow::SetText(int control, const std::string& text) {
    const QString value = QString::fromStdString(text);
    QWidget* widget = Control(control);
    // Line edits are checked first, then buttons (the checkbox and the push buttons), then labels.
    // An id of any other kind is ignored, and GetText returns an empty string for it.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    }
}

std::string GraphSetupWindow::GetText(int control) const {
    QWidget* widget = Control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    return {};
}

void GraphSetupWindow::SetChecked(int control, bool checked) {
    if (auto* box = qobject_cast<QAbstractButton*>(Control(control))) box->setChecked(checked);
}

bool GraphSetupWindow::IsChecked(int control) const {
    auto* box = qobject_cast<QAbstractButton*>(Control(control));
    // Any id that is not a button reads as unchecked.
    return box != nullptr && box->isChecked();
}

void GraphSetupWindow::SetEnabled(int control, bool enabled) {
    if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
}

void GraphSetupWindow::FocusAndSelectAll(int control) {
    QWidget* widget = Control(control);
    if (widget == nullptr) return;
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->selectAll();  // also scrolls the text into view
    }
}

void GraphSetupWindow::Close(bool accepted) {
    if (accepted) {
        accept();
    } else {
        // This calls the base class directly, because this class's own reject is sent back to the
        // logic.
        QDialog::reject();
    }
}

// The Escape key and the window's close button both come here. The logic decides whether the
// dialog actually closes.
void GraphSetupWindow::reject() { logic_.OnCancel(); }

}  // namespace trelvin::ui
