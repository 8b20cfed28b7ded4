/*
 * Builds the sensor search dialog's widgets and lets SensorSearchDialog drive them through the
 * view calls, each naming a control by an identifier looked up in controls_. Button clicks reach
 * the logic as OnCommand, and results handed in through a notify target on the event gate reach it
 * as OnMessage. Run shows the dialog modally and answers the logic's found flag. A view call whose
 * identifier is unknown, or whose widget is of another kind, changes nothing and reads back a
 * neutral value.
 */
#include "ui/qt/SensorSearchWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt/ColorIndicatorWidget.h"
#include "ui/qt/QtNotifyTarget.h"

namespace trelvin::ui::qt {

namespace id = ctl::search;

namespace {

QString Text(const std::string& text) {
    // A written carriage return is a line break on the screen.
    QString value = QString::fromStdString(text);
    // A CR LF pair becomes two line feeds here, so "a\r\nb" shows with an empty line between;
    // ScreenText in TemplateGeometry turns the pair into one.
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return value;
}

}  // namespace

SensorSearchWindow::SensorSearchWindow(QWidget* parent, UiEventGate& gate, UiWait& wait, CanAdapter& adapter,
                                       SensorConnection& connection, int protocolIndex, int presetBaudCode)
    : QDialog(parent) {
    setModal(true);
    // Object names carry the numeric identifiers, so the dialog and each control can be found by
    // number.
    setObjectName(QString::number(id::kDialogId));
    auto* close = new QPushButton(this);
    auto* rateLabel = new QLabel(this);
    auto* rates = new QComboBox(this);
    auto* start = new QPushButton(this);
    auto* stop = new QPushButton(this);
    auto* progress = new QProgressBar(this);
    auto* status = new ColorIndicatorWidget(this);
    rateLabel->setBuddy(rates);
    progress->setTextVisible(false);
    progress->setAccessibleName(QStringLiteral("Search progress"));
    status->setAlignment(Qt::AlignCenter);
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Forty advances of "M" set the narrowest the status field can get.
    status->setMinimumWidth(status->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 40);
    // The status text changes as the search goes: screen readers read it.
    status->setAccessibleName(QStringLiteral("Search status"));
    // Enter presses Start.
    start->setDefault(true);

    // Every view call finds its widget here through Control, so an identifier missing from this
    // map turns those calls into no-ops.
    controls_ = {{id::kClose, close}, {id::kRateLabel, rateLabel}, {id::kRateList, rates},
                 {id::kStart, start}, {id::kStop, stop},           {id::kProgress, progress},
                 {id::kStatus, status}};
    for (const auto& [control, widget] : controls_) widget->setObjectName(QString::number(control));

    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(rateLabel);
    rateRow->addWidget(rates, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(rateRow);
    left->addWidget(progress);
    left->addWidget(status);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(stop);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);

    // The target has to exist before the logic, which takes it in its constructor; the callback
    // checks logic_ because it is still null until the next statement and null again once the
    // destructor resets it.
    results_ = QtNotifyTarget::Create(this, gate, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (logic_) logic_->OnMessage(message, wParam, lParam);
    });
    logic_ = std::make_unique<SensorSearchDialog>(*this, wait, adapter, connection, protocolIndex, presetBaudCode,
                                                  results_);

    // Clicks reach the logic under the same identifiers the buttons are registered with.
    connect(start, &QPushButton::clicked, this, [this] { logic_->OnCommand(id::kStart); });
    connect(stop, &QPushButton::clicked, this, [this] { logic_->OnCommand(id::kStop); });
    connect(close, &QPushButton::clicked, this, [this] {
        // Close does nothing while searching; otherwise accept ends exec.
        if (!logic_->IsSearching()) accept();
    });

    // Open comes after the widgets, the map and the connections exist, since the logic fills the
    // dialog through the view calls.
    logic_->Open();
    // Read after Open, so the list's accessible name is the text Open gave the label; later
    // changes to the label are not copied.
    rates->setAccessibleName(rateLabel->text());
}

SensorSearchWindow::~SensorSearchWindow() {
    // No result reaches the logic once it has handed the connection back.
    results_->Close();
    // Reset here, after Close, so the logic is destroyed while every widget it may touch still
    // exists.
    logic_.reset();
}

bool SensorSearchWindow::Run(QWidget* parent, UiEventGate& gate, UiWait& wait, CanAdapter& adapter,
                             SensorConnection& connection, int protocolIndex, int presetBaudCode) {
    SensorSearchWindow window(parent, gate, wait, adapter, connection, protocolIndex, presetBaudCode);
    // exec blocks until accept or reject; the found flag is read before this stack window and its
    // logic are destroyed.
    window.exec();
    return window.Logic().WasFound();
}

QWidget* SensorSearchWindow::Control(int control) const {
    auto it = controls_.find(control);
    // nullptr for an identifier not in controls_; callers pass it through qobject_cast or an if,
    // which both handle null.
    return it == controls_.end() ? nullptr : it->second;
}

void SensorSearchWindow::reject() {
    // With no logic the close goes ahead.
    if (logic_ && logic_->IsSearching()) return;
    QDialog::reject();
}

void SensorSearchWindow::SetCaption(const std::string& text) { setWindowTitle(Text(text)); }

void SensorSearchWindow::SetText(int control, const std::string& text) {
    QWidget* widget = Control(control);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(Text(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(Text(text));
        // The status text is also set as the accessible description, so assistive tools get the
        // current status; widgets that are neither buttons nor labels ignore text.
        if (control == id::kStatus) label->setAccessibleDescription(Text(text));
    }
}

void SensorSearchWindow::SetEnabled(int control, bool enabled) {
    if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
}

void SensorSearchWindow::ClearList(int control) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(control))) combo->clear();
}

int SensorSearchWindow::AddListEntry(int control, const std::string& text, int itemData) {
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    if (combo == nullptr) return -1;
    combo->addItem(Text(text), itemData);
    // The new entry's index, e.g. 2 when two entries were already there; -1 for no list. itemData
    // is stored with the entry for ListItemData.
    return combo->count() - 1;
}

int SensorSearchWindow::ListCount(int control) const {
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    return combo ? combo->count() : 0;
}

int SensorSearchWindow::ListItemData(int control, int index) const {
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    // An out-of-range index gives an empty QVariant, which toInt makes 0, the same as for a
    // missing list.
    return combo ? combo->itemData(index).toInt() : 0;
}

int SensorSearchWindow::GetSelection(int control) const {
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    // -1 means no list, or an empty one, for which QComboBox also reports -1.
    return combo ? combo->currentIndex() : -1;
}

void SensorSearchWindow::SetSelection(int control, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(control))) combo->setCurrentIndex(index);
}

void SensorSearchWindow::SetProgressRange(int control, int maximum) {
    // The range always starts at 0, so a position counts steps done out of maximum.
    if (auto* bar = qobject_cast<QProgressBar*>(Control(control))) bar->setRange(0, maximum);
}

void SensorSearchWindow::SetProgressPosition(int control, int position) {
    if (auto* bar = qobject_cast<QProgressBar*>(Control(control))) bar->setValue(position);
}

void SensorSearchWindow::SetBackColor(int control, Rgb colour) {
    // Colours apply only to the coloured status field; other controls ignore them.
    if (auto* field = qobject_cast<ColorIndicatorWidget*>(Control(control))) field->SetBackColor(colour);
}

void SensorSearchWindow::SetTextColor(int control, Rgb colour) {
    if (auto* field = qobject_cast<ColorIndicatorWidget*>(Control(control))) field->SetTextColor(colour);
}

}  // namespace trelvin::ui::qt
