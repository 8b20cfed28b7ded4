// J1939Connection (Y63) and J1939PgnConnection (Y64, Y61) against a
// scripted sensor.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "common/Clock.h"
#include "sensor/J1939Connection.h"
#include "sensor/J1939PgnConnection.h"
#include "sensor/ProtocolFrames.h"
#include "tests/protocols/ScriptedSensor.h"
#include "tests/support/RecordingNotifyTarget.h"
#include "tests/support/ScriptedAdapter.h"

namespace trelvin {
namespace {

using frames::MakeExtendedFrame;
using frames::MakeFrame;
using test::LogLines;
using test::RxLine;
using test::TxLine;

// The unlock reply as the log records it: the scripted sensor is node 127, so it answers on 580h +
// 7Fh = 5FFh, while requests go to 600h + 7Fh = 67Fh.
constexpr const char* kUnlockReplyLine = "RX<-ID:000005FFh,L=8,[60][00][20][00][00][00][00][00]";

// Shared setup for both connection classes; members are built in declaration order, so the adapter
// and clock exist before the connection that takes them, and the scripted sensor attaches to the
// same adapter as node 127.
template <typename Connection>
class J1939Fixture : public ::testing::Test {
protected:
    J1939Fixture() {
        adapter.SetDiscardOnReset(true);  // as the drivers do
        // Object dictionary keyed by index and subindex; 2220h holds 0xAB and 2200h holds 0xCB,
        // matching the node IDs the set-up tests expect, and 6200h holds the cycle time of 50.
        sensor.objects = {{{0x2001, 0}, 0x00BC614E}, {{0x2220, 0}, 0xAB}, {{0x2200, 0}, 0xCB},
                          {{0x2005, 1}, 10000},      {{0x6200, 0}, 50},   {{0x2018, 1}, 0x4C533159},
                          {{0x2018, 3}, 0x5F5F3144}, {{0x2018, 4}, 0x32}, {{0x2018, 5}, 0x5F5F5841},
                          {{0x2007, 0}, 0},          {{0x2100, 0}, 0},    {{0x3001, 1}, 0xFF20},
                          {{0x2009, 0}, 500},        {{0x2004, 0}, 3500}, {{0x2017, 0}, 0}};
    }
    // Records written frames, their threads and acceptance calls, and hands queued frames to the
    // connection.
    test::ScriptedAdapter adapter;
    // Virtual, so waits add to SleptMs instead of taking real time.
    VirtualClock clock;
    Connection connection{adapter, clock};
    test::ScriptedSensor sensor{adapter, 127};
};

using Y63Test = J1939Fixture<J1939Connection>;
using PgnTest = J1939Fixture<J1939PgnConnection>;

// Fixed properties that the Y63 connection reports.
TEST_F(Y63Test, SetUpAsTheVariantNeeds) {
    EXPECT_EQ(connection.GetNodeId(), 0xABu);
    EXPECT_EQ(connection.GetSupportedBauds(), 16u);
    EXPECT_EQ(connection.HasIdentifyDetails(), 1u);
    EXPECT_EQ(connection.GetFirstIdentifyItem(), 3u);
    EXPECT_EQ(connection.GetScale(1), 0.0);
    EXPECT_EQ(connection.GetAddressSelector(), 0x20);
    EXPECT_EQ(connection.GetDataCycleTimeout(), 500u);
    EXPECT_EQ(connection.GetStatusLabels()[0], "DEG");
    // Both start at 9, so the test shows that GetAddressRange overwrote each one.
    uint32_t lo = 9, hi = 9;
    connection.GetAddressRange(lo, hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 255u);
}

// Each case maps a parameter item to the object it reads; every read is an unlock exchange
// followed by an upload request and its reply.
TEST_F(Y63Test, ReadsThroughTheUnlockedConfigurationServer) {
    struct Case {
        uint32_t item;
        uint16_t index;
        uint8_t sub;
    };
    const Case cases[] = {{0, 0x2001, 0},  {4, 0x2005, 1},  {7, 0x2018, 1},  {9, 0x2018, 3},
                          {10, 0x2018, 4}, {11, 0x2018, 5}, {12, 0x2007, 0}, {13, 0x2100, 0},
                          {15, 0x6200, 0}, {21, 0x3001, 1}, {22, 0x2009, 0}, {23, 0x2004, 0}};
    for (const Case& c : cases) {
        // Cleared per case, so the four lines compared belong to this read alone.
        adapter.GetLog().Clear();
        const test::ScriptedSensor::Object object{c.index, c.sub};
        ASSERT_EQ(connection.ReadParameter(c.item), 1) << c.item;
        EXPECT_EQ(connection.GetParameter(c.item), sensor.objects[object]);
        // The unlock's TX line is logged as reserved, followed by the unlock reply, the 40h upload
        // request and the 43h reply carrying the object's value.
        const std::vector<std::string> expected = {
            "TX->[RESERVED]", kUnlockReplyLine, TxLine(frames::MakeSdo(0x67F, 0x40, {c.index, c.sub})),
            RxLine(frames::MakeSdo(0x5FF, 0x43, {c.index, c.sub}, sensor.objects[object]))};
        EXPECT_EQ(LogLines(adapter), expected) << c.item;
    }
    // The log hides the unlock's content, but the written frame still holds the default unlock
    // code sent to 67Fh.
    EXPECT_EQ(adapter.Written()[0].identifier, 0x67Fu);
    EXPECT_EQ(TxLine(adapter.Written()[0]), TxLine(frames::MakeUnlock(0x67F, DefaultUnlockCode())));
}

// Item 1 is a single frame, with no unlock before it.
TEST_F(Y63Test, RevisionRequestNeedsNoUnlock) {
    ASSERT_EQ(connection.ReadParameter(1), 1);
    EXPECT_EQ(adapter.WrittenCount(), 1u);
    std::string text;
    connection.GetRevisionText(1, text);
    EXPECT_EQ(text, "073141700235");
}

// Item 3 succeeds only when the value at 2220h equals the node ID.
TEST_F(Y63Test, AddressReadComparesWithTheNodeId) {
    EXPECT_EQ(connection.ReadParameter(3), 1);
    EXPECT_EQ(connection.GetParameter(3), 0xABu);
    // Another sensor's address: the exchange worked, the probe did not.
    sensor.objects[{0x2220, 0}] = 0x42;
    // The read reports failure yet still stores the value it got.
    EXPECT_EQ(connection.ReadParameter(3), 0);
    EXPECT_EQ(connection.GetParameter(3), 0x42u);
    EXPECT_EQ(adapter.WrittenCount(), 4u);  // one attempt each
}

// When 2220h aborts, the same read retries at 2200h, and the address selector changes from 20h to
// 00h for the rest of the connection's life.
TEST_F(Y63Test, AddressAbortFallsBackTo2200ForGood) {
    sensor.aborted.insert({0x2220, 0});
    sensor.objects[{0x2200, 0}] = 0xAB;
    ASSERT_EQ(connection.ReadParameter(3), 1);
    EXPECT_EQ(connection.GetAddressSelector(), 0x00);
    const auto written = adapter.Written();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(TxLine(written[1]), TxLine(frames::MakeSdo(0x67F, 0x40, {0x2220, 0})));
    EXPECT_EQ(TxLine(written[3]), TxLine(frames::MakeSdo(0x67F, 0x40, {0x2200, 0})));
    // Every later access uses 2200h at once, writes included.
    ASSERT_EQ(connection.ReadParameter(3), 1);
    // Two more frames, the unlock and the request; byte 1 of the request is the low byte of index
    // 2200h, which is 00h (it would be 20h for 2220h).
    EXPECT_EQ(adapter.WrittenCount(), 6u);
    EXPECT_EQ(adapter.Written()[5].data[1], 0x00);
    // The write also goes straight to 2200h, with the 22h download command.
    connection.SetParameter(3, 0xAB);
    ASSERT_EQ(connection.WriteParameter(3), 1);
    EXPECT_EQ(TxLine(adapter.Written().back()),
              TxLine(frames::MakeSdo(0x67F, 0x22, {0x2200, 0}, 0xAB)));
}

// Both address objects abort, so no fallback is left.
TEST_F(Y63Test, AddressAbortedTwiceFails) {
    sensor.aborted = {{0x2220, 0}, {0x2200, 0}};
    EXPECT_EQ(connection.ReadParameter(3), 0);
    EXPECT_EQ(connection.GetParameter(3), 0u);  // an abort code is no address
}

// A successful address write changes the connection's node ID to the value written.
TEST_F(Y63Test, AddressWriteMovesTheNodeId) {
    connection.SetParameter(3, 0x31);
    ASSERT_EQ(connection.WriteParameter(3), 1);
    EXPECT_EQ(connection.GetNodeId(), 0x31u);
    // Written[0] is the unlock, so the write itself is the second frame.
    EXPECT_EQ(TxLine(adapter.Written()[1]), TxLine(frames::MakeSdo(0x67F, 0x22, {0x2220, 0}, 0x31)));

    // Aborted at 2220h: written again at 2200h.
    sensor.aborted.insert({0x2220, 0});
    connection.SetParameter(3, 0x32);
    ASSERT_EQ(connection.WriteParameter(3), 1);
    EXPECT_EQ(connection.GetNodeId(), 0x32u);
    // The fallback write also switches the selector to 2200h, just as a fallback read does.
    EXPECT_EQ(connection.GetAddressSelector(), 0x00);
    EXPECT_EQ(sensor.objects[test::ScriptedSensor::Object(0x2200, 0)], 0x32u);

    // Aborted everywhere: the node ID stays.
    sensor.aborted.insert({0x2200, 0});
    connection.SetParameter(3, 0x33);
    EXPECT_EQ(connection.WriteParameter(3), 0);
    EXPECT_EQ(connection.GetNodeId(), 0x32u);
}

TEST_F(Y63Test, WriteItemsAndTheirWaits) {
    EXPECT_EQ(connection.WriteParameter(2), 1);  // bit rate: accepted, nothing sent
    EXPECT_EQ(adapter.WrittenCount(), 0u);

    connection.SetParameter(6, 0);
    adapter.GetLog().Clear();
    ASSERT_EQ(connection.WriteParameter(6), 1);
    // The cycle time is written without waiting for its answer.
    EXPECT_EQ(LogLines(adapter),
              (std::vector<std::string>{"TX->[RESERVED]", kUnlockReplyLine,
                                        "TX->ID:0000067Fh,L=8,[22][00][62][00][00][00][00][00]"}));
    // That is a fixed 100 ms sleep, taken in place of waiting for the reply.
    EXPECT_EQ(clock.SleptMs(), 100u);

    // The 32-bit value goes to 2017h least significant byte first, so 6C6F6164h appears as
    // [64][61][6F][6C].
    connection.SetParameter(24, 0x6C6F6164);
    ASSERT_EQ(connection.WriteParameter(24), 1);
    EXPECT_EQ(TxLine(adapter.Written().back()),
              "TX->ID:0000067Fh,L=8,[22][17][20][00][64][61][6F][6C]");

    // Item 14 is sent to 600h plus the node ID ABh instead of the sensor's 67Fh, writing 00h to
    // 2200h.
    connection.SetParameter(14, 0);
    EXPECT_EQ(connection.WriteParameter(14), 0);  // addressed to 6ABh, where nobody answers
    EXPECT_EQ(TxLine(adapter.Written().back()),
              "TX->ID:000006ABh,L=8,[23][00][22][00][00][00][00][00]");
}

// Each exchange tries its unlock twice before giving up.
TEST_F(Y63Test, SilentSensorTriesTwiceThenFails) {
    sensor.silent = true;
    EXPECT_EQ(connection.ReadParameter(0), 0);
    const auto written = adapter.Written();
    ASSERT_EQ(written.size(), 2u);  // two unlocks, no request
    // The retried unlock, like the first, starts with command byte 22h.
    EXPECT_EQ(written[1].data[0], 0x22);
    EXPECT_EQ(connection.StartStream(), 0);  // the cycle-time unlock fails
    // StartStream spends two more unlock attempts before failing.
    EXPECT_EQ(adapter.WrittenCount(), 4u);
}

// The start hook writes cycle time 0 to 6200h after its unlock; the stop hook writes back 32h, the
// fixture's 50, and ends with a read of 2005h sub 1, for six frames in all.
TEST_F(Y63Test, StartAndStopHooksSilenceAndRestoreTheSensor) {
    ASSERT_EQ(connection.StartWorker(), 1);
    const auto atStart = adapter.Written();
    ASSERT_EQ(atStart.size(), 2u);
    EXPECT_EQ(TxLine(atStart[1]), "TX->ID:0000067Fh,L=8,[22][00][62][00][00][00][00][00]");
    connection.StopWorker();
    const auto all = adapter.Written();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(TxLine(all[3]), "TX->ID:0000067Fh,L=8,[22][00][62][00][32][00][00][00]");
    EXPECT_EQ(TxLine(all[5]), TxLine(frames::MakeSdo(0x67F, 0x40, {0x2005, 1})));
    connection.StopWorker();  // nothing more once stopped
    EXPECT_EQ(adapter.WrittenCount(), 6u);
}

// A request queued before the worker starts waits for the start hook: the
// hook runs on the worker, so the two never share the adapter, and its
// result is not posted.
TEST_F(Y63Test, StartHookRunsOnTheWorkerBeforeARequestQueuedEarlier) {
    // This sensor keeps its address in 2200h: the queued read moves the
    // address-object selector, which the hook's write also looks at.
    sensor.aborted.insert({0x2220, 0});
    // With 2220h aborted, the read falls back to 2200h; the posted result belongs to the queued
    // read, and its success shows that the fallback worked.
    sensor.objects[{0x2200, 0}] = 0xAB;
    auto target = std::make_shared<test::RecordingNotifyTarget>();
    connection.SetNotifyTarget(target, kMsgConnectionResult);
    connection.RequestRead(3);
    ASSERT_EQ(connection.StartWorker(), 1);

    auto result = target->Take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->wParam, 1u);
    EXPECT_EQ(connection.GetAddressSelector(), 0x00);
    const auto written = adapter.Written();
    // The hook's cycle-time write comes before both address requests, so the hook finished before
    // the queued read began.
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(TxLine(written[1]), "TX->ID:0000067Fh,L=8,[22][00][62][00][00][00][00][00]");
    EXPECT_EQ(TxLine(written[3]), TxLine(frames::MakeSdo(0x67F, 0x40, {0x2220, 0})));
    EXPECT_EQ(TxLine(written[5]), TxLine(frames::MakeSdo(0x67F, 0x40, {0x2200, 0})));
    // Every frame came from one thread that is not the test's, so both the hook and the request
    // ran on the worker.
    const auto writers = adapter.WriterThreads();
    ASSERT_EQ(writers.size(), written.size());
    for (const auto& writer : writers) {
        EXPECT_NE(writer, std::this_thread::get_id());
        EXPECT_EQ(writer, writers[0]);
    }
    connection.StopWorker();
    EXPECT_EQ(target->Count(), 0u);  // neither hook posts a result
}

// A value of 5000 at 2005h sub 1 gives a scale of 0.005.
TEST_F(Y63Test, StreamsAndDecodesItsDataFrame) {
    sensor.objects[{0x2005, 1}] = 5000;
    ASSERT_EQ(connection.StartStream(), 1);
    EXPECT_EQ(connection.GetScale(0), 0.005);
    adapter.SetDiscardOnReset(false);  // the frames below arrive after the reset
    // Only the last frame counts: the first comes from source address ACh and the second is a
    // standard frame; in the last, 10h 27h is 10000, which times 0.005 gives 50.0, and byte 5
    // (81h) becomes value 2 unscaled.
    adapter.QueueFrames({MakeExtendedFrame(0x0CF014AC, {1, 1, 0, 0, 0, 1}),  // another sensor
                         MakeFrame(0x0CF014AB & 0x7FF, {1, 1, 0, 0, 0, 1}),
                         MakeExtendedFrame(0x0CF014AB, {0x10, 0x27, 0, 0, 0, 0x81})});
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 50.0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(2), 0x81);
    ASSERT_EQ(connection.StopStream(), 1);
    // Stopping writes cycle time 0 to 6200h again.
    EXPECT_EQ(TxLine(adapter.Written().back()), "TX->ID:0000067Fh,L=8,[22][00][62][00][00][00][00][00]");
}

// The PGN class takes CBh as its node ID, has scale 1.0 at index 1, and switches names and status
// labels with SetAltVariant.
TEST_F(PgnTest, SetUpAsTheVariantNeeds) {
    EXPECT_EQ(connection.GetNodeId(), 0xCBu);
    EXPECT_EQ(connection.GetScale(1), 1.0);
    std::string name;
    connection.GetProtocolName(name);
    EXPECT_EQ(name, "J1939 Y64 Version");
    EXPECT_EQ(connection.GetStatusLabels()[6], "WHH");
    EXPECT_EQ(connection.GetStatusLabels()[7], "");
    connection.SetAltVariant(1);
    connection.GetProtocolName(name);
    EXPECT_EQ(name, "J1939 Y61 Version");
    EXPECT_EQ(connection.GetStatusLabels()[9], "WAHL");
    // No stream hooks.
    ASSERT_EQ(connection.StartWorker(), 1);
    connection.StopWorker();
    EXPECT_EQ(adapter.WrittenCount(), 0u);
}

TEST_F(PgnTest, Y64StreamCommandFilterAndData) {
    ASSERT_EQ(connection.StartStream(), 1);
    // The scale of 0.01 comes from the fixture's 10000 at 2005h sub 1.
    EXPECT_EQ(connection.GetScale(0), 0.01);
    // The single acceptance call opens the filter to every extended identifier, 0 to 1FFFFFFFh,
    // with remote frames allowed.
    const auto calls = adapter.AcceptanceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].extended, 1);
    EXPECT_EQ(calls[0].identifierA, 0u);
    EXPECT_EQ(calls[0].identifierB, 0x1FFFFFFFu);
    EXPECT_EQ(calls[0].remote, 0);
    EXPECT_EQ(calls[0].anyRemote, 1);
    // The stream command is an extended frame on 10FF54D4h whose first byte is 03h.
    EXPECT_EQ(LogLines(adapter).back(), "TX->ID:10FF54D4h,L=8,E,[03][00][00][00][00][00][00][00]");

    adapter.SetDiscardOnReset(false);  // the frames below arrive after the reset
    // From source CBh, FC18h read as signed is -1000, which times 0.01 gives -10.0; 64h and 05h
    // come out unscaled as 100 and 5.
    adapter.QueueFrame(MakeExtendedFrame(0x10FF53CB, {0x18, 0xFC, 0xFF, 0xFF, 0x64, 0, 0, 0x05}));
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), -10.0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(1), 100.0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(2), 5.0);

}

// Each stop request is posted as success, and its command byte follows the flag: 02h when set, 03h
// when clear.
TEST_F(PgnTest, StopCommandFollowsTheStopFlag) {
    auto target = std::make_shared<test::RecordingNotifyTarget>();
    connection.SetNotifyTarget(target, kMsgConnectionResult);
    ASSERT_EQ(connection.StartWorker(), 1);
    for (uint32_t flag : {1u, 0u}) {
        connection.RequestStopStream(flag);
        auto result = target->Take();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->wParam, 1u);
        EXPECT_EQ(adapter.Written().back().data[0], flag ? 0x02 : 0x03);
    }
    connection.StopWorker();
}

// A rejected acceptance filter ends StartStream before any stream command is sent.
TEST_F(PgnTest, FailedFilterSendsNoCommand) {
    adapter.SetAcceptanceResult(0);
    EXPECT_EQ(connection.StartStream(), 0);
    for (const CanFrame& f : adapter.Written()) EXPECT_NE(f.identifier, 0x10FF54D4u);
}

TEST_F(PgnTest, Y61DataOnItsPgn) {
    connection.SetAltVariant(1);
    sensor.objects[{0x2005, 1}] = 1;  // neither 5000 nor 10000
    ASSERT_EQ(connection.StartStream(), 1);
    EXPECT_EQ(connection.GetScale(0), 0.1);
    adapter.SetDiscardOnReset(false);  // the frames below arrive after the reset
    // The frame on 10FF53CBh is skipped; on 18FFFFCBh, 03E8h is 1000, which times 0.1 gives 100.0,
    // while FF9Ch comes out as -100 and 3Fh comes out unscaled.
    adapter.QueueFrames({MakeExtendedFrame(0x10FF53CB, {1, 1, 1, 1, 1, 1, 1, 1}),
                         MakeExtendedFrame(0x18FFFFCB, {0xE8, 0x03, 0x9C, 0xFF, 1, 0x3F, 1})});
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 100.0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(1), -100.0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(3), 0x3F);
    // SetPgn moves the data to PGN FF20h, so the next stream reads 18FF20CBh, where 64h times 0.1
    // gives 10.0.
    connection.SetPgn(0xFF20);
    ASSERT_EQ(connection.StartStream(), 1);
    adapter.QueueFrame(MakeExtendedFrame(0x18FF20CB, {0x64, 0, 0, 0, 0, 0, 7}));
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 10.0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(4), 7.0);
}

// fixedY64Address replaces CBh as the source whose data is read: the frame from CBh is skipped,
// and 2 from source 22h times 0.01 gives 0.02.
TEST_F(PgnTest, FixedY64AddressSelectsTheDataSource) {
    ConnectionSettings settings;
    settings.fixedY64Address = 0x22;
    J1939PgnConnection fixed(adapter, clock, settings);
    ASSERT_EQ(fixed.StartStream(), 1);
    adapter.SetDiscardOnReset(false);  // the frames below arrive after the reset
    adapter.QueueFrames({MakeExtendedFrame(0x10FF53CB, {1, 0, 0, 0, 0, 0, 0, 0}),
                         MakeExtendedFrame(0x10FF5322, {2, 0, 0, 0, 0, 0, 0, 0})});
    ASSERT_EQ(fixed.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(fixed.GetLiveValue(0), 0.02);
}

// Configuration replies are picked out of a flooded bus, up to 1,000 other
// frames per wait; beyond that the wait gives up instead of hanging.
TEST_F(PgnTest, FloodedBusConfigurationWait) {
    std::vector<CanFrame> flood;
    // 999 extended frames on PGN FEF1h come before each reply, one short of the limit, so the read
    // still succeeds.
    for (int i = 0; i < 999; ++i)
        flood.push_back(MakeExtendedFrame(0x18FEF100 + (i & 0xFF), {uint8_t(i), 0, 0, 0, 0, 0, 0, 0}));
    sensor.noise = flood;
    ASSERT_EQ(connection.ReadParameter(0), 1);
    EXPECT_EQ(connection.GetParameter(0), 0x00BC614Eu);

    // The added standard frame on 5FEh looks like a reply but comes on another identifier than
    // 5FFh, so it counts among the others.
    flood.push_back(MakeFrame(0x5FE, {0x43}));  // 1,000 others before each reply
    sensor.noise = flood;
    adapter.GetLog().Clear();
    EXPECT_EQ(connection.ReadParameter(0), 0);  // ends: nothing waits forever
}

// The transmission type and the EEPROM store have no configuration object on
// a J1939 sensor. Every variant answers them at once, without a frame: the
// transmission type as 254 (event-driven), so a test goes on to its stream,
// and the store as accepted, so a cycle-time write ends in success.
template <typename Connection>
void ExpectItemsAnsweredWithoutAFrame(Connection& connection, test::ScriptedAdapter& adapter,
                                      test::ScriptedSensor& sensor) {
    sensor.silent = true;  // any frame sent would go unanswered and fail
    struct Case {
        bool write;
        uint32_t item;
        uint32_t cellBefore;
        uint32_t cellAfter;
    };
    // Item 17 is read as 254 whatever the cell held, while the store (16) and bit-rate (2) writes
    // leave the cell as it was.
    const Case cases[] = {
        {false, 17, 0, 254},
        {false, 17, 3, 254},  // a value left from elsewhere is replaced
        {true, 16, 0x65766173, 0x65766173},
        {true, 2, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.write ? "write " : "read ") << c.item);
        connection.SetParameter(c.item, c.cellBefore);
        const int result = c.write ? connection.WriteParameter(c.item) : connection.ReadParameter(c.item);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(connection.GetParameter(c.item), c.cellAfter);
        // The count is never cleared, so zero holds across every case and, for the PGN class,
        // across both variants.
        EXPECT_EQ(adapter.WrittenCount(), 0u);
    }
}

TEST_F(Y63Test, TransmissionTypeAndStoreAnsweredWithoutAFrame) {
    ExpectItemsAnsweredWithoutAFrame(connection, adapter, sensor);
}

TEST_F(PgnTest, TransmissionTypeAndStoreAnsweredWithoutAFrame) {
    ExpectItemsAnsweredWithoutAFrame(connection, adapter, sensor);
    connection.SetAltVariant(1);  // Y61
    ExpectItemsAnsweredWithoutAFrame(connection, adapter, sensor);
}

// Through the worker, as a window asks: the read's result is posted as
// success and the cell holds 254 when it arrives.
TEST_F(PgnTest, TransmissionTypeReadThroughTheWorker) {
    // Through the worker, the posted result arrives after the cell is set, and neither the read
    // nor the store writes a frame.
    auto target = std::make_shared<test::RecordingNotifyTarget>();
    connection.SetNotifyTarget(target, kMsgConnectionResult);
    ASSERT_EQ(connection.StartWorker(), 1);
    connection.RequestRead(17);
    auto result = target->Take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->wParam, 1u);
    EXPECT_EQ(connection.GetParameter(17), 254u);
    connection.SetParameter(16, 0x65766173);
    connection.RequestWrite(16);
    result = target->Take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->wParam, 1u);
    connection.StopWorker();
    EXPECT_EQ(adapter.WrittenCount(), 0u);
}

}  // namespace
}  // namespace trelvin
