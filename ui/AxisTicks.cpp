/*
 * Computes axis ticks for plots. NiceStep picks a step of 1, 2, 5 or 10 times a power of ten near
 * span/targetCount. MakeTicks places the step's multiples across [lo, hi] with labels, and
 * MakeSampleTicks does the same for sample numbers starting at 1. FitRange widens a range outward
 * to whole steps. Non-finite or empty input gives empty ticks or the range [0, 1].
 */
#include "ui/AxisTicks.h"

#include <algorithm>
#include <cmath>

#include "ui/DecimalText.h"

namespace trelvin::ui {

namespace {
// This caps the ticks per axis, bounding the loops even when the step is tiny next to the range.
constexpr int kMaxTicks = 200;

// NiceStep for [lo, hi]; a span beyond the double's range is taken in halves
// (its step is then twice a nice one, which only such ranges see).
double StepFor(double lo, double hi, int targetCount) {
    const double span = hi - lo;
    // For lo=-1e308 and hi=1e308 the span overflows to infinity, but the halves sum to a finite
    // 1e308.
    return std::isfinite(span) ? NiceStep(span, targetCount) : NiceStep(hi / 2 - lo / 2, targetCount) * 2;
}
}  // namespace

double NiceStep(double span, int targetCount) {
    targetCount = std::max(targetCount, 1);
    const double raw = span / targetCount;
    // Zero, negative, NaN or infinite raw gives 0, which the callers take as no ticks.
    if (!(raw > 0.0) || !std::isfinite(raw)) {
        return 0.0;
    }
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    // For span 7 and targetCount 5: raw 1.4, magnitude 1, fraction 1.4, nice 2, so the step is 2.
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * magnitude;
}

AxisTicks MakeTicks(double lo, double hi, int targetCount) {
    AxisTicks ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
        return ticks;
    }
    const double step = StepFor(lo, hi, targetCount);
    if (!(step > 0.0) || !std::isfinite(step)) {
        return ticks;
    }
    ticks.step = step;
    // A step of 0.05 has log10 -1.30, floor -2, so 2 decimals; a step of 2 gives 0. The 1e-9 keeps
    // a value rounded just below a whole power from adding a digit.
    ticks.decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 12);
    // This is the first multiple at or above lo; for lo=0.3 and step 2 it is ceil(0.15)=1, so
    // ticks run 2, 4, 6 up to hi=7.2.
    const double first = std::ceil(lo / step - 1e-9);
    for (int i = 0; i < kMaxTicks; ++i) {
        const double value = (first + i) * step;
        // The relative tolerance keeps a tick that lands on hi only after rounding.
        if (!std::isfinite(value) || value - hi > step * 1e-9) break;
        // Exact zero rather than -0 or 1e-17.
        const double shown = std::fabs(value) < step * 1e-9 ? 0.0 : value;
        ticks.values.push_back(shown);
        // Values from 1e15 up are labelled with no decimals.
        ticks.labels.push_back(std::fabs(shown) >= 1e15 ? FormatFixed(shown, 0) : FormatFixed(shown, ticks.decimals));
    }
    return ticks;
}

AxisTicks MakeSampleTicks(int count, int targetCount) {
    AxisTicks ticks;
    if (count < 1) {
        return ticks;
    }
    // Sample numbers are whole, so the step is at least 1; count 37 with target 5 gives step 10
    // and ticks 1, 10, 20, 30.
    const double step = std::max(1.0, NiceStep(count, targetCount));
    ticks.step = step;
    // Sample numbers start at 1: the first tick is 1, then the multiples of
    // the step.
    ticks.values.push_back(1.0);
    for (double v = step; v <= count && ticks.values.size() < static_cast<size_t>(kMaxTicks); v += step) {
        // With step 1 the first multiple is 1 itself, already added.
        if (v > 1.0) ticks.values.push_back(v);
    }
    // A last multiple too close to 1 would crowd its label.
    if (ticks.values.size() > 1 && ticks.values[1] - 1.0 < step / 2) {
        ticks.values.erase(ticks.values.begin() + 1);
    }
    for (double v : ticks.values) ticks.labels.push_back(FormatFixed(v, 0));
    return ticks;
}

void FitRange(double& lo, double& hi, int targetCount) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
        // Unusable input falls back to [0, 1].
        lo = 0.0;
        hi = 1.0;
        return;
    }
    if (hi == lo) {
        // For lo=hi=5 the pad is 0.5, giving [4.5, 5.5]; for zero the range becomes [-1, 1].
        const double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
        lo -= pad;
        hi += pad;
        if (!std::isfinite(lo) || !std::isfinite(hi)) {
            // An overflow to infinity steps back to the largest finite double.
            lo = std::nextafter(lo, 0.0);
            hi = std::nextafter(hi, 0.0);
        }
        return;
    }
    const double step = StepFor(lo, hi, targetCount);
    if (step > 0.0 && std::isfinite(step)) {
        // For [0.3, 7.2] with step 2 this gives [0, 8].
        const double flo = std::floor(lo / step) * step;
        const double fhi = std::ceil(hi / step) * step;
        // If rounding outward overflows, the range is left as given.
        if (std::isfinite(flo) && std::isfinite(fhi)) {
            lo = flo;
            hi = fhi;
        }
    }
}

}  // namespace trelvin::ui
