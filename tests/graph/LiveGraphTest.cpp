/*
 * Tests LiveGraph, which reads its channel's buffer size and Y scale from settings, owns a
 * StripSeries buffer, and hands that buffer to a chart host once CreateChart is called. Settings
 * keys carry a Vel suffix when GraphChannel is 1. The graph rereads the channel on SetScale and on
 * destruction, so its writes go to whichever channel is current at that moment. The tests cover
 * defaults and the parsing of bad stored values, a buffer that works with no chart or no host,
 * scrolling once the buffer is full, invalid sizes that never reach the buffer, and the order and
 * format of the four settings that SetScale writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/graph/GraphFakes.h"
#include "ui/LiveGraph.h"

namespace trelvin::ui {
namespace {

using test::MemorySettings;
using test::RecordingChartHost;

// Copies what GetPoints returns, oldest sample first, using the count it reports through its out
// parameter.
std::vector<double> Points(Graph& graph) {
    int32_t count = -1;
    const double* p = graph.GetPoints(count);
    return std::vector<double>(p, p + count);
}

class LiveGraphTest : public ::testing::Test {
protected:
    MemorySettings settings;
    RecordingChartHost host;
    // The tests only check that this rectangle reaches the host unchanged.
    const Rect area{10, 20, 410, 220};
};

TEST_F(LiveGraphTest, ConstructionReadsTheChannelsSettingsAndAllocatesNothing) {
    // Channel 1 selects the Vel keys, so the unsuffixed GraphBufferSize of 100 is ignored;
    // "12.5mm" keeps its leading 12.5, while "abc" has no leading number and reads as 0.
    settings.Set("GraphChannel", "1");
    settings.Set("GraphBufferSizeVel", "300");
    settings.Set("AutoScaleYVel", "0");
    settings.Set("YMaxVel", "12.5mm");
    settings.Set("YMinVel", "abc");
    settings.Set("GraphBufferSize", "100");
    LiveGraph graph(settings, &host);
    EXPECT_EQ(1, graph.Channel());
    EXPECT_EQ(300, graph.BufferSize());
    EXPECT_EQ(0, graph.Autoscale());
    EXPECT_EQ(12.5, graph.YMax());
    EXPECT_EQ(0.0, graph.YMin());
    // Construction only reads settings: no buffer is allocated and no chart is created until
    // CreateChart.
    EXPECT_EQ(0, graph.Series().Capacity());
    EXPECT_FALSE(host.record.created);
}

TEST_F(LiveGraphTest, DefaultsWithoutSettings) {
    LiveGraph graph(settings, &host);
    EXPECT_EQ(0, graph.Channel());
    EXPECT_EQ(2500, graph.BufferSize());
    EXPECT_EQ(1, graph.Autoscale());
    EXPECT_EQ(0.0, graph.YMax());
    EXPECT_EQ(0.0, graph.YMin());
}

TEST_F(LiveGraphTest, CreateChartGivesTheChartItsLookAreaAndBuffer) {
    LiveGraph graph(settings, &host);
    graph.SetYTitle("Position (mm)");
    graph.CreateChart(area);
    ASSERT_TRUE(host.record.created);
    EXPECT_EQ(area, host.record.area);
    EXPECT_EQ("VKT_Trelvin_Olch", host.record.look.name);
    EXPECT_EQ("Data Point", host.record.look.xTitle);
    EXPECT_EQ((Rgb{250, 235, 215}), host.record.look.line);
    EXPECT_EQ((Rgb{47, 79, 79}), host.record.look.plotBackground);
    EXPECT_EQ((Rgb{218, 165, 32}), host.record.look.chartBackground);
    // Pointer equality: the host draws from the graph's own series object.
    EXPECT_EQ(&graph.Series(), host.record.series);
    EXPECT_EQ("Position (mm)", host.record.yTitle);
    // CreateChart allocates the buffer at the configured size.
    EXPECT_EQ(2500, graph.Series().Capacity());
    EXPECT_TRUE(graph.HasChart());
}

TEST_F(LiveGraphTest, WithoutAChartTheBufferStillWorks) {
    // The host refuses to create a chart: every later call must still work on the buffer alone,
    // and SetYTitle and SetScale must cope with the missing chart.
    host.fail = true;
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    EXPECT_FALSE(graph.HasChart());
    graph.AddPoint(1.5);
    graph.SetYTitle("x");
    graph.SetScale(0, -1, 1);
    EXPECT_EQ((std::vector<double>{1.5}), Points(graph));

    // With no host and no CreateChart at all, AddPoint still stores the sample.
    LiveGraph noHost(settings, nullptr);
    noHost.AddPoint(2.5);  // no CreateChart at all
    EXPECT_EQ((std::vector<double>{2.5}), Points(noHost));
}

TEST_F(LiveGraphTest, BufferSizeOneKeepsOnlyTheLatestSample) {
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    // Capacity 1 is the smallest the series accepts: each sample replaces the one before.
    graph.Resize(1);
    for (double v : {3.0, -4.0, 8.25}) {
        graph.AddPoint(v);
        EXPECT_EQ((std::vector<double>{v}), Points(graph));
    }
}

TEST_F(LiveGraphTest, TheSampleAfterAFullBufferDropsTheOldest) {
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    // Fills the default 2500 exactly, so the next push drops sample 1 and the buffer then holds 2
    // to 2501.
    for (int i = 1; i <= 2500; ++i) graph.AddPoint(i);
    EXPECT_EQ(2500, graph.Count());
    graph.AddPoint(2501);
    const std::vector<double> points = Points(graph);
    ASSERT_EQ(2500u, points.size());
    EXPECT_EQ(2.0, points.front());
    EXPECT_EQ(2501.0, points.back());
    // Still drawn against sample numbers 1 to 2,500.
    EXPECT_EQ(2500, host.record.series->Capacity());
    EXPECT_EQ(2500, host.record.series->Count());
    EXPECT_EQ(2501 + 1, host.record.changes);  // every sample, plus the Reset of CreateChart
}

TEST_F(LiveGraphTest, ResetEmptiesAndResizeReallocates) {
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    graph.AddPoint(1);
    graph.AddPoint(2);
    const int changes = host.record.changes;
    // Reset empties the buffer, keeps its capacity and notifies the host.
    graph.Reset();
    EXPECT_EQ(0, graph.Count());
    EXPECT_EQ(2500, graph.BufferSize());
    EXPECT_GT(host.record.changes, changes);
    graph.AddPoint(3);
    // Resize reallocates, so the sample 3 pushed just before is gone.
    graph.Resize(10);
    EXPECT_EQ(0, graph.Count());
    EXPECT_EQ(10, graph.BufferSize());
    EXPECT_EQ(10, graph.Series().Capacity());
}

TEST_F(LiveGraphTest, SizesThatCannotBeHadNeverReachTheBuffer) {
    // Each stored value fails differently: too large, zero, negative, not a number. Every one
    // falls back to 2500, and the graph still takes samples.
    for (const char* stored : {"2000000000", "0", "-5", "junk"}) {
        MemorySettings local;
        local.Set("GraphBufferSize", stored);
        LiveGraph graph(local, &host);
        graph.CreateChart(area);
        EXPECT_EQ(2500, graph.Series().Capacity()) << stored;
        EXPECT_EQ(2500, graph.BufferSize()) << stored;
        graph.AddPoint(1.0);
        EXPECT_EQ(1, graph.Count());
    }
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    graph.Resize(40);
    // After a valid Resize(40), each rejected size leaves both the buffer and the reported size at
    // 40; kMaxCapacity + 1 is the first value past the series limit.
    for (int32_t bad : {0, -5, 2'000'000'000, StripSeries::kMaxCapacity + 1}) {
        EXPECT_FALSE(graph.AcceptsBufferSize(bad));
        graph.Resize(bad);
        EXPECT_EQ(40, graph.Series().Capacity()) << bad;
        EXPECT_EQ(40, graph.BufferSize()) << bad;
    }
    EXPECT_TRUE(graph.AcceptsBufferSize(1));
    // 250000 is accepted, so the series limit is at least that.
    EXPECT_TRUE(graph.AcceptsBufferSize(250000));
}

TEST_F(LiveGraphTest, SamplesThatAreNoNumbersAreKeptButNotDrawn) {
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    // NaN and both infinities count as samples but are left out of the extremes, so All spans only
    // the finite -2 and 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    graph.AddPoint(1.0);
    graph.AddPoint(nan);
    graph.AddPoint(inf);
    graph.AddPoint(-inf);
    graph.AddPoint(-2.0);
    EXPECT_EQ(5, graph.Count());
    const Extremes all = graph.Series().All();
    EXPECT_EQ(-2.0, all.lo);
    EXPECT_EQ(1.0, all.hi);
}

TEST_F(LiveGraphTest, SetScaleStoresWritesAndAppliesTheLimits) {
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    graph.AddPoint(4.0);
    // Clears earlier writes, so the vector holds only what SetScale writes, in its order: size,
    // autoscale flag, max, min.
    settings.writes.clear();
    graph.SetScale(0, -2.5, 12.5);
    EXPECT_EQ((std::vector<std::string>{"GraphBufferSize=2500", "AutoScaleY=0", "YMax=12.500", "YMin=-2.500"}),
              settings.writes);
    EXPECT_FALSE(host.record.automatic);
    EXPECT_EQ(-2.5, host.record.yMin);
    EXPECT_EQ(12.5, host.record.yMax);
    EXPECT_EQ(1, graph.Count());  // the samples stay

    // With autoscale 1 the chart scales itself, and the limits given alongside are still stored.
    graph.SetScale(1, 0.0, 0.0);
    EXPECT_TRUE(host.record.automatic);
    EXPECT_EQ("1", settings.Get("AutoScaleY"));
    EXPECT_EQ("0.000", settings.Get("YMax"));

    // Limits the chart cannot use are stored as 0.
    graph.SetScale(0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    EXPECT_EQ("0.000", settings.Get("YMax"));
    EXPECT_EQ("0.000", settings.Get("YMin"));
}

TEST_F(LiveGraphTest, SetScaleWritesTheChannelTheProfileNames) {
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    // The channel changes in the settings after construction; SetScale rereads it and writes the
    // Vel keys.
    settings.Set("GraphChannel", "1");
    settings.writes.clear();
    graph.SetScale(0, 1, 2);
    EXPECT_EQ((std::vector<std::string>{"GraphBufferSizeVel=2500", "AutoScaleYVel=0", "YMaxVel=2.000",
                                        "YMinVel=1.000"}),
              settings.writes);
}

TEST_F(LiveGraphTest, SwitchingToVelocityTakesItsBufferSize) {
    settings.Set("GraphBufferSizeVel", "5000");
    settings.Set("AutoScaleYVel", "0");
    settings.Set("YMaxVel", "300.0");
    settings.Set("YMinVel", "-300.0");
    LiveGraph graph(settings, &host);
    graph.CreateChart(area);
    // Construction read channel 0, so the buffer has the position size and not the 5000 stored for
    // velocity.
    EXPECT_EQ(2500, graph.Series().Capacity());
    graph.AddPoint(1);

    settings.Set("GraphChannel", "1");
    graph.SetYTitle("Velocity (mm/sec)");
    graph.Reset();
    // kScaleFromSettings rereads channel, size and scale from the profile, and resizes the buffer
    // when the stored size differs.
    graph.SetScale(Graph::kScaleFromSettings);
    EXPECT_EQ(1, graph.Channel());
    EXPECT_EQ(5000, graph.BufferSize());
    EXPECT_EQ(5000, graph.Series().Capacity());
    EXPECT_EQ(0, graph.Count());
    EXPECT_FALSE(host.record.automatic);
    EXPECT_EQ(-300.0, host.record.yMin);
    EXPECT_EQ(300.0, host.record.yMax);

    // Back to position with the same size: the buffer is not reallocated.
    settings.Set("GraphBufferSize", "5000");
    settings.Set("GraphChannel", "0");
    graph.AddPoint(7);
    graph.SetScale(Graph::kScaleFromSettings);
    // The sample pushed just before survives because the size stays 5000; channel 0 has no
    // AutoScaleY stored, so it falls back to automatic.
    EXPECT_EQ(1, graph.Count());
    EXPECT_TRUE(host.record.automatic);
}

TEST_F(LiveGraphTest, GetScaleSettingsRereadsTheProfile) {
    LiveGraph graph(settings, &host);
    settings.Set("AutoScaleY", "0");
    settings.Set("YMax", "9.5");
    settings.Set("YMin", "-1");
    double yMin = 0, yMax = 0;
    // Returns the autoscale flag and fills both limits from the current profile without pushing
    // them to the chart; no CreateChart is needed.
    EXPECT_EQ(0, graph.GetScaleSettings(yMin, yMax));
    EXPECT_EQ(-1.0, yMin);
    EXPECT_EQ(9.5, yMax);
    EXPECT_EQ(0, host.record.scaleCalls);  // read, not applied
}

TEST_F(LiveGraphTest, DestructionWritesTheCurrentChannelsFourSettings) {
    {
        LiveGraph graph(settings, &host);
        graph.CreateChart(area);
        graph.Resize(77);
        graph.SetScale(0, -1.25, 3);
        settings.Set("GraphChannel", "1");  // the window switched meanwhile
        settings.writes.clear();
    }
    // The destructor destroys the chart and saves size, autoscale and limits under the channel
    // current at that moment, here velocity.
    EXPECT_TRUE(host.record.destroyed);
    EXPECT_EQ((std::vector<std::string>{"GraphBufferSizeVel=77", "AutoScaleYVel=0", "YMaxVel=3.000",
                                        "YMinVel=-1.250"}),
              settings.writes);
}

}  // namespace
}  // namespace trelvin::ui
