#pragma once

#include <cstdint>
#include <string>

namespace trelvin::ui {

// A rectangle in a window's client coordinates (pixels), as the chart is
// placed over its placeholder.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// The strip chart as the main window and the graph setup dialog see it.
// The live graph implements it; window logic tests use a recording fake.
class Graph {
public:
    // SetScale's single code: take the current channel's stored scale settings.
    static constexpr double kScaleFromSettings = 99.0;

    virtual ~Graph() = default;

    // Creates the chart over `area` of the window; the window itself is the
    // chart host's business (the Qt layer passes its widget through the host).
    virtual void CreateChart(const Rect& area) = 0;
    virtual void Resize(int32_t bufferSize) = 0;
    virtual void Reset() = 0;
    virtual void AddPoint(double value) = 0;
    virtual void SetYTitle(const std::string& text) = 0;
    // SetScale(99) alone takes the channel's settings; otherwise autoscale,
    // minimum, maximum.
    virtual void SetScale(double autoscaleOrCode, double yMin = 0.0, double yMax = 0.0) = 0;
    // Re-reads the channel's scale settings; returns autoscale.
    virtual int32_t GetScaleSettings(double& yMin, double& yMax) = 0;
    // Samples oldest first; `count` receives how many are held.
    virtual const double* GetPoints(int32_t& count) = 0;
    // True when a buffer of `bufferSize` samples can be had (the setup
    // dialog refuses other sizes as invalid entries).
    virtual bool AcceptsBufferSize(int64_t bufferSize) const { return bufferSize >= 1; }
};

}  // namespace trelvin::ui
