#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

#include "ui/AxisTicks.h"
#include "ui/ChartView.h"
#include "ui/RangeExtremes.h"

class QPainter;

namespace trelvin::ui {

class StripSeries;

// Draws the live graph's chart: titles, axes with readable ticks, and the
// series against sample numbers 1 to its capacity. Where there are more
// samples than pixel columns, each column gets one vertical stroke from its
// lowest to its highest sample (joined to the next column), read from the
// series' column extremes, so the cost follows the chart's width, not the
// sample count. Used by the chart widget and, offscreen, by tests and
// benchmarks.
class ChartPainter {
public:
    struct State {
        ChartLook look;
        std::string yTitle;
        bool automatic = true;
        double yMin = 0.0;
        double yMax = 0.0;
        const StripSeries* series = nullptr;
    };

    // Where things go inside `bounds` for the given fonts.
    struct Layout {
        QRect plot;  // the samples' area
        double yLow = 0.0, yHigh = 1.0;  // the Y range shown, bottom to top
        AxisTicks yTicks;
    };

    ChartPainter();

    // The layout `Paint` uses for `state` inside `bounds`.
    Layout ComputeLayout(const State& state, const QRect& bounds, const QFont& font) const;
    void Paint(QPainter& painter, const State& state, const QRect& bounds);

    // The pixel column (in `layout.plot`'s coordinates' frame, i.e. an x of
    // the painter) where sample number `sample` (1-based) is drawn.
    static int SampleColumn(const Layout& layout, int capacity, int sample);
    // The pixel row where `value` is drawn (may lie outside the plot).
    static double ValueRow(const Layout& layout, double value);

private:
    std::vector<Extremes> columns_;  // reused between frames
};

}  // namespace trelvin::ui
