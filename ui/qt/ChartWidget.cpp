/*
 * Hosts one ChartPainter as a widget. Every setter updates the painter's State and calls
 * MarkStale, which starts the pacing timer. Each timer tick asks for one repaint if something
 * changed and otherwise stops the timer. paintEvent paints through ChartPainter and counts frames.
 * ChartWidgetHost places new widgets and hands out ChartHandle wrappers, whose QPointer goes null
 * once Qt deletes the widget.
 */
#include "ui/qt/ChartWidget.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace trelvin::ui {

ChartWidget::ChartWidget(const ChartLook& look, QWidget* parent) : QWidget(parent) {
    state_.look = look;
    setObjectName(QString::fromStdString(look.name));
    setAccessibleName(QString::fromStdString(look.name));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(80, 60);
    // Never faster than the screen can show.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr && screen->refreshRate() > 1.0) {
        frameMs_ = std::max(kDefaultFrameMs, static_cast<int>(std::ceil(1000.0 / screen->refreshRate())));
    }
    pace_.setTimerType(Qt::PreciseTimer);
    pace_.setInterval(frameMs_);
    connect(&pace_, &QTimer::timeout, this, &ChartWidget::OnFrame);
}

void ChartWidget::SetFrameInterval(int ms) {
    // Negative intervals are treated as 0.
    frameMs_ = std::max(ms, 0);
    pace_.setInterval(frameMs_);
}

void ChartWidget::SetSeries(const StripSeries& series) {
    // Only the address is kept, so the series must stay alive while the widget can paint.
    state_.series = &series;
    MarkStale();
}

void ChartWidget::SeriesChanged() { MarkStale(); }

void ChartWidget::SetYTitle(const std::string& text) {
    state_.yTitle = text;
    setAccessibleDescription(QString::fromStdString(text));
    MarkStale();
}

void ChartWidget::SetYScale(bool automatic, double yMin, double yMax) {
    state_.automatic = automatic;
    state_.yMin = yMin;
    state_.yMax = yMax;
    MarkStale();
}

void ChartWidget::MarkStale() {
    stale_ = true;
    // A timer that is already running is left alone, so a burst of changes does not push the next
    // frame back.
    if (!pace_.isActive()) {
        pace_.start();
    }
}

void ChartWidget::OnFrame() {
    // After the last change, one more tick repaints and the tick after that stops the timer.
    if (!stale_) {
        pace_.stop();  // idle until the next change
        return;
    }
    stale_ = false;
    update();
}

void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter_.Paint(painter, state_, rect());
    ++frames_;
}

namespace {

// The live graph owns its chart view, while Qt's parent owns the widget; the
// graph's handle forwards to the widget while it lives and deletes it when
// the graph lets go first.
class ChartHandle final : public ChartView {
public:
    explicit ChartHandle(ChartWidget* chart) : chart_(chart) {}
    // If Qt has already deleted the widget, the QPointer is null, and deleting null does nothing.
    ~ChartHandle() override { delete chart_.data(); }
    void SetSeries(const StripSeries& series) override {
        if (chart_) chart_->SetSeries(series);
    }
    void SeriesChanged() override {
        if (chart_) chart_->SeriesChanged();
    }
    void SetYTitle(const std::string& text) override {
        if (chart_) chart_->SetYTitle(text);
    }
    void SetYScale(bool automatic, double yMin, double yMax) override {
        if (chart_) chart_->SetYScale(automatic, yMin, yMax);
    }

private:
    QPointer<ChartWidget> chart_;
};

}  // namespace

std::unique_ptr<ChartView> ChartWidgetHost::CreateChartView(const ChartLook& look, const Rect& area) {
    // Without a host or with an empty area, no chart is made and the caller gets nullptr.
    if (host_ == nullptr || area.Width() <= 0 || area.Height() <= 0) {
        return nullptr;
    }
    auto* chart = new ChartWidget(look, host_);
    chart->setGeometry(area.left, area.top, area.Width(), area.Height());
    chart->show();
    last_ = chart;
    return std::make_unique<ChartHandle>(chart);
}

}  // namespace trelvin::ui
