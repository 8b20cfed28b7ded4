/*
 * Tests the colour indicator and the please-wait box by rendering them. Each test shows a real
 * widget, grabs it to an image and checks exact pixel colours. An event filter counts paint events
 * to see when a colour call repaints. The please-wait test also checks that showing the box leaves
 * the focus and the active window where they were.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QtTest/QTest>

#include "QtTestSupport.h"
#include "ui/qt/ColorIndicatorWidget.h"
#include "ui/qt/PleaseWaitDialog.h"

namespace trelvin::ui::qt {
namespace {

using test::Drain;

// Counts the paint events a widget receives.
class PaintCount final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets the paint event go on to the widget; the filter only counts it.
        return false;
    }
};

// grab renders the widget into a pixmap through its own paint code.
QColor Pixel(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

// The match is exact, so antialiased text edges do not count; at least one pixel must be drawn in
// the pure colour.
bool HasPixel(QWidget& w, const QColor& colour) {
    const QImage image = w.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

struct ShownIndicator {
    ColorIndicatorWidget indicator;
    PaintCount counter;
    ShownIndicator() {
        indicator.resize(160, 60);
        // A large bold font gives the digits strokes wide enough to hold pixels in exactly the
        // text colour.
        QFont big = indicator.font();
        big.setPointSize(28);
        big.setBold(true);
        indicator.setFont(big);
        indicator.setText("88.888");
        // The filter goes on before show, so the paints from showing are counted too; tests
        // discard them with a first NewPaints call.
        indicator.installEventFilter(&counter);
        indicator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&indicator));
        Drain();
    }
    // Paint events since the last call.
    int NewPaints() {
        // Draining first delivers repaints still pending from update calls, so they are counted
        // here and not in the next call.
        Drain();
        const int n = counter.paints;
        counter.paints = 0;
        return n;
    }
};

TEST(ColorIndicatorWidget, FreshIndicatorIsBlackOnYellow) {
    ShownIndicator s;
    EXPECT_EQ(s.indicator.GetBackColor(), kYellow);
    EXPECT_EQ(s.indicator.GetTextColor(), kBlack);
    // Pixel (1, 1) sits in the corner, away from the text, so it shows the background.
    EXPECT_EQ(Pixel(s.indicator, 1, 1), QColor(255, 255, 0));
    EXPECT_TRUE(HasPixel(s.indicator, QColor(0, 0, 0))) << "no black text";
}

// The displays' colours, as they are drawn.
TEST(ColorIndicatorWidget, DrawsTheColoursItIsGiven) {
    struct Case {
        Rgb back, text;
    };
    for (const Case c : {Case{kBlack, kGreen}, Case{kBlack, kYellow}, Case{kSilver, kRed},
                         Case{kGreen, kBlack}, Case{kRed, kBlack}}) {
        ShownIndicator s;
        s.indicator.SetBackColor(c.back);
        s.indicator.SetTextColor(c.text);
        EXPECT_EQ(s.indicator.GetBackColor(), c.back);
        EXPECT_EQ(s.indicator.GetTextColor(), c.text);
        EXPECT_EQ(Pixel(s.indicator, 1, 1), QColor(c.back.r, c.back.g, c.back.b));
        EXPECT_TRUE(HasPixel(s.indicator, QColor(c.text.r, c.text.g, c.text.b)));
    }
}

// Every colour call repaints, also with the colour already set; setting the
// text colour keeps the background.
TEST(ColorIndicatorWidget, EveryColourCallRepaints) {
    ShownIndicator s;
    s.NewPaints();
    s.indicator.SetBackColor(kYellow);  // unchanged
    EXPECT_GT(s.NewPaints(), 0) << "an unchanged background was not repainted";
    s.indicator.SetTextColor(kBlack);  // unchanged
    EXPECT_GT(s.NewPaints(), 0) << "an unchanged text colour was not repainted";
    s.indicator.SetBackColor(kSilver);
    s.indicator.SetTextColor(kRed);
    EXPECT_EQ(s.indicator.GetBackColor(), kSilver);
    EXPECT_EQ(Pixel(s.indicator, 1, 1), QColor(192, 192, 192));
    // The first call clears the paints the colour calls caused; only the second must see none.
    s.NewPaints();
    EXPECT_EQ(s.NewPaints(), 0) << "repainted without a call";
}

// Assistive tools read the current text, not a fixed name.
TEST(ColorIndicatorWidget, ExposesItsCurrentText) {
    ColorIndicatorWidget indicator;
    indicator.setText("USB Device Error");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&indicator);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "USB Device Error");
    indicator.setText("12.500");
    EXPECT_EQ(a->text(QAccessible::Name), "12.500");
}

TEST(PleaseWaitDialog, ShowsItsLineWithoutTakingTheFocus) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    Drain();
    // This precondition makes the later check meaningful: the field holds the focus, so a change
    // after ShowNow means the box took it.
    ASSERT_EQ(QApplication::focusWidget(), field);

    PleaseWaitDialog box(&window);
    EXPECT_FALSE(box.isVisible()) << "not visible when created";
    box.ShowNow();
    Drain();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.Text(), "Please wait while we try to determine your protocol...");
    EXPECT_EQ(QApplication::focusWidget(), field) << "the box took the focus";
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(box.findChildren<QAbstractButton*>().isEmpty());
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint)) << "no caption";
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // 346 x 46 dialog units: a wide, low box.
    EXPECT_GT(box.width(), 5 * box.height());
    EXPECT_LT(box.width(), 10 * box.height());
    EXPECT_TRUE(HasPixel(box, box.palette().color(QPalette::WindowText))) << "the line is drawn";
    box.close();
    EXPECT_FALSE(box.isVisible());
}

}  // namespace
}  // namespace trelvin::ui::qt
