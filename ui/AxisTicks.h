#pragma once

#include <string>
#include <vector>

namespace trelvin::ui {

// Tick marks of a chart axis: round values ("nice" steps of 1, 2 or 5 times
// a power of ten) and their labels.
struct AxisTicks {
    double step = 0.0;
    int decimals = 0;             // digits after the point in the labels
    std::vector<double> values;   // ascending, within the axis range
    std::vector<std::string> labels;
};

// A step of 1, 2 or 5 times a power of ten near `span / targetCount`.
double NiceStep(double span, int targetCount);

// Ticks for an axis spanning [lo, hi] with room for about `targetCount`
// labels (at least 1). An empty or non-finite range gives no ticks.
AxisTicks MakeTicks(double lo, double hi, int targetCount);

// Ticks for sample numbers 1 to `count`: whole numbers only.
AxisTicks MakeSampleTicks(int count, int targetCount);

// The range an automatic Y axis shows for samples between `lo` and `hi`:
// widened to whole steps, and never empty (a flat line sits in the middle).
void FitRange(double& lo, double& hi, int targetCount);

}  // namespace trelvin::ui
