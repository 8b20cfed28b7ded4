/*
 * Renders a StripSeries through ChartPainter into an offscreen QImage and reads the line back
 * pixel by pixel, then checks ChartWidget pacing and lifetime through LiveGraph. The fixture's
 * state points at its own series, so pushes made in a test show in the next Render. Render stores
 * the layout it computed, and Column and Row map samples and values with ChartPainter's own
 * functions on that layout, so expected positions match the drawing. Line pixels are found by
 * their exact colour.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <memory>

#include "tests/graph/GraphFakes.h"
#include "ui/LiveGraph.h"
#include "ui/StripSeries.h"
#include "ui/qt/ChartPainter.h"
#include "ui/qt/ChartWidget.h"

namespace trelvin::ui {
namespace {

// Renders a series offscreen and reads the line's pixels back.
class ChartPixels : public ::testing::Test {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 300;

    void SetUp() override {
        state.look = LiveGraph::Look();
        state.yTitle = "Position (mm)";
        // state keeps a pointer to the fixture's series, not a copy, so it must not outlive the
        // fixture.
        state.series = &series;
    }

    // Fixed turns off automatic scaling, so yMin and yMax become the plot's limits.
    void Fixed(double yMin, double yMax) {
        state.automatic = false;
        state.yMin = yMin;
        state.yMax = yMax;
    }

    // The layout is computed from the same rectangle and font the paint uses, so Column and Row
    // agree with the drawn pixels.
    void Render() {
        image = QImage(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        layout = chart.ComputeLayout(state, image.rect(), painter.font());
        chart.Paint(painter, state, image.rect());
        // For a look at the pictures: TRELVIN_CHART_PNG_DIR=/some/folder.
        if (const QString dir = qEnvironmentVariable("TRELVIN_CHART_PNG_DIR"); !dir.isEmpty()) {
            image.save(dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
        }
    }

    // Only exact RGB (250, 235, 215) counts as line, so blended edge pixels are not part of any
    // span.
    bool IsLine(int x, int y) const {
        const QRgb p = image.pixel(x, y);
        return qRed(p) == 250 && qGreen(p) == 235 && qBlue(p) == 215;
    }
    // Topmost and bottommost line pixel of column x (-1 when none).
    std::pair<int, int> LineSpan(int x) const {
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (IsLine(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
        return {top, bottom};
    }
    // The column depends on the series' capacity, not its count, so a half-filled buffer keeps the
    // same scale.
    int Column(int sample) const { return ChartPainter::SampleColumn(layout, series.Capacity(), sample); }
    // The fractional row is floored to match the pixel row it falls in.
    int Row(double value) const { return static_cast<int>(std::floor(ChartPainter::ValueRow(layout, value))); }

    StripSeries series;
    ChartPainter chart;
    ChartPainter::State state;
    ChartPainter::Layout layout;
    QImage image;
};

TEST_F(ChartPixels, BackgroundsAreTheChartsColours) {
    ASSERT_TRUE(series.Allocate(2500));
    Render();
    const QRgb outside = image.pixel(2, 2);
    EXPECT_EQ(qRgb(218, 165, 32), outside);
    EXPECT_EQ(qRgb(47, 79, 79), image.pixel(layout.plot.center()));
}

// With more samples than columns, a peak at sample k draws the top of its
// stroke in the column of k, and only there.
TEST_F(ChartPixels, APeakLandsInTheColumnOfItsSample) {
    ASSERT_TRUE(series.Allocate(2500));
    // Only sample 1234 is 10; the rest are 0, inside a fixed range of -1..11.
    for (int i = 1; i <= 2500; ++i) series.Push(i == 1234 ? 10.0 : 0.0);
    Fixed(-1.0, 11.0);
    Render();
    // There are more samples than columns, so one column holds several samples. The peak must
    // still show in exactly one of them.
    ASSERT_GT(series.Capacity(), layout.plot.width());
    const int peakColumn = Column(1234);
    const int peakRow = Row(10.0);
    const int baseRow = Row(0.0);
    EXPECT_NEAR(peakRow, LineSpan(peakColumn).first, 1);
    for (int x = layout.plot.left(); x <= layout.plot.right(); ++x) {
        const auto [top, bottom] = LineSpan(x);
        ASSERT_GE(top, 0) << "column " << x << " has no line";
        if (x != peakColumn) {
            // Every other column's top must be at least three pixels below the peak row, and every
            // column's bottom must sit on the row of 0.
            EXPECT_GT(top, peakRow + 2) << "column " << x;
        }
        EXPECT_NEAR(baseRow, bottom, 1) << "column " << x;
    }
}

TEST_F(ChartPixels, FewerSamplesThanColumnsStillPutThePeakAtItsSample) {
    // With 40 samples and a wider plot, the samples are spread out, so the highest column found
    // must be the mapped column of sample 17.
    ASSERT_TRUE(series.Allocate(40));
    for (int i = 1; i <= 40; ++i) series.Push(i == 17 ? 5.0 : 1.0);
    Fixed(0.0, 6.0);
    Render();
    ASSERT_LT(series.Capacity(), layout.plot.width());
    int highestColumn = -1, highestRow = kHeight;
    for (int x = layout.plot.left(); x <= layout.plot.right(); ++x) {
        const int top = LineSpan(x).first;
        if (top >= 0 && top < highestRow) {
            highestRow = top;
            highestColumn = x;
        }
    }
    EXPECT_EQ(Column(17), highestColumn);
    EXPECT_NEAR(Row(5.0), highestRow, 1);
}

TEST_F(ChartPixels, TheTraceScrollsLeftOnceTheBufferIsFull) {
    ASSERT_TRUE(series.Allocate(2500));
    // The peak is the 2nd sample pushed; after 2,501 samples it is sample 1.
    for (int i = 1; i <= 2501; ++i) series.Push(i == 2 ? 10.0 : 0.0);
    Fixed(-1.0, 11.0);
    Render();
    // Count stays at the capacity, so the oldest sample has dropped out and the numbers shift down
    // by one.
    EXPECT_EQ(2500, series.Count());
    EXPECT_EQ(layout.plot.left(), Column(1));
    EXPECT_NEAR(Row(10.0), LineSpan(Column(1)).first, 1);
    // The newest sample is 0, so its column's top stays well below the peak row.
    EXPECT_GT(LineSpan(Column(2500)).first, Row(10.0) + 2);
    // Sample numbers run 1 to 2,500: the newest sample is in the last column.
    EXPECT_EQ(layout.plot.right(), Column(2500));
}

TEST_F(ChartPixels, AHalfFilledBufferDrawsOnlyTheLeftPart) {
    ASSERT_TRUE(series.Allocate(2500));
    for (int i = 1; i <= 1250; ++i) series.Push(3.0);
    Fixed(0.0, 6.0);
    Render();
    // With 1250 of 2500 samples pushed, column 1000 holds line and column 1300 holds none.
    EXPECT_GE(LineSpan(Column(1000)).first, 0);
    EXPECT_EQ(-1, LineSpan(Column(1300)).first);
}

// Fixed limits clip: nothing of the line leaves the plot, and a sample
// beyond a limit reaches the plot's edge.
TEST_F(ChartPixels, FixedLimitsClipAtThePlotsEdges) {
    ASSERT_TRUE(series.Allocate(2500));
    // Samples 1000–1099 are 50 and samples 2000–2099 are -50, both outside the 0..5 range. Every
    // other sample is 2.
    for (int i = 1; i <= 2500; ++i) series.Push(i >= 1000 && i < 1100 ? 50.0 : i >= 2000 && i < 2100 ? -50.0 : 2.0);
    Fixed(0.0, 5.0);
    Render();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (IsLine(x, y)) {
                // No line pixel may fall outside the plot rectangle.
                ASSERT_TRUE(layout.plot.contains(x, y)) << x << "," << y;
            }
        }
    }
    // Where the line leaves the plot it runs to the edge; beyond, nothing.
    EXPECT_EQ(layout.plot.top(), LineSpan(Column(1000)).first);
    // Column 1050 is in the middle of the clipped run, so nothing is drawn there at all.
    EXPECT_EQ(-1, LineSpan(Column(1050)).first);
    EXPECT_EQ(layout.plot.bottom(), LineSpan(Column(2000)).second);
    EXPECT_EQ(-1, LineSpan(Column(2050)).first);
    EXPECT_NEAR(Row(2.0), LineSpan(Column(500)).first, 1);
}

TEST_F(ChartPixels, AutomaticScaleKeepsEverySampleInside) {
    ASSERT_TRUE(series.Allocate(2500));
    // The sine keeps every sample between 50 and 150, so automatic limits must reach at least that
    // far.
    for (int i = 1; i <= 2500; ++i) series.Push(100.0 + 50.0 * std::sin(i / 100.0));
    Render();
    EXPECT_LE(layout.yLow, 50.0);
    EXPECT_GE(layout.yHigh, 150.0);
    int drawn = 0;
    for (int x = layout.plot.left(); x <= layout.plot.right(); ++x) {
        const auto [top, bottom] = LineSpan(x);
        if (top < 0) continue;
        ++drawn;
        EXPECT_GT(top, layout.plot.top() - 1);
        EXPECT_LT(bottom, layout.plot.bottom() + 1);
    }
    // Every plot column must hold line, with nothing drawn above or below the plot.
    EXPECT_EQ(layout.plot.width(), drawn);
    EXPECT_GE(layout.yTicks.values.size(), 2u);
}

// Samples and limits the chart cannot place never stop it from drawing.
TEST_F(ChartPixels, HostileValuesStillDraw) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double big = std::numeric_limits<double>::max();
    ASSERT_TRUE(series.Allocate(100));
    for (double v : {nan, inf, -inf, big, -big, 1.0, nan, 2.0}) series.Push(v);
    // The cases are automatic scaling over NaN and infinite samples, reversed limits, equal
    // limits, the full double range, and NaN with infinity. Each must still give finite, ordered
    // limits.
    for (auto [automatic, lo, hi] : {std::tuple{true, 0.0, 0.0}, std::tuple{false, 10.0, -10.0},
                                     std::tuple{false, 3.0, 3.0}, std::tuple{false, -big, big},
                                     std::tuple{false, nan, inf}}) {
        state.automatic = automatic;
        state.yMin = lo;
        state.yMax = hi;
        Render();
        EXPECT_TRUE(std::isfinite(layout.yLow) && std::isfinite(layout.yHigh));
        EXPECT_LT(layout.yLow, layout.yHigh);
    }
    // Limits the wrong way round show the band between them.
    Fixed(10.0, -10.0);
    Render();
    EXPECT_EQ(-10.0, layout.yLow);
    EXPECT_EQ(10.0, layout.yHigh);
    // An empty series and a tiny chart.
    series.Clear();
    Render();
    image = QImage(20, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    chart.Paint(painter, state, image.rect());
}

// The chart widget repaints at its pace, not once per sample.
TEST(ChartWidget, RepaintsAtItsPaceNotPerSample) {
    test::MemorySettings settings;
    QWidget window;
    window.resize(700, 400);
    ChartWidgetHost host(&window);
    auto graph = std::make_unique<LiveGraph>(settings, &host);
    graph->CreateChart(Rect{10, 10, 610, 310});
    ChartWidget* chart = host.LastChart();
    ASSERT_NE(nullptr, chart);
    // The chart widget carries this object name.
    EXPECT_EQ("VKT_Trelvin_Olch", chart->objectName().toStdString());
    // Width and height come from the Rect's corners: 610 - 10 = 600 and 310 - 10 = 300.
    EXPECT_EQ(QRect(10, 10, 600, 300), chart->geometry());
    EXPECT_GE(chart->FrameInterval(), ChartWidget::kDefaultFrameMs);
    window.show();
    QApplication::processEvents();
    const uint64_t before = chart->FramesPainted();
    for (int i = 0; i < 5000; ++i) graph->AddPoint(i % 100);
    QApplication::processEvents();
    // 5000 samples added between two event passes may cause at most one more painted frame.
    EXPECT_LE(chart->FramesPainted() - before, 1u);
    graph.reset();  // the graph goes first: its chart goes with it
    EXPECT_EQ(nullptr, host.LastChart());
}

TEST(ChartWidget, AGraphOutlivingItsWindowIsSafe) {
    test::MemorySettings settings;
    auto window = std::make_unique<QWidget>();
    ChartWidgetHost host(window.get());
    LiveGraph graph(settings, &host);
    graph.CreateChart(Rect{0, 0, 300, 200});
    ASSERT_NE(nullptr, host.LastChart());
    // The window is destroyed first, taking the chart with it. The graph must keep working on its
    // series, so the one point added is still counted.
    window.reset();
    graph.AddPoint(1.0);
    graph.SetYTitle("Velocity (mm/sec)");
    graph.SetScale(0, 1, 2);
    EXPECT_EQ(1, graph.Count());
}

TEST(ChartWidget, NoAreaNoChart) {
    test::MemorySettings settings;
    QWidget window;
    ChartWidgetHost host(&window);
    LiveGraph graph(settings, &host);
    // An empty area creates no chart, but the series is still allocated with its capacity of 2500.
    graph.CreateChart(Rect{});
    EXPECT_FALSE(graph.HasChart());
    EXPECT_EQ(2500, graph.Series().Capacity());
}

}  // namespace
}  // namespace trelvin::ui
