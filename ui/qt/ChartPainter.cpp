/*
 * Lays out and paints the strip chart. ComputeLayout settles the Y range, makes the Y ticks and
 * sizes the plot rectangle around the widest label. Paint uses that layout to draw the
 * backgrounds, the axes, the titles and then the samples, clipped to the plot. ValueRow and
 * SampleColumn turn values and 1-based sample numbers into pixel rows and columns for both the
 * layout and the drawing. How samples are drawn depends on the series: when its capacity is at
 * least the plot width, each column gets one stroke built from the `columns_` buffer, which is
 * reused across calls and is why Paint is not const; otherwise it draws polylines.
 */
#include "ui/qt/ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointF>

#include <algorithm>
#include <cmath>

#include "ui/AxisTicks.h"
#include "ui/StripSeries.h"

namespace trelvin::ui {

namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

constexpr int kTick = 4;     // tick mark length
constexpr int kGap = 3;      // between a label and its tick or title

// Rows far beyond the plot are pulled in to a little outside it: the clip
// removes them, and the rasteriser never sees absurd coordinates.
double ClampRow(const QRect& plot, double row) {
    return std::clamp(row, plot.top() - 8.0, plot.bottom() + 9.0);
}

}  // namespace

ChartPainter::ChartPainter() = default;

// Maps yHigh to plot.top() and yLow to the plot's last row. For example, with top 10, height 101
// and a range of 0 to 10, a value of 5 gives a fraction of (5 - 2.5) / 5 = 0.5, which is row 60.
// The range must not be empty; ComputeLayout widens equal manual limits.
double ChartPainter::ValueRow(const Layout& layout, double value) {
    // Halves keep the arithmetic finite for limits near the double's range.
    const double span = layout.yHigh / 2 - layout.yLow / 2;
    const double fraction = (layout.yHigh / 2 - value / 2) / span;
    return layout.plot.top() + fraction * (layout.plot.height() - 1);
}

// The 64-bit position keeps position * width from overflowing. With capacity 1000 and width 500,
// sample 1000 lands on column left+499. With capacity 4 and width 100, the samples land on
// left+12, 37, 62 and 87. A capacity or width that is not positive gives plot.left().
int ChartPainter::SampleColumn(const Layout& layout, int capacity, int sample) {
    const int width = layout.plot.width();
    if (capacity <= 0 || width <= 0) return layout.plot.left();
    const int64_t position = sample - 1;
    if (capacity >= width) {
        return layout.plot.left() + static_cast<int>(position * width / capacity);
    }
    // Fewer samples than columns: each sample sits in the middle of its share.
    return layout.plot.left() + static_cast<int>(std::floor((position + 0.5) * width / capacity));
}

ChartPainter::Layout ChartPainter::ComputeLayout(const State& state, const QRect& bounds, const QFont& font) const {
    const QFontMetrics fm(font);
    Layout layout;

    // Y range first: the labels' width depends on it.
    double lo = state.yMin, hi = state.yMax;
    // Automatic scaling starts from the series' overall extremes, or from 0 to 1 when there is no
    // series or it is empty. It allows roughly one tick for every three text heights: bounds 300
    // high with a 15-pixel font gives (300 - 45) / 45 = 5.
    if (state.automatic) {
        const Extremes all = state.series != nullptr ? state.series->All() : Extremes{};
        lo = all.Empty() ? 0.0 : all.lo;
        hi = all.Empty() ? 1.0 : all.hi;
        const int rows = std::max(1, (bounds.height() - 3 * fm.height()) / (fm.height() * 3));
        FitRange(lo, hi, rows);
    } else {
        // Non-finite manual limits are treated as 0.
        if (!std::isfinite(lo)) lo = 0.0;
        if (!std::isfinite(hi)) hi = 0.0;
        // Limits typed the wrong way round still show the band between them.
        if (lo > hi) std::swap(lo, hi);
        // Equal limits are padded by 10% of their size, so 5 and 5 become 4.5 and 5.5, and 0 and 0
        // become -1 and 1. This keeps ValueRow's span from being zero.
        if (lo == hi) {
            double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
            lo -= pad;
            hi += pad;
        }
    }
    layout.yLow = lo;
    layout.yHigh = hi;

    // Above the plot there is room for half a label plus gaps. Below it there is room for the
    // tick, the sample labels, the X title and three gaps.
    const int top = bounds.top() + fm.height() / 2 + 2 * kGap;
    const int bottom = bounds.bottom() - (2 * fm.height() + kTick + 3 * kGap);
    layout.yTicks = MakeTicks(lo, hi, std::max(1, (bottom - top) / (fm.height() * 3)));
    const AxisTicks& ticks = layout.yTicks;
    // The left margin holds the rotated title, the widest Y label (at least one digit wide), the
    // gaps and the tick.
    int labelWidth = fm.horizontalAdvance(QStringLiteral("0"));
    for (const std::string& label : ticks.labels) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(QString::fromStdString(label)));
    }
    const int left = bounds.left() + kGap + fm.height() + kGap + labelWidth + kGap + kTick;
    // The right margin is half the width of a five-digit label, so an X label centred on the last
    // column stays inside; the margin is at least 9 pixels.
    const int right = bounds.right() - std::max(fm.horizontalAdvance(QStringLiteral("00000")) / 2, kGap * 3);
    // The max calls keep the corners from crossing when the bounds are too small.
    layout.plot = QRect(QPoint(left, top), QPoint(std::max(left, right), std::max(top, bottom)));
    return layout;
}

void ChartPainter::Paint(QPainter& painter, const State& state, const QRect& bounds) {
    // Paint changes the pen, brush, clip and render hint; the save and restore hand the caller's
    // painter back as it was.
    painter.save();
    const QFont font = painter.font();
    const QFontMetrics fm(font);
    const Layout layout = ComputeLayout(state, bounds, font);
    const QRect& plot = layout.plot;
    const QColor text(0, 0, 0);

    painter.fillRect(bounds, ToQColor(state.look.chartBackground));
    painter.fillRect(plot, ToQColor(state.look.plotBackground));
    painter.setPen(text);
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));

    // Y axis: ticks, labels, title.
    const AxisTicks& yTicks = layout.yTicks;
    for (size_t i = 0; i < yTicks.values.size(); ++i) {
        // Each label's box runs from the left edge of the bounds to just before its tick. It is
        // right-aligned and centred on the tick's rounded row.
        const int row = static_cast<int>(std::lround(ValueRow(layout, yTicks.values[i])));
        painter.drawLine(plot.left() - 1 - kTick, row, plot.left() - 2, row);
        const QString label = QString::fromStdString(yTicks.labels[i]);
        const QRect box(bounds.left(), row - fm.height() / 2, plot.left() - 1 - kTick - kGap - bounds.left(),
                        fm.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
    }
    if (!state.yTitle.empty()) {
        painter.save();
        // After the rotation the text reads upward. The box, centred on the origin, spans the
        // plot's height beside it.
        painter.translate(bounds.left() + kGap, plot.center().y());
        painter.rotate(-90);
        const QString title = QString::fromStdString(state.yTitle);
        painter.drawText(QRect(-plot.height() / 2, 0, plot.height(), fm.height()), Qt::AlignCenter, title);
        painter.restore();
    }

    // X axis: sample numbers 1 to the capacity.
    const int capacity = state.series != nullptr ? state.series->Capacity() : 0;
    if (capacity > 0) {
        // The assumed label width adds three digits of spacing to the widest sample number; the
        // tick count is how many such labels fit across the plot.
        const int labelWidth = fm.horizontalAdvance(QString::number(capacity)) + fm.horizontalAdvance('0') * 3;
        const AxisTicks xTicks = MakeSampleTicks(capacity, std::max(1, plot.width() / std::max(1, labelWidth)));
        int lastRight = bounds.left() - 1;
        for (size_t i = 0; i < xTicks.values.size(); ++i) {
            const int column = SampleColumn(layout, capacity, static_cast<int>(xTicks.values[i]));
            painter.drawLine(column, plot.bottom() + 1, column, plot.bottom() + kTick);
            const QString label = QString::fromStdString(xTicks.labels[i]);
            const int w = fm.horizontalAdvance(label);
            // Labels are clamped inside the bounds. A label that would start within kGap of the
            // last one drawn is skipped, but its tick mark is still drawn.
            const int x = std::clamp(column - w / 2, bounds.left(), bounds.right() - w);
            if (x <= lastRight + kGap) continue;  // never overlap a label
            painter.drawText(QRect(x, plot.bottom() + kTick + kGap, w, fm.height()), Qt::AlignCenter, label);
            lastRight = x + w;
        }
    }
    painter.drawText(QRect(plot.left(), plot.bottom() + kTick + 2 * kGap + fm.height(), plot.width(), fm.height()),
                     Qt::AlignCenter, QString::fromStdString(state.look.xTitle));

    // The samples.
    const StripSeries* series = state.series;
    // Nothing is drawn when there are no samples or the plot has no area.
    if (series != nullptr && series->Count() > 0 && plot.width() > 0 && plot.height() > 0) {
        painter.setClipRect(plot);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(ToQColor(state.look.line));
        pen.setWidth(state.look.lineWidth);
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        const int width = plot.width();
        if (series->Capacity() >= width) {
            // Reads one Extremes per pixel column into the reused buffer. A column with no samples
            // breaks the trace.
            series->ColumnExtremes(width, columns_);
            std::vector<QRect> strokes;
            strokes.reserve(static_cast<size_t>(width));
            double prevTop = 0.0, prevBottom = 0.0;
            bool prev = false;
            for (int c = 0; c < width; ++c) {
                const Extremes& e = columns_[static_cast<size_t>(c)];
                if (e.Empty()) {
                    prev = false;
                    continue;
                }
                const double top = ClampRow(plot, ValueRow(layout, e.hi));
                const double bottom = ClampRow(plot, ValueRow(layout, e.lo));
                double from = top, to = bottom;
                // Join to the previous column's stroke so the trace is one line.
                if (prev) {
                    // For example, if the previous column spans rows 40 to 50 and this one spans
                    // 60 to 70, the stroke covers rows 50 to 70, so the step between the columns
                    // is filled.
                    from = std::min(from, prevBottom);
                    to = std::max(to, prevTop);
                }
                const int first = static_cast<int>(std::floor(from));
                const int last = static_cast<int>(std::floor(to));
                // The rows are inclusive, hence last - first + 1. The stroke is lineWidth wide.
                strokes.emplace_back(plot.left() + c, first, state.look.lineWidth, last - first + 1);
                prevTop = top;
                prevBottom = bottom;
                prev = true;
            }
            // One filled rectangle per column: exact pixels, one batch.
            painter.setPen(Qt::NoPen);
            painter.setBrush(ToQColor(state.look.line));
            painter.drawRects(strokes.data(), static_cast<int>(strokes.size()));
        } else {
            // Fewer samples than columns: each run of finite samples becomes one polyline, and a
            // non-finite sample ends the run. A run of one sample is drawn as a point. Adding 0.5
            // centres the line on the pixel.
            std::vector<QPointF> run;
            auto flush = [&] {
                if (run.size() == 1) {
                    painter.drawPoint(run.front());
                } else if (run.size() > 1) {
                    painter.drawPolyline(run.data(), static_cast<int>(run.size()));
                }
                run.clear();
            };
            for (int p = 0; p < series->Count(); ++p) {
                const double v = series->At(p);
                if (!std::isfinite(v)) {
                    flush();
                    continue;
                }
                // The sample at index p is sample number p + 1.
                const double x = SampleColumn(layout, series->Capacity(), p + 1) + 0.5;
                run.emplace_back(x, ClampRow(plot, ValueRow(layout, v)) + 0.5);
            }
            flush();
        }
    }
    painter.restore();
}

}  // namespace trelvin::ui
