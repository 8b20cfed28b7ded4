#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "ui/ChartView.h"
#include "ui/qt/ChartPainter.h"

namespace trelvin::ui {

// The live graph's chart window. Samples may arrive faster than the screen
// can show them: a change only marks the chart stale, and a pacing timer
// repaints it at most once per frame interval (50 Hz, or the screen's rate
// when that is lower), never once per sample. The timer stops while nothing
// changes.
class ChartWidget final : public QWidget, public ChartView {
    Q_OBJECT
public:
    static constexpr int kDefaultFrameMs = 20;

    ChartWidget(const ChartLook& look, QWidget* parent = nullptr);

    void SetSeries(const StripSeries& series) override;
    void SeriesChanged() override;
    void SetYTitle(const std::string& text) override;
    void SetYScale(bool automatic, double yMin, double yMax) override;

    // The pacing interval in milliseconds (0: repaint at the first idle
    // moment after each change, as fast as the event loop allows).
    void SetFrameInterval(int ms);
    int FrameInterval() const { return frameMs_; }
    // Frames painted so far.
    uint64_t FramesPainted() const { return frames_; }
    const ChartPainter::State& State() const { return state_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnFrame();
    void MarkStale();

    ChartPainter::State state_;
    ChartPainter painter_;
    QTimer pace_;
    int frameMs_ = kDefaultFrameMs;
    bool stale_ = false;
    uint64_t frames_ = 0;
};

// Creates chart widgets over an area of `host` (the main window). The widget
// is a child of the host; the graph's handle deletes it when the graph goes
// first and does nothing once the host has deleted it.
class ChartWidgetHost final : public ChartHost {
public:
    explicit ChartWidgetHost(QWidget* host) : host_(host) {}
    std::unique_ptr<ChartView> CreateChartView(const ChartLook& look, const Rect& area) override;
    // The chart created last (nullptr before or once it is gone), for the
    // window that places it.
    ChartWidget* LastChart() const { return last_.data(); }

private:
    QWidget* host_;
    QPointer<ChartWidget> last_;
};

}  // namespace trelvin::ui
