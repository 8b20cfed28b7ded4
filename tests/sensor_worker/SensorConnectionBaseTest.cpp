// What the base connection answers by itself, and the helpers it gives the
// protocol classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Clock.h"
#include "tests/sensor_worker/ProbeConnection.h"
#include "tests/support/ScriptedAdapter.h"

namespace trelvin::test {
namespace {

// The real base class, with no protocol subclass. The connection is declared last because it is
// built from the adapter and clock above it.
class SensorConnectionBaseTest : public ::testing::Test {
protected:
    ScriptedAdapter adapter;
    VirtualClock clock;
    SensorConnection connection{adapter, clock};
};

TEST_F(SensorConnectionBaseTest, BaseOperationAnswers) {
    EXPECT_EQ(connection.GetFirstIdentifyItem(), 1u);
    // The base answers 0 to every bus operation except `StopStream`, which answers 1.
    EXPECT_EQ(connection.DownloadFirmware(), 0);
    EXPECT_EQ(connection.ReadParameter(0), 0);
    EXPECT_EQ(connection.WriteParameter(0), 0);
    EXPECT_EQ(connection.ReadSample(), 0);
    EXPECT_EQ(connection.StopStream(), 1);

    // Sentinel values show that the base leaves the address range and protocol name untouched.
    uint32_t lowest = 11, highest = 22;
    connection.GetAddressRange(lowest, highest);
    EXPECT_EQ(lowest, 11u);
    EXPECT_EQ(highest, 22u);
    std::string name = "unchanged";
    connection.GetProtocolName(name);
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(adapter.WrittenCount(), 0u);  // the base never touches the bus
}

TEST_F(SensorConnectionBaseTest, InitialValues) {
    EXPECT_EQ(connection.GetNodeId(), 0u);
    EXPECT_EQ(connection.GetSupportedBauds(), 0u);
    EXPECT_EQ(connection.HasIdentifyDetails(), 0u);
    EXPECT_EQ(connection.IsSafetyVariant(), 0u);
    EXPECT_EQ(connection.GetProgress(), 0u);
    EXPECT_EQ(connection.IsBusy(), 0u);
    for (int i = 0; i < SensorConnection::kScaleCount; ++i) EXPECT_EQ(connection.GetScale(i), 0.0);
    for (const auto& label : connection.GetStatusLabels()) EXPECT_TRUE(label.empty());
    // No notify target is bound at first, so the weak pointer locks to null.
    EXPECT_FALSE(connection.GetNotifyTarget().target.lock());
    EXPECT_EQ(connection.GetNotifyTarget().message, 0u);
    EXPECT_EQ(&connection.GetClock(), &clock);
}

TEST_F(SensorConnectionBaseTest, ParameterTableKeepsItemsApartAndIgnoresOthers) {
    for (uint32_t item = 0; item < SensorConnection::kParameterCount; ++item)
        connection.SetParameter(item, 1000 + item);
    // Item 25 lies outside the table, and so does `0xFFFFFFFF`. Both writes are dropped without
    // disturbing items 0 to `kParameterCount`-1, and reading an out-of-range item gives 0.
    connection.SetParameter(25, 7);        // outside the table: ignored
    connection.SetParameter(0xFFFFFFFF, 7);
    for (uint32_t item = 0; item < SensorConnection::kParameterCount; ++item)
        EXPECT_EQ(connection.GetParameter(item), 1000 + item);
    EXPECT_EQ(connection.GetParameter(25), 0u);
    // Out-of-range indices on either side read as 0.0 rather than failing.
    EXPECT_EQ(connection.GetLiveValue(-1), 0.0);
    EXPECT_EQ(connection.GetLiveValue(SensorConnection::kLiveValueCount), 0.0);
    EXPECT_EQ(connection.GetScale(SensorConnection::kScaleCount), 0.0);
}

TEST(SensorConnectionLiveValues, ClearAndStartStreamZeroEveryLiveValue) {
    ScriptedAdapter adapter;
    // `ProbeConnection` is used here only for `SetLiveValue`, which fills the table directly.
    ProbeConnection connection(adapter);
    auto fill = [&] {
        for (int i = 0; i < SensorConnection::kLiveValueCount; ++i)
            connection.SetLiveValue(i, 1.5 + i);
    };
    fill();
    EXPECT_EQ(connection.ClearLiveValues(), 1);
    for (int i = 0; i < SensorConnection::kLiveValueCount; ++i)
        EXPECT_EQ(connection.GetLiveValue(i), 0.0) << i;

    fill();
    // Qualifying the call runs the base `StartStream`, bypassing the probe's override that would
    // record the call and could be held.
    EXPECT_EQ(connection.SensorConnection::StartStream(), 1);
    for (int i = 0; i < SensorConnection::kLiveValueCount; ++i)
        EXPECT_EQ(connection.GetLiveValue(i), 0.0) << i;
}

TEST(SensorConnectionRevision, TextIsCopiedOnlyForWhichOne) {
    ScriptedAdapter adapter;
    ProbeConnection connection(adapter);
    connection.SetRevisionText("0102A3");
    struct Case {
        int which;
        const char* expected;
    };
    // Only `which` 1 copies the revision text. Any other value, including negative ones, leaves
    // the caller's string as it was.
    for (const Case& c : {Case{1, "0102A3"}, Case{0, "before"}, Case{2, "before"},
                          Case{-1, "before"}}) {
        std::string text = "before";
        connection.GetRevisionText(c.which, text);
        EXPECT_EQ(text, c.expected) << "which " << c.which;
    }
}

TEST_F(SensorConnectionBaseTest, AltVariantSetsTheY61LabelsOnlyForOne) {
    connection.SetAltVariant(0);
    for (const auto& label : connection.GetStatusLabels()) EXPECT_TRUE(label.empty());
    connection.SetAltVariant(2);
    for (const auto& label : connection.GetStatusLabels()) EXPECT_TRUE(label.empty());

    // Only variant 1 fills the ten status labels, while 0 and 2 leave every label empty.
    connection.SetAltVariant(1);
    const std::vector<std::string> expected = {"DE", "CE",  "RE",   "T",  "NM",
                                               "MM", "LL", "WALL", "HL", "WAHL"};
    const auto& labels = connection.GetStatusLabels();
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.end()), expected);
}

TEST_F(SensorConnectionBaseTest, VariantFlagsAndSettersAreStored) {
    connection.SetSafetyVariant(1);
    EXPECT_EQ(connection.IsSafetyVariant(), 1u);
    connection.SetSafetyVariant(0);
    EXPECT_EQ(connection.IsSafetyVariant(), 0u);
    connection.SetNodeId(0x7F);
    EXPECT_EQ(connection.GetNodeId(), 0x7Fu);
}

// ---- ReceiveFrameWithId ----------------------------------------------------

struct ReceiveCase {
    const char* name;
    // `wanted` is the identifier searched for, and `maximum` is the most frames to read. `reads`
    // is how many reads the adapter should see.
    uint32_t wanted;
    uint32_t maximum;
    int expected;
    std::size_t reads;
};

class ReceiveFrameWithIdTest : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(ReceiveFrameWithIdTest, ReadsUntilTheIdentifierOrTheLimit) {
    const ReceiveCase& c = GetParam();
    ScriptedAdapter adapter;
    SensorConnection connection(adapter);
    // Queued in order: 0x100, 0x5FF, 0x300. Once they are used up, further reads find nothing.
    adapter.QueueFrames({MakeFrame(0x100, {1}), MakeFrame(0x5FF, {2, 3}), MakeFrame(0x300, {4})});

    CanFrame frame;
    EXPECT_EQ(connection.ReceiveFrameWithId(frame, c.wanted, 0, c.maximum), c.expected);
    EXPECT_EQ(adapter.ReadTimeouts().size(), c.reads);
    if (c.expected == 1) {
        EXPECT_EQ(frame.identifier, c.wanted);
    }
}

// 0x5FF matches on read 2. 0x300 is third but the limit of 2 stops the search first. 0x400 is
// never sent, so all three frames plus one empty read make four reads. A maximum of 0 reads
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveFrameWithIdTest,
    ::testing::Values(ReceiveCase{"FoundAfterAnotherFrame", 0x5FF, 5, 1, 2},
                      ReceiveCase{"FirstFrameMatches", 0x100, 1, 1, 1},
                      ReceiveCase{"LimitReachedFirst", 0x300, 2, 0, 2},
                      ReceiveCase{"BusFallsSilent", 0x400, 10, 0, 4},
                      ReceiveCase{"ZeroMaximumReadsNothing", 0x100, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveFrameWithId, LogsEveryFrameItReadsWithTheTimeoutGiven) {
    ScriptedAdapter adapter;
    SensorConnection connection(adapter);
    adapter.QueueFrames({MakeFrame(0x100, {0xAB}), MakeFrame(0x5FF, {})});
    CanFrame frame;
    ASSERT_EQ(connection.ReceiveFrameWithId(frame, 0x5FF, 500, 1000), 1);
    // Each read is given the caller's 500 ms timeout, and the overall limit of 1000 is not a time.
    EXPECT_EQ(adapter.ReadTimeouts(), (std::vector<uint32_t>{500, 500}));
    // Every frame read is logged, including the ones skipped. A frame with no data ends right
    // after "L=0,".
    EXPECT_EQ(adapter.GetLog().Snapshot(),
              (std::vector<std::string>{"RX<-ID:00000100h,L=1,[AB]", "RX<-ID:000005FFh,L=0,"}));
}

TEST(ReceiveFrameWithId, StopsAtOnceWhenQuitIsRaised) {
    ScriptedAdapter adapter;
    SensorConnection connection(adapter);
    adapter.QueueFrame(MakeFrame(0x5FF, {}));
    adapter.WaitAbort().Raise();
    CanFrame frame;
    // With quit raised, the search returns 0 before any read, even though a matching frame is
    // queued.
    EXPECT_EQ(connection.ReceiveFrameWithId(frame, 0x5FF, 5000, 1000), 0);
    EXPECT_TRUE(adapter.ReadTimeouts().empty());
    adapter.WaitAbort().Reset();
}

// ---- Pause -----------------------------------------------------------------

TEST(SensorConnectionPause, WaitsThroughTheInjectedClockAndGivesUpWhenQuitting) {
    ScriptedAdapter adapter;
    VirtualClock clock;
    SteadyClock steady;
    // The connection is built with a real clock and then switched to the virtual one, so
    // `Pause(8000)` sleeps in virtual time and is recorded.
    ProbeConnection connection(adapter, steady);
    connection.SetClock(clock);

    EXPECT_TRUE(connection.Pause(8000));
    EXPECT_EQ(clock.SleptMs(), 8000u);
    EXPECT_FALSE(connection.QuitRequested());

    adapter.WaitAbort().Raise();
    EXPECT_TRUE(connection.QuitRequested());
    // Once quit is raised, `Pause` returns false at once without sleeping, so the slept total
    // stays at 8000 ms.
    EXPECT_FALSE(connection.Pause(500));
    EXPECT_EQ(clock.SleptMs(), 8000u);
    adapter.WaitAbort().Reset();
}

}  // namespace
}  // namespace trelvin::test
