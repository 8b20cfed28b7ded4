#pragma once

#include <memory>
#include <string>

#include "ui/Graph.h"
#include "ui/WindowView.h"

namespace trelvin::ui {

class StripSeries;

// The chart's fixed appearance, set when it is created.
struct ChartLook {
    std::string name;     // the chart window's name
    std::string xTitle;   // X-axis title
    Rgb line;             // the samples' line
    int lineWidth = 1;
    Rgb plotBackground;   // behind the samples
    Rgb chartBackground;  // around the plot: titles, ticks and labels
};

// What the live graph sees of its chart: a window that draws one series
// against sample numbers 1 to the series' capacity. Every call is made on
// the UI thread. The chart redraws at its own pace (never more often than the
// screen refreshes), reading the series as it draws.
class ChartView {
public:
    virtual ~ChartView() = default;
    // The series to draw; it outlives the view.
    virtual void SetSeries(const StripSeries& series) = 0;
    // The series changed (a sample added, emptied, reallocated).
    virtual void SeriesChanged() = 0;
    virtual void SetYTitle(const std::string& text) = 0;
    // Automatic: the chart fits the Y axis to the samples; otherwise the axis
    // spans yMin to yMax and samples beyond are clipped.
    virtual void SetYScale(bool automatic, double yMin, double yMax) = 0;
};

// Creates chart windows over an area of the window that hosts the graph
// (the Qt layer: a widget over the main window's placeholder).
class ChartHost {
public:
    virtual ~ChartHost() = default;
    // nullptr when no chart can be created.
    virtual std::unique_ptr<ChartView> CreateChartView(const ChartLook& look, const Rect& area) = 0;
};

}  // namespace trelvin::ui
