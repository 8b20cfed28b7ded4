/*
 * Builds the main test window from a layout's dialog template: one Qt widget per template control,
 * placed in dialog units of the template's font and kept by control id in controls_. The
 * WindowView calls act on a control by id and choose their behaviour by the widget's actual type
 * through qobject_cast. For an unknown id or an unsuited widget they do nothing, or answer an
 * empty value. Operator clicks, activations and tab changes reach the owner through the command
 * handler, and combo box and tab changes made by the program are done with signals blocked, so
 * they raise no command. done() runs the close handler once, however the window closes.
 */
#include "ui/qt/QtMainTestWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "ui/ControlIds.h"
#include "ui/qt/ColorIndicatorWidget.h"
#include "ui/qt/LineListView.h"
#include "ui/qt/TemplateGeometry.h"

// The artwork lives in this library's resources; a static library's
// resources are registered by hand.
static void RegisterArtwork() { Q_INIT_RESOURCE(trelvin); }

namespace trelvin::ui::qt {

namespace {

// The raw text a control was given (with its carriage returns), so GetText
// answers what SetText stored.
constexpr const char* kRawText = "trelvinRawText";

}  // namespace

QtMainTestWindow::QtMainTestWindow(int layout, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      template_(MainWindowTemplate(layout)) {
    setObjectName(QStringLiteral("MainTestWindow"));
    // The font is set before it is measured, because every pixel size below comes from its base
    // units.
    setFont(DialogFont(template_));
    units_ = MeasureBaseUnits(font());
    Build();
}

QtMainTestWindow::~QtMainTestWindow() = default;

void QtMainTestWindow::Build() {
    // The template's layout is absolute, so the window keeps one fixed size.
    setFixedSize(DluToPixelsX(template_.width, units_), DluToPixelsY(template_.height, units_));
    for (const ControlTemplate& c : template_.controls) {
        QWidget* w = MakeControl(c);
        w->setObjectName(QStringLiteral("control%1").arg(c.id));
        w->setEnabled(c.enabled);
        w->setVisible(c.visible);
        if (!c.accessibleName.empty()) {
            if (c.style & style::kLiveText) {
                w->setAccessibleDescription(QString::fromStdString(c.accessibleName));
            } else {
                w->setAccessibleName(QString::fromStdString(c.accessibleName));
            }
        }
        // insert replaces any earlier widget with the same id, so for a duplicate id Control
        // reaches only the last one.
        controls_.insert(c.id, w);
        w->raise();  // creation order is stacking order: later controls lie on top
    }
    // The position and velocity displays use the large display font.
    QFont display(QStringLiteral("Arial"), 40);
    display.setStyleHint(QFont::SansSerif);
    for (int id : {ctl::kPositionDisplay, ctl::kVelocityDisplay}) {
        // Control answers nullptr when a layout lacks these ids, so the font goes only to the
        // displays that exist.
        if (QWidget* w = Control(id)) {
            w->setFont(display);
        }
    }
}

QWidget* QtMainTestWindow::MakeControl(const ControlTemplate& c) {
    const QRect rect = ToQRect(ToPixels(c.rect, units_));
    const QString caption = ScreenText(c.Caption());
    QWidget* w = nullptr;
    switch (c.kind) {
    case ControlKind::GroupBox:
        w = new QGroupBox(caption, this);
        break;
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(caption, this);
        // Exclusivity is kept per template radio group by a QButtonGroup instead of per parent, so
        // radios of different groups can share this window.
        radio->setAutoExclusive(false);
        // The reference creates an empty slot the first time a group number appears; the new group
        // fills it just below.
        QButtonGroup*& group = radioGroups_[c.radioGroup];
        if (group == nullptr) {
            group = new QButtonGroup(this);
            group->setExclusive(true);
        }
        group->addButton(radio, c.id);
        // clicked comes only from the operator, not from setChecked, so SetChecked raises no
        // command.
        connect(radio, &QRadioButton::clicked, this, [this, id = c.id] { Command(id); });
        w = radio;
        break;
    }
    case ControlKind::ReadOnlyField: {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        w = edit;
        break;
    }
    case ControlKind::Picture: {
        auto* picture = new QLabel(this);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = picture;
        break;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, this);
        // Without auto-default, Enter does not press whichever button has the focus.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id = c.id] { Command(id); });
        w = button;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((c.style & style::kCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        if (c.style & style::kSunken) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // Sunken labels are centred both ways, which overrides the alignment set above.
            label->setAlignment(Qt::AlignCenter);
        }
        w = label;
        break;
    }
    case ControlKind::DropDownList: {
        auto* combo = new QComboBox(this);
        combo->setEditable(false);
        combo->setInsertPolicy(QComboBox::InsertAtBottom);
        // The template's height is the dropped-down list's; the closed box
        // is as high as the font needs, and the list shows what fits.
        const int lineHeight = QFontMetrics(font()).height() + 2;
        // For example, a 100-pixel template height with a 15-pixel line (13 + 2) shows 100 / 15 -
        // 1 = 5 items; the max(1, ...) guards keep at least one item and never divide by zero.
        combo->setMaxVisibleItems(std::max(1, rect.height() / std::max(1, lineHeight) - 1));
        // activated fires only when the operator picks an item, so selections made by the program
        // raise no command.
        connect(combo, &QComboBox::activated, this, [this, id = c.id] { Command(id); });
        w = combo;
        // Returns early so the shared setGeometry below does not restore the template's
        // dropped-down height.
        w->setGeometry(rect.x(), rect.y(), rect.width(), combo->sizeHint().height());
        w->setProperty(kRawText, caption);
        return w;
    }
    case ControlKind::Edit:
        w = new QLineEdit(this);
        break;
    case ControlKind::TabControl: {
        auto* tabs = new QTabWidget(this);
        tabs->setTabPosition(c.style & style::kTabsAtBottom ? QTabWidget::South : QTabWidget::North);
        // currentChanged also fires when the program changes tabs; AddTab and SelectTab block
        // signals, so only the operator's tab changes reach Command.
        connect(tabs, &QTabWidget::currentChanged, this, [this, id = c.id] { Command(id); });
        w = tabs;
        break;
    }
    case ControlKind::ListBox: {
        auto* list = new LineListView(this);
        // LineListView starts with its vertical bar always on; templates without the
        // vertical-scroll style get a bar only when one is needed.
        if (!(c.style & style::kVScroll)) {
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
        w = list;
        break;
    }
    case ControlKind::TextField: {
        auto* field = new ColorIndicatorWidget(this);
        field->setText(caption);
        field->setTextFormat(Qt::PlainText);
        field->setAlignment(c.style & style::kCentred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (c.style & style::kBordered) {
            // A sunken edge: it keeps its own shades whatever the field's
            // text and background colours are.
            field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        }
        w = field;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, this);
        connect(box, &QCheckBox::clicked, this, [this, id = c.id] { Command(id); });
        w = box;
        break;
    }
    case ControlKind::ProgressBar:
        w = new QProgressBar(this);
        break;
    case ControlKind::BlackFrame: {
        auto* frame = new QFrame(this);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(palette);
        w = frame;
        break;
    }
    }
    w->setGeometry(rect);
    w->setProperty(kRawText, QString::fromStdString(c.Caption()));
    return w;
}

QWidget* QtMainTestWindow::Control(int id) const { return controls_.value(id, nullptr); }

Rect QtMainTestWindow::ControlRect(int id) const {
    const ControlTemplate* c = template_.Find(id);
    // An unknown id answers an empty Rect.
    return c ? ToPixels(c->rect, units_) : Rect{};
}

bool QtMainTestWindow::LoadArtwork(const QString& logoPath, const QString& iconPath) {
    // The static local makes the resource registration run once in the process, however many
    // windows load artwork.
    static const bool registered = (RegisterArtwork(), true);
    (void)registered;
    const QIcon icon(iconPath);
    // A missing icon leaves the window icon as it was; only the logo decides the result.
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    const QPixmap logo(logoPath);
    auto* picture = qobject_cast<QLabel*>(Control(ctl::kLogo));
    // Answers false when the logo does not load or the layout has no picture label for it; the
    // icon may still have been set.
    if (logo.isNull() || picture == nullptr) {
        return false;
    }
    // A picture control takes the size of its bitmap: 99 x 87 pixels from
    // the control's top-left corner.
    const QPixmap scaled = logo.scaled(99, 87, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture->setPixmap(scaled);
    picture->resize(scaled.size());
    return true;
}

void QtMainTestWindow::Command(int id) {
    // With no command handler set, commands are dropped.
    if (onCommand_) {
        onCommand_(id);
    }
}

void QtMainTestWindow::done(int result) {
    // Every way of closing (the close box, Escape, a posted close request)
    // runs the close handler once, before the window goes.
    if (!closing_) {
        // closing_ is set before the handler runs, so a handler that closes the window again does
        // not run the handler a second time.
        closing_ = true;
        if (onClose_) {
            onClose_();
        }
    }
    // The base done still runs on every call, so the dialog closes even after the handler has run.
    QDialog::done(result);
}

void QtMainTestWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // firstPainted is emitted only once, after the base class has painted.
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

// ---- WindowView ------------------------------------------------------------

void QtMainTestWindow::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

// Queued, so reject runs from the event loop after the current handler returns, and then goes
// through done and the close handler.
void QtMainTestWindow::PostClose() { QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection); }

void QtMainTestWindow::SetText(int id, const std::string& text) {
    QWidget* w = Control(id);
    if (w == nullptr) {
        return;
    }
    // Buttons, labels and group boxes show the screen form of the text, while a line edit takes
    // the text unchanged.
    const QString shown = ScreenText(text);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(shown);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(shown);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(QString::fromStdString(text));
        // Returns before storing kRawText, because GetText reads a line edit's own text.
        return;
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(shown);
    } else {
        // Any other widget kind ignores the text.
        return;
    }
    // GetText answers this stored text rather than what the widget shows.
    w->setProperty(kRawText, QString::fromStdString(text));
}

std::string QtMainTestWindow::GetText(int id) const {
    QWidget* w = Control(id);
    if (w == nullptr) {
        return {};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText().toStdString();
    }
    // Other controls answer the text last stored by SetText, or else the template caption stored
    // at build time.
    return w->property(kRawText).toString().toStdString();
}

void QtMainTestWindow::SetVisible(int id, bool visible) {
    if (QWidget* w = Control(id)) {
        w->setVisible(visible);
    }
}

bool QtMainTestWindow::IsVisible(int id) const {
    QWidget* w = Control(id);
    // isHidden goes by the control's own flag, so a control counts as visible even while the
    // window itself is not yet shown.
    return w != nullptr && !w->isHidden();
}

void QtMainTestWindow::SetEnabled(int id, bool enabled) {
    if (QWidget* w = Control(id)) {
        w->setEnabled(enabled);
    }
}

bool QtMainTestWindow::IsEnabled(int id) const {
    QWidget* w = Control(id);
    return w != nullptr && w->isEnabled();
}

void QtMainTestWindow::SetChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (button == nullptr) {
        return;
    }
    QButtonGroup* group = button->group();
    // Only unchecking inside an exclusive group needs this detour; checking a button there
    // unchecks its partner as usual.
    if (!checked && group != nullptr && group->exclusive()) {
        // An exclusive group never unchecks its checked button by itself.
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    button->setChecked(checked);
}

bool QtMainTestWindow::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

void QtMainTestWindow::ClearList(int id) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        // Blocking keeps the combo's index-change signals quiet while the program empties it.
        const QSignalBlocker block(combo);
        combo->clear();
    } else if (LineListView* list = ListBox(id)) {
        list->Clear();
    }
}

int QtMainTestWindow::AddListEntry(int id, const std::string& text, int itemData) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        const QSignalBlocker block(combo);
        // addItem into an empty box makes item 0 current; resetting it means the first add answers
        // 0 while currentIndex stays -1.
        const bool wasEmpty = combo->count() == 0;
        combo->addItem(QString::fromStdString(text), itemData);
        if (wasEmpty) {
            // A drop-down list starts without a selection.
            combo->setCurrentIndex(-1);
        }
        return combo->count() - 1;
    }
    if (LineListView* list = ListBox(id)) {
        return list->AddLine(text, itemData);
    }
    return -1;
}

int QtMainTestWindow::ListCount(int id) const {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        return combo->count();
    }
    if (LineListView* list = ListBox(id)) {
        return list->Count();
    }
    return 0;
}

std::string QtMainTestWindow::ListText(int id, int index) const {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        return combo->itemText(index).toStdString();
    }
    if (LineListView* list = ListBox(id)) {
        return list->Text(index);
    }
    return {};
}

int QtMainTestWindow::ListItemData(int id, int index) const {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        // toInt answers 0 for an entry without data or an index outside the list.
        return combo->itemData(index).toInt();
    }
    if (LineListView* list = ListBox(id)) {
        return list->ItemData(index);
    }
    return 0;
}

int QtMainTestWindow::GetSelection(int id) const {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        return combo->currentIndex();
    }
    if (LineListView* list = ListBox(id)) {
        return list->Selection();
    }
    return -1;
}

void QtMainTestWindow::SetSelection(int id, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        const QSignalBlocker block(combo);
        // An index outside the list, e.g. 5 in a 3-item box, clears the selection to -1.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else if (LineListView* list = ListBox(id)) {
        // LineListView handles -1 and out-of-range rows itself and emits no selectedByUser for
        // this change.
        list->SetSelection(index);
    }
}

// Only list boxes show log lines; any other id ignores the call.
void QtMainTestWindow::ShowLogLines(int id, const CommLog& log, std::size_t lineCount) {
    if (LineListView* list = ListBox(id)) {
        list->ShowLog(log, lineCount);
    }
}

void QtMainTestWindow::AddTab(int id, const std::string& text) {
    if (auto* tabs = qobject_cast<QTabWidget*>(Control(id))) {
        const QSignalBlocker block(tabs);
        // Each tab gets an empty page owned by the tab widget, and the text serves as both its
        // label and its accessible name.
        auto* page = new QWidget(tabs);
        page->setAccessibleName(QString::fromStdString(text));
        tabs->addTab(page, QString::fromStdString(text));
    }
}

int QtMainTestWindow::GetCurrentTab(int id) const {
    auto* tabs = qobject_cast<QTabWidget*>(Control(id));
    return tabs ? tabs->currentIndex() : -1;
}

void QtMainTestWindow::SelectTab(int id, int tab) {
    if (auto* tabs = qobject_cast<QTabWidget*>(Control(id))) {
        const QSignalBlocker block(tabs);
        // Blocked so that the program's tab switch raises no command.
        tabs->setCurrentIndex(tab);
    }
}

ColorIndicatorWidget* QtMainTestWindow::Indicator(int id) const {
    return qobject_cast<ColorIndicatorWidget*>(Control(id));
}

// Answers nullptr for any widget that is not a list box, so the list calls fall through to their
// empty answers.
LineListView* QtMainTestWindow::ListBox(int id) const { return qobject_cast<LineListView*>(Control(id)); }

void QtMainTestWindow::SetBackColor(int id, Rgb colour) {
    if (ColorIndicatorWidget* field = Indicator(id)) {
        field->SetBackColor(colour);
    }
}

Rgb QtMainTestWindow::GetBackColor(int id) const {
    const ColorIndicatorWidget* field = Indicator(id);
    // Controls that are not colour indicators answer a default Rgb.
    return field ? field->GetBackColor() : Rgb{};
}

void QtMainTestWindow::SetTextColor(int id, Rgb colour) {
    if (ColorIndicatorWidget* field = Indicator(id)) {
        field->SetTextColor(colour);
    }
}

Rgb QtMainTestWindow::GetTextColor(int id) const {
    const ColorIndicatorWidget* field = Indicator(id);
    return field ? field->GetTextColor() : Rgb{};
}

}  // namespace trelvin::ui::qt
