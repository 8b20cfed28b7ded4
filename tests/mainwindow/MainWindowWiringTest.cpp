/*
 * Tests QtMainTestWindow as a view alone, with no window logic over it, in both layouts. The
 * window builds one widget per control of its DialogTemplate, names each controlN after its id,
 * and places it by converting the template's dialog units into pixels with the window's base
 * units. The tests check captions, accessible names, visibility and enablement against the
 * template, and check that only operator actions reach the command handler by control id. They
 * also check how texts, lists, radio groups, colours, a posted close and artwork behave.
 */
#include "ui/qt/QtMainTestWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabWidget>
#include <QTest>

#include <vector>

#include "can/CommLog.h"
#include "ui/ControlIds.h"

namespace trelvin::ui::qt {
namespace {

// What a control shows as its caption, whatever its kind.
QString ShownCaption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

class WindowWiring : public ::testing::TestWithParam<int> {};

TEST_P(WindowWiring, EveryControlExistsWithItsCaptionOrName) {
    QtMainTestWindow window(GetParam());
    for (const ControlTemplate& c : window.Template().controls) {
        QWidget* w = window.Control(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->objectName(), QStringLiteral("control%1").arg(c.id));
        // Template captions use \r for line breaks; the widget shows \n, while GetText returns the
        // caption as stored.
        const QString caption = QString::fromStdString(c.Caption()).replace('\r', '\n');
        if (!caption.isEmpty()) {
            EXPECT_EQ(ShownCaption(w), caption) << c.id;
            EXPECT_EQ(window.GetText(c.id), c.Caption()) << c.id;
        } else if (c.style & style::kLiveText) {
            EXPECT_EQ(w->accessibleDescription().toStdString(), c.accessibleName) << c.id;
            EXPECT_TRUE(w->accessibleName().isEmpty()) << c.id << ": a fixed name would hide the live text";
        } else {
            // Every other captionless control must have a non-empty accessible name.
            EXPECT_FALSE(c.accessibleName.empty()) << c.id;
            EXPECT_EQ(w->accessibleName().toStdString(), c.accessibleName) << c.id;
        }
        EXPECT_EQ(window.IsVisible(c.id), c.visible) << c.id;
        EXPECT_EQ(window.IsEnabled(c.id), c.enabled) << c.id;
    }
}

TEST_P(WindowWiring, ControlsSitOnTheirTemplateRectangles) {
    QtMainTestWindow window(GetParam());
    const DialogTemplate& t = window.Template();
    const DialogBaseUnits u = window.BaseUnits();
    EXPECT_GT(u.cx, 0);
    EXPECT_GT(u.cy, 0);
    // Window size is the template size converted from dialog units with the same base units as the
    // controls.
    EXPECT_EQ(window.width(), DluToPixelsX(t.width, u));
    EXPECT_EQ(window.height(), DluToPixelsY(t.height, u));
    for (const ControlTemplate& c : t.controls) {
        const Rect r = ToPixels(c.rect, u);
        const QRect g = window.Control(c.id)->geometry();
        EXPECT_EQ(g.topLeft(), QPoint(r.left, r.top)) << c.id;
        // A drop-down list keeps the template width, but its closed height comes from the font, so
        // only the width is compared; pictures are left out of the size check.
        if (c.kind == ControlKind::DropDownList) {
            EXPECT_EQ(g.width(), r.Width()) << c.id;  // closed height comes from the font
        } else if (c.kind != ControlKind::Picture) {
            EXPECT_EQ(g.size(), QSize(r.Width(), r.Height())) << c.id;
        }
        // ControlRect reports the template rectangle in pixels, and the widget geometry must match
        // it.
        EXPECT_EQ(window.ControlRect(c.id), r) << c.id;
    }
}

TEST_P(WindowWiring, TheStatusBitsStartHidden) {
    QtMainTestWindow window(GetParam());
    EXPECT_FALSE(window.IsVisible(ctl::kStatusBitGroup));
    for (int id : ctl::kStatusBits) {
        EXPECT_FALSE(window.IsVisible(id)) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, WindowWiring, ::testing::Values(kStandardLayout, kDisplayOnlyLayout));

TEST(WindowView, UserActionsReachTheCommandHandlerByControlId) {
    QtMainTestWindow window(kStandardLayout);
    std::vector<int> commands;
    // Records each id the handler receives, in order.
    window.SetCommandHandler([&](int id) { commands.push_back(id); });
    window.AddTab(ctl::kTabs, "Messages");
    window.AddTab(ctl::kTabs, "Communications Log");
    window.AddListEntry(ctl::kProtocolList, "A", 0);
    window.AddListEntry(ctl::kProtocolList, "B", 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(qobject_cast<QAbstractButton*>(window.Control(ctl::kStart)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(window.Control(ctl::kGraphVelocity)), Qt::LeftButton);
    // The logic's own changes call nobody back...
    window.SetSelection(ctl::kProtocolList, 1);
    window.SetChecked(ctl::kGraphPosition, true);
    EXPECT_EQ(commands, (std::vector<int>{ctl::kStart, ctl::kGraphVelocity}));
    // ...the operator's do.
    auto* combo = qobject_cast<QComboBox*>(window.Control(ctl::kProtocolList));
    // Emitting activated stands in for the operator choosing an entry.
    emit combo->activated(0);
    // Unlike the list's selection, a tab index change is forwarded even when set from code.
    qobject_cast<QTabWidget*>(window.Control(ctl::kTabs))->setCurrentIndex(1);
    EXPECT_EQ(commands, (std::vector<int>{ctl::kStart, ctl::kGraphVelocity, ctl::kProtocolList, ctl::kTabs}));
    EXPECT_EQ(window.GetCurrentTab(ctl::kTabs), 1);
    // A disabled button does nothing.
    QTest::mouseClick(qobject_cast<QAbstractButton*>(window.Control(ctl::kStop)), Qt::LeftButton);
    EXPECT_EQ(commands.size(), 4u);
}

// The interface radios and the position/velocity graph radios form separate exclusive groups:
// checking one in a group unchecks its partner only, and unchecking the interface radio leaves
// none of that group checked.
TEST(WindowView, RadioGroupsAreSeparate) {
    QtMainTestWindow window(kStandardLayout);
    window.SetChecked(ctl::kPeakRadio, true);
    window.SetChecked(ctl::kGraphVelocity, true);
    EXPECT_TRUE(window.IsChecked(ctl::kPeakRadio));
    EXPECT_TRUE(window.IsChecked(ctl::kGraphVelocity));
    window.SetChecked(ctl::kGraphPosition, true);
    EXPECT_FALSE(window.IsChecked(ctl::kGraphVelocity));
    EXPECT_TRUE(window.IsChecked(ctl::kPeakRadio));
    window.SetChecked(ctl::kPeakRadio, false);
    EXPECT_FALSE(window.IsChecked(ctl::kPeakRadio));
    EXPECT_FALSE(window.IsChecked(ctl::kSystecRadio));
}

TEST(WindowView, TextsKeepTheirCarriageReturnsAndShowThemAsLineBreaks) {
    QtMainTestWindow window(kStandardLayout);
    window.SetText(ctl::kStart, "Start\rSync");
    EXPECT_EQ(window.GetText(ctl::kStart), "Start\rSync");
    EXPECT_EQ(ShownCaption(window.Control(ctl::kStart)), QStringLiteral("Start\nSync"));
    window.SetText(ctl::kNodeIdEdit, "7F");
    EXPECT_EQ(window.GetText(ctl::kNodeIdEdit), "7F");
    // A text changed directly on the widget is what GetText reads back.
    qobject_cast<QLineEdit*>(window.Control(ctl::kNodeIdEdit))->setText("1A");
    EXPECT_EQ(window.GetText(ctl::kNodeIdEdit), "1A");
    window.SetText(ctl::kInterfaceGroup, "Group");
    EXPECT_EQ(ShownCaption(window.Control(ctl::kInterfaceGroup)), QStringLiteral("Group"));
    window.SetCaption("VKT Trelvin V2.35");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VKT Trelvin V2.35"));
}

// AddListEntry returns the insertion index; item data is kept per entry, and a fresh list has no
// selection (-1).
TEST(WindowView, DropDownListsKeepInsertionOrderAndItemData) {
    QtMainTestWindow window(kStandardLayout);
    EXPECT_EQ(window.AddListEntry(ctl::kBaudList, "500 kbit/sec", 8), 0);
    EXPECT_EQ(window.AddListEntry(ctl::kBaudList, "1 Mbit/sec", 1), 1);
    EXPECT_EQ(window.GetSelection(ctl::kBaudList), -1);
    EXPECT_EQ(window.ListCount(ctl::kBaudList), 2);
    EXPECT_EQ(window.ListText(ctl::kBaudList, 1), "1 Mbit/sec");
    EXPECT_EQ(window.ListItemData(ctl::kBaudList, 0), 8);
    window.SetSelection(ctl::kBaudList, 1);
    EXPECT_EQ(window.GetSelection(ctl::kBaudList), 1);
    // -1 clears the selection.
    window.SetSelection(ctl::kBaudList, -1);
    EXPECT_EQ(window.GetSelection(ctl::kBaudList), -1);
    window.ClearList(ctl::kBaudList);
    EXPECT_EQ(window.ListCount(ctl::kBaudList), 0);
}

TEST(WindowView, TheListBoxShowsLogLinesThenAddedLines) {
    QtMainTestWindow window(kStandardLayout);
    CommLog log;
    for (int i = 0; i < 5; ++i) log.Append("line " + std::to_string(i));
    window.ShowLogLines(ctl::kLineList, log, 3);  // lines logged later stay out
    EXPECT_EQ(window.ListCount(ctl::kLineList), 3);
    // Entries added later follow the log lines, here at index 3.
    EXPECT_EQ(window.AddListEntry(ctl::kLineList, "message"), 3);
    EXPECT_EQ(window.ListText(ctl::kLineList, 2), "line 2");
    EXPECT_EQ(window.ListText(ctl::kLineList, 3), "message");
    EXPECT_EQ(window.GetSelection(ctl::kLineList), -1);
    window.SetSelection(ctl::kLineList, 3);
    EXPECT_EQ(window.GetSelection(ctl::kLineList), 3);
    window.ClearList(ctl::kLineList);
    EXPECT_EQ(window.ListCount(ctl::kLineList), 0);
    EXPECT_EQ(window.GetSelection(ctl::kLineList), -1);
}

TEST(WindowView, IndicatorsStartBlackOnYellowAndTakeNewColours) {
    QtMainTestWindow window(kStandardLayout);
    // Before any colour is set, an indicator is black text on yellow.
    EXPECT_EQ(window.GetBackColor(ctl::kPositionDisplay), kYellow);
    EXPECT_EQ(window.GetTextColor(ctl::kPositionDisplay), kBlack);
    window.SetBackColor(ctl::kPositionDisplay, kBlack);
    window.SetTextColor(ctl::kPositionDisplay, kGreen);
    EXPECT_EQ(window.GetBackColor(ctl::kPositionDisplay), kBlack);
    EXPECT_EQ(window.GetTextColor(ctl::kPositionDisplay), kGreen);
    // The colours reach the widget's palette as Window and WindowText.
    const QPalette p = window.Control(ctl::kPositionDisplay)->palette();
    EXPECT_EQ(p.color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(p.color(QPalette::WindowText), QColor(0, 255, 0));
    // The text colour alone leaves the background.
    window.SetTextColor(ctl::kStatusBits[3], kRed);
    EXPECT_EQ(window.GetBackColor(ctl::kStatusBits[3]), kYellow);
    // The displays use the large font.
    EXPECT_EQ(window.Control(ctl::kPositionDisplay)->font().pointSize(), 40);
}

TEST(WindowView, APostedCloseRunsTheCloseHandlerOnceThenCloses) {
    QtMainTestWindow window(kStandardLayout);
    int closes = 0;
    window.SetCloseHandler([&] { ++closes; });
    window.show();
    // PostClose only queues the close: the window stays visible until the event loop runs, which
    // QTRY_VERIFY's waiting provides.
    window.PostClose();
    EXPECT_TRUE(window.isVisible());  // not before the current handler returned
    QTRY_VERIFY(!window.isVisible());
    EXPECT_EQ(closes, 1);
    // Closing this way leaves the dialog result Rejected.
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST(WindowView, ArtworkLoadsFromTheResources) {
    QtMainTestWindow window(kStandardLayout);
    EXPECT_TRUE(window.LoadArtwork());
    EXPECT_FALSE(window.windowIcon().isNull());
    auto* logo = qobject_cast<QLabel*>(window.Control(ctl::kLogo));
    // The logo label holds the 99 by 87 pixmap loaded from the resources.
    EXPECT_EQ(logo->pixmap().size(), QSize(99, 87));
    QtMainTestWindow without(kStandardLayout);
    // Paths that exist in no resource make LoadArtwork return false.
    EXPECT_FALSE(without.LoadArtwork(":/nothing/here.png", ":/nothing/either.png"));
}

}  // namespace
}  // namespace trelvin::ui::qt
