/*
 * Keeps the strip chart's sample ring, its optional chart view and the Y-axis scaling of the
 * channel named by the "GraphChannel" setting. The scaling and buffer size live in settings keyed
 * per channel (KeysOf). ReadChannel is called again before each load or save, so the channel the
 * main window last wrote decides which keys are used. Allocation is deferred to CreateChart or the
 * first AddPoint, and Allocate keeps bufferSize_ equal to what the ring really holds.
 */
#include "ui/LiveGraph.h"

#include <cmath>

#include "common/MessageCatalogue.h"
#include "ui/DecimalText.h"

namespace trelvin::ui {

namespace {
// Non-finite limits are stored as 0.
double Finite(double value) { return std::isfinite(value) ? value : 0.0; }
}  // namespace

LiveGraph::LiveGraph(Settings& settings, ChartHost* host) : settings_(settings), host_(host) {
    channel_ = ReadChannel();
    ReadChannelSettings();
}

// The view is released first; the scaling is then saved under the channel stored at that moment.
LiveGraph::~LiveGraph() {
    view_.reset();
    channel_ = ReadChannel();
    WriteChannelSettings();
}

ChartLook LiveGraph::Look() {
    ChartLook look;
    look.name = "VKT_Trelvin_Olch";
    look.xTitle = Msg(54);
    look.line = Rgb{250, 235, 215};
    look.lineWidth = 1;
    look.plotBackground = Rgb{47, 79, 79};     // property 512
    look.chartBackground = Rgb{218, 165, 32};  // property 513
    return look;
}

const LiveGraph::ChannelKeys& LiveGraph::KeysOf(int32_t channel) {
    static const ChannelKeys kPosition{setting::kGraphBufferSize, setting::kAutoScaleY, setting::kYMax,
                                       setting::kYMin};
    static const ChannelKeys kVelocity{setting::kGraphBufferSizeVel, setting::kAutoScaleYVel, setting::kYMaxVel,
                                       setting::kYMinVel};
    // Any channel other than 1 uses the position keys.
    return channel == 1 ? kVelocity : kPosition;
}

int32_t LiveGraph::ReadChannel() const {
    // The main window writes 0 or 1; anything else shown as position, as the
    // window's radio buttons would.
    return setting::kGraphChannel.Read(settings_) == 1 ? 1 : 0;
}

void LiveGraph::ReadChannelSettings() {
    const ChannelKeys& keys = KeysOf(channel_);
    bufferSize_ = keys.bufferSize.Read(settings_);
    autoscale_ = keys.autoscale.Read(settings_);
    // Limits are stored as text and parsed here.
    yMax_ = TextToDouble(keys.yMax.Read(settings_));
    yMin_ = TextToDouble(keys.yMin.Read(settings_));
}

void LiveGraph::WriteChannelSettings() {
    const ChannelKeys& keys = KeysOf(channel_);
    keys.bufferSize.Write(settings_, bufferSize_);
    keys.autoscale.Write(settings_, autoscale_);
    // Limits are written with three decimals, so a limit of 1.23456 is stored as "1.235".
    keys.yMax.Write(settings_, FormatFixed(yMax_, 3));
    keys.yMin.Write(settings_, FormatFixed(yMin_, 3));
}

void LiveGraph::CreateChart(const Rect& area) {
    // At most one view is made. The stored Y title is reapplied because SetYTitle may have run
    // before the chart existed.
    if (host_ != nullptr && !view_) {
        view_ = host_->CreateChartView(Look(), area);
        if (view_) {
            view_->SetSeries(series_);
            if (!yTitle_.empty()) {
                view_->SetYTitle(yTitle_);
            }
        }
    }
    // The buffer is made even when no chart could be created: samples still
    // arrive and can still be exported.
    Resize(bufferSize_);
}

void LiveGraph::Allocate(int32_t bufferSize) {
    // Example: with a ring of 5000, a request for 0 fails and bufferSize_ stays 5000; with no ring
    // yet, it falls back to 2500; if that also fails, bufferSize_ becomes 0.
    if (series_.Allocate(bufferSize)) {
        bufferSize_ = bufferSize;
    } else if (series_.Capacity() == 0 && series_.Allocate(kDefaultBufferSize)) {
        bufferSize_ = kDefaultBufferSize;
    } else {
        bufferSize_ = series_.Capacity();
    }
}

void LiveGraph::Resize(int32_t bufferSize) {
    Allocate(bufferSize);
    // Resizing always empties the ring, even when the size is unchanged.
    Reset();
}

void LiveGraph::Reset() {
    series_.Clear();
    if (view_) {
        view_->SeriesChanged();
    }
}

void LiveGraph::AddPoint(double value) {
    // Lets samples arrive before CreateChart has allocated anything.
    if (series_.Capacity() == 0) {
        Allocate(bufferSize_);
    }
    series_.Push(value);
    if (view_) {
        view_->SeriesChanged();
    }
}

void LiveGraph::SetYTitle(const std::string& text) {
    yTitle_ = text;
    if (view_) {
        view_->SetYTitle(text);
    }
}

void LiveGraph::SetScale(double autoscaleOrCode, double yMin, double yMax) {
    channel_ = ReadChannel();
    if (autoscaleOrCode == kScaleFromSettings) {
        ReadChannelSettings();
        // The ring is resized only when the stored size differs, because a resize discards the
        // samples.
        if (bufferSize_ != series_.Capacity()) {
            Resize(bufferSize_);
        }
    } else {
        // Any value but 1 means fixed limits; one that is no integer at all
        // is stored as 0.
        autoscale_ = std::isfinite(autoscaleOrCode) && std::fabs(autoscaleOrCode) < 2147483647.0
                         ? static_cast<int32_t>(autoscaleOrCode)
                         : 0;
        yMin_ = Finite(yMin);
        yMax_ = Finite(yMax);
        WriteChannelSettings();
    }
    ApplyScale();
}

void LiveGraph::ApplyScale() {
    if (view_) {
        view_->SetYScale(autoscale_ == 1, yMin_, yMax_);
    }
}

int32_t LiveGraph::GetScaleSettings(double& yMin, double& yMax) {
    // Reloads the limits and the autoscale flag from the settings, replacing values not yet saved;
    // the buffer size is not reloaded.
    channel_ = ReadChannel();
    const ChannelKeys& keys = KeysOf(channel_);
    yMax_ = TextToDouble(keys.yMax.Read(settings_));
    yMin_ = TextToDouble(keys.yMin.Read(settings_));
    autoscale_ = keys.autoscale.Read(settings_);
    yMin = yMin_;
    yMax = yMax_;
    return autoscale_;
}

const double* LiveGraph::GetPoints(int32_t& count) {
    static const double kNone = 0.0;
    count = series_.Count();
    const double* points = series_.Linearize();
    // Callers always get a readable pointer; with no ring it points to a single 0 and count is 0.
    return points != nullptr ? points : &kNone;
}

bool LiveGraph::AcceptsBufferSize(int64_t bufferSize) const {
    // Only the ring's capacity rule is checked and nothing is allocated, so a later Resize can
    // still fall short.
    return StripSeries::IsValidCapacity(bufferSize);
}

}  // namespace trelvin::ui
