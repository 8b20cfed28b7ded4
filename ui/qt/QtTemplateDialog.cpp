/*
 * Builds a fixed-size modal Qt dialog from a dialog template and exposes its widgets to view logic
 * by control identifier. The constructor measures the dialog font's base units, converts each
 * control's dialog-unit rectangle to pixels and creates one widget per control through
 * MakeControl, storing it in controls_. Each WindowView method looks the widget up with Control
 * and acts only when qobject_cast finds the widget type it expects. An unknown identifier or an
 * unsuitable widget therefore does nothing, or returns an empty, zero or -1 value. Clicks reach
 * the command handler, keyPressEvent routes Enter, and done runs the close handler once.
 */
#include "ui/qt/QtTemplateDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "ui/qt/TemplateGeometry.h"

namespace trelvin::ui::qt {

// template_ is held by reference, so the template passed in must outlive the dialog.
QtTemplateDialog::QtTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      template_(dialogTemplate) {
    setObjectName(QStringLiteral("Dialog%1").arg(template_.resourceId));
    setModal(true);
    setFont(DialogFont(template_));
    // The base units are measured after setFont, because they come from the dialog's own font; the
    // dialog size and every control rectangle are converted with them.
    units_ = MeasureBaseUnits(font());
    setFixedSize(DluToPixelsX(template_.width, units_), DluToPixelsY(template_.height, units_));
    for (const ControlTemplate& c : template_.controls) {
        QWidget* w = MakeControl(c);
        w->setObjectName(QStringLiteral("control%1").arg(c.id));
        w->setEnabled(c.enabled);
        w->setVisible(c.visible);
        if (!c.accessibleName.empty()) {
            // A live-text control gets the name as its accessible description; any other control
            // gets it as its accessible name.
            if (c.style & style::kLiveText) {
                w->setAccessibleDescription(QString::fromStdString(c.accessibleName));
            } else {
                w->setAccessibleName(QString::fromStdString(c.accessibleName));
            }
        }
        controls_.insert(c.id, w);
        w->raise();  // creation order is stacking order
    }
}

QtTemplateDialog::~QtTemplateDialog() = default;

QWidget* QtTemplateDialog::MakeControl(const ControlTemplate& c) {
    const QRect rect = ToQRect(ToPixels(c.rect, units_));
    // Captions of labels, buttons, check boxes and group boxes go through ScreenText; edit and
    // text fields never show a caption.
    const QString caption = ScreenText(c.Caption());
    QWidget* w = nullptr;
    switch (c.kind) {
    case ControlKind::GroupBox:
        w = new QGroupBox(caption, this);
        break;
    case ControlKind::ReadOnlyField:
        if (c.style & style::kMultiLine) {
            auto* text = new QPlainTextEdit(this);
            text->setReadOnly(true);
            text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            // A path has no blanks to wrap at: it breaks anywhere.
            text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            w = text;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setReadOnly(true);
            w = edit;
        }
        break;
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, this);
        // With autoDefault off, a focused button never becomes the dialog's default button, so
        // Enter is decided only by keyPressEvent.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id = c.id] { Command(id); });
        w = button;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(caption, this);
        // Plain text keeps a caption containing markup characters from being read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((c.style & style::kCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        w = label;
        break;
    }
    case ControlKind::DropDownList: {
        auto* combo = new QComboBox(this);
        combo->setEditable(false);
        // The template's height is the dropped-down list's; the closed box
        // is as high as the font needs.
        const int lineHeight = QFontMetrics(font()).height() + 2;
        // Example: with a font height of 14, a line is 16 px, and a 100 px template height gives
        // 100 / 16 − 1 = 5 visible items. Any height under two lines gives 1.
        combo->setMaxVisibleItems(std::max(1, rect.height() / std::max(1, lineHeight) - 1));
        w = combo;
        // The drop-down list returns here with its own closed-box height, skipping the
        // template-rectangle geometry applied below.
        w->setGeometry(rect.x(), rect.y(), rect.width(), combo->sizeHint().height());
        return w;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        if (c.style & style::kPassword) edit->setEchoMode(QLineEdit::Password);
        w = edit;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, this);
        // clicked fires only on a user's click, not on setChecked, so SetChecked from the logic
        // does not come back as a command.
        connect(box, &QCheckBox::clicked, this, [this, id = c.id] { Command(id); });
        w = box;
        break;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(this);
        // The bar starts at 0..100 until SetProgressRange gives it the real range.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        w = bar;
        break;
    }
    default: {
        // Kinds the small dialogs do not use: a plain label keeps the place.
        auto* label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
        w = label;
        break;
    }
    }
    w->setGeometry(rect);
    return w;
}

// QHash::value with a default returns nullptr for an unknown id without adding an entry.
QWidget* QtTemplateDialog::Control(int id) const { return controls_.value(id, nullptr); }

void QtTemplateDialog::Command(int id) {
    if (onCommand_) onCommand_(id);
}

void QtTemplateDialog::done(int result) {
    // Every way of closing (Close, Escape, the title bar, a posted close
    // request) runs the close handler once, before the dialog ends.
    if (!closing_) {
        // closing_ is set before the handler runs, so a handler that itself closes the dialog does
        // not run again; it is never reset, so the handler runs at most once for each dialog.
        closing_ = true;
        if (onClose_) onClose_();
    }
    QDialog::done(result);
}

void QtTemplateDialog::keyPressEvent(QKeyEvent* event) {
    // Only plain Return or keypad Enter is handled here; with Shift, Ctrl or Alt held, the key
    // goes to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Clicking the focused button emits clicked, which reaches the command handler with
            // that button's id.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
                button->click();
            } else if (onEnter_) {
                onEnter_();
            }
            // Returning here keeps QDialog's own Enter handling out.
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);  // Escape: reject()
}

// ---- WindowView ------------------------------------------------------------

void QtTemplateDialog::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

// Queued, so a close requested from inside a command handler happens only after that handler has
// returned.
void QtTemplateDialog::PostClose() { QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection); }

void QtTemplateDialog::SetText(int id, const std::string& text) {
    QWidget* w = Control(id);
    // Labels, buttons and group titles get display text through ScreenText; edit and plain-text
    // fields take the text unchanged.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(ScreenText(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(ScreenText(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(QString::fromStdString(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(QString::fromStdString(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(ScreenText(text));
    }
}

std::string QtTemplateDialog::GetText(int id) const {
    QWidget* w = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText().toStdString();
    // A drop-down list with no selection answers an empty string.
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title().toStdString();
    return {};
}

void QtTemplateDialog::SetVisible(int id, bool visible) {
    if (QWidget* w = Control(id)) w->setVisible(visible);
}

bool QtTemplateDialog::IsVisible(int id) const {
    QWidget* w = Control(id);
    // isHidden rather than isVisible, so a control counts as visible even before the dialog itself
    // is shown.
    return w != nullptr && !w->isHidden();
}

void QtTemplateDialog::SetEnabled(int id, bool enabled) {
    if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

bool QtTemplateDialog::IsEnabled(int id) const {
    QWidget* w = Control(id);
    return w != nullptr && w->isEnabled();
}

Rect QtTemplateDialog::GetControlRect(int id) const {
    const ControlTemplate* c = template_.Find(id);
    // The rectangle comes from the template, not the live widget, so a drop-down list reports its
    // dropped-down height, not the closed box's.
    return c ? ToPixels(c->rect, units_) : Rect{};
}

void QtTemplateDialog::SetFocus(int id, bool selectAll) {
    QWidget* w = Control(id);
    if (w == nullptr) return;
    w->setFocus(Qt::OtherFocusReason);
    if (!selectAll) return;
    // Only line edits and plain-text fields can select their text; other widgets only take focus.
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) plain->selectAll();
}

void QtTemplateDialog::SetProgressRange(int id, int maximum) {
    // A range of 0..0 would turn the bar into a busy indicator: an empty
    // file gets 0..1 instead.
    if (auto* bar = qobject_cast<QProgressBar*>(Control(id))) bar->setRange(0, std::max(1, maximum));
}

void QtTemplateDialog::SetProgressPosition(int id, int position) {
    auto* bar = qobject_cast<QProgressBar*>(Control(id));
    if (bar == nullptr) return;
    // A position past the range shows a full bar, as a progress control does.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

void QtTemplateDialog::SetChecked(int id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) button->setChecked(checked);
}

bool QtTemplateDialog::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

void QtTemplateDialog::ClearList(int id) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        // Signals are blocked so that clearing emits no selection change back into the widget's
        // listeners.
        const QSignalBlocker block(combo);
        combo->clear();
    }
}

int QtTemplateDialog::AddListEntry(int id, const std::string& text, int itemData) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return -1;
    const QSignalBlocker block(combo);
    const bool wasEmpty = combo->count() == 0;
    combo->addItem(QString::fromStdString(text), itemData);
    // A drop-down list starts without a selection.
    if (wasEmpty) combo->setCurrentIndex(-1);
    return combo->count() - 1;
}

int QtTemplateDialog::ListCount(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    return combo ? combo->count() : 0;
}

std::string QtTemplateDialog::ListText(int id, int index) const {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    return combo ? combo->itemText(index).toStdString() : std::string();
}

int QtTemplateDialog::ListItemData(int id, int index) const {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    // An index with no entry has invalid item data, and toInt gives 0 for it.
    return combo ? combo->itemData(index).toInt() : 0;
}

int QtTemplateDialog::GetSelection(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    return combo ? combo->currentIndex() : -1;
}

void QtTemplateDialog::SetSelection(int id, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        const QSignalBlocker block(combo);
        // An index out of range clears the selection: index 5 in a list of 3 entries sets −1.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

}  // namespace trelvin::ui::qt
