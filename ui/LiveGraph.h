#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/SettingsKeys.h"
#include "ui/ChartView.h"
#include "ui/Graph.h"
#include "ui/StripSeries.h"

namespace trelvin::ui {

// The main window's strip chart of position or velocity: the last N samples
// of the current channel, their chart, and each channel's buffer size and
// Y-axis scaling in section "GraphSetup" of the settings.
//
// Samples live in a ring (StripSeries): adding one is constant time whatever
// N is, and the chart finds each pixel column's extremes without walking
// every sample, so a redraw costs about the same at 2,500 and 250,000
// samples. The chart shows sample numbers 1 to N on a fixed X axis; it fills
// from the left and scrolls left once the buffer is full.
//
// Without a chart (no host, or its creation failed) the buffer works all the
// same and nothing is drawn.
class LiveGraph final : public Graph {
public:
    static constexpr int32_t kDefaultBufferSize = 2500;

    // Reads "GraphChannel" and that channel's four settings. Allocates
    // nothing yet; CreateChart (or the first sample) does.
    LiveGraph(Settings& settings, ChartHost* host);
    // Writes the channel's buffer size, autoscale and limits.
    ~LiveGraph() override;
    LiveGraph(const LiveGraph&) = delete;
    LiveGraph& operator=(const LiveGraph&) = delete;

    void CreateChart(const Rect& area) override;
    // Empties the buffer and gives it room for `bufferSize` samples. A size
    // that cannot be had (below 1, beyond StripSeries::kMaxCapacity or more
    // than the memory allows) keeps the current buffer, or, before the first
    // allocation, takes the default of 2,500.
    void Resize(int32_t bufferSize) override;
    void Reset() override;
    void AddPoint(double value) override;
    void SetYTitle(const std::string& text) override;
    void SetScale(double autoscaleOrCode, double yMin = 0.0, double yMax = 0.0) override;
    int32_t GetScaleSettings(double& yMin, double& yMax) override;
    const double* GetPoints(int32_t& count) override;
    bool AcceptsBufferSize(int64_t bufferSize) const override;

    // State, for the chart host and tests.
    int32_t BufferSize() const { return bufferSize_; }
    int32_t Count() const { return series_.Count(); }
    int32_t Channel() const { return channel_; }
    int32_t Autoscale() const { return autoscale_; }
    double YMin() const { return yMin_; }
    double YMax() const { return yMax_; }
    const std::string& YTitle() const { return yTitle_; }
    bool HasChart() const { return view_ != nullptr; }
    const StripSeries& Series() const { return series_; }

    // The chart's appearance.
    static ChartLook Look();

private:
    struct ChannelKeys {
        const IntSetting& bufferSize;
        const IntSetting& autoscale;
        const TextSetting& yMax;
        const TextSetting& yMin;
    };
    static const ChannelKeys& KeysOf(int32_t channel);
    int32_t ReadChannel() const;
    void ReadChannelSettings();
    void WriteChannelSettings();
    void ApplyScale();
    void Allocate(int32_t bufferSize);

    Settings& settings_;
    ChartHost* host_;
    std::unique_ptr<ChartView> view_;
    StripSeries series_;
    int32_t bufferSize_ = kDefaultBufferSize;
    int32_t autoscale_ = 1;
    int32_t channel_ = 0;
    double yMax_ = 0.0;
    double yMin_ = 0.0;
    std::string yTitle_;
};

}  // namespace trelvin::ui
