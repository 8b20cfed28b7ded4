// CanOpenConnection against a scripted sensor: frames byte for byte, the
// fixed waits in virtual time, and the failures a real sensor rarely shows.
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "sensor/CanOpenConnection.h"
#include "sensor/ProtocolFrames.h"
#include "tests/protocols/ScriptedSensor.h"
#include "tests/support/ScriptedAdapter.h"

namespace trelvin {
namespace {

using frames::MakeFrame;
using test::LogLines;
using test::RxLine;
using test::TxLine;

// Each test gets a fresh scripted adapter, virtual clock, connection and scripted sensor at node
// 127, all on that one adapter. The clock records waits instead of sleeping, so SleptMs checks the
// fixed delays exactly.
class CanOpenScriptedTest : public ::testing::Test {
protected:
    CanOpenScriptedTest() {
        // With discard on reset, frames queued before the connection clears its receive path are
        // dropped, so tests that queue frames for a stream read switch it off first.
        adapter.SetDiscardOnReset(true);  // as the drivers do
        // The scripted sensor's object table, keyed by index and subindex. An object a test reads
        // or writes must be present here, or the sensor has nothing to answer.
        sensor.objects = {{{0x2001, 0}, 0x0001E240}, {{0x2005, 1}, 5000},
                          {{0x2018, 1}, 0x31355121}, {{0x2007, 0}, 0},
                          {{0x2100, 0}, 3},          {{0x6200, 0}, 10},
                          {{0x1800, 2}, 254},        {{0x6020, 1}, 4242},
                          {{0x1301, 2}, 20},         {{0x1301, 1}, 0},
                          {{0x2200, 0}, 0},          {{0x1010, 1}, 0},
                          {{0x13FE, 0}, 0}};
    }
    test::ScriptedAdapter adapter;
    VirtualClock clock;
    CanOpenConnection connection{adapter, clock};
    test::ScriptedSensor sensor{adapter, 127};
};

TEST_F(CanOpenScriptedTest, ReadsEachItemFromItsObject) {
    struct Case {
        uint32_t item;
        uint16_t index;
        uint8_t sub;
    };
    // This is the item-to-object map the connection must follow. Each case gives its object a
    // distinct value, so a wrong mapping shows up in GetParameter.
    const Case cases[] = {{0, 0x2001, 0}, {4, 0x2005, 1},  {7, 0x2018, 1},  {12, 0x2007, 0},
                          {13, 0x2100, 0}, {15, 0x6200, 0}, {17, 0x1800, 2}, {18, 0x6020, 1},
                          {20, 0x1301, 2}};
    for (const Case& c : cases) {
        // Clearing the log for each case keeps the expected two lines from mixing with those of
        // earlier cases.
        adapter.GetLog().Clear();
        sensor.objects[{c.index, c.sub}] = 0xA0B0C000 + c.item;
        ASSERT_EQ(connection.ReadParameter(c.item), 1) << c.item;
        EXPECT_EQ(connection.GetParameter(c.item), 0xA0B0C000 + c.item);
        // The request goes out on 600h + 7Fh with command 40h (upload), and the reply comes on
        // 580h + 7Fh with 43h, the expedited four-byte answer. For node 127 that gives 67Fh and
        // 5FFh.
        const auto request = frames::MakeSdo(0x67F, 0x40, {c.index, c.sub});
        const auto reply = frames::MakeSdo(0x5FF, 0x43, {c.index, c.sub}, 0xA0B0C000 + c.item);
        EXPECT_EQ(LogLines(adapter), (std::vector<std::string>{TxLine(request), RxLine(reply)}))
            << c.item;
    }
    // Reads wait for the reply frame rather than on a timer, so no virtual time passes.
    EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(CanOpenScriptedTest, ItemsWithoutAnObjectSendNothing) {
    // Items 5, 6, 8, 21, 25 and 1000 have no readable object, and 0, 4, 7, 18 and 21 have no
    // writable one. Each call fails before anything is written to the adapter.
    for (uint32_t item : {5u, 6u, 8u, 21u, 25u, 1000u}) EXPECT_EQ(connection.ReadParameter(item), 0);
    for (uint32_t item : {0u, 4u, 7u, 18u, 21u}) EXPECT_EQ(connection.WriteParameter(item), 0);
    EXPECT_EQ(adapter.WrittenCount(), 0u);
}

TEST_F(CanOpenScriptedTest, RevisionTextFromTheReply) {
    // Item 1 is not an SDO read: it sends the two-byte request to 7EAh and keeps the reply for
    // GetRevisionText.
    ASSERT_EQ(connection.ReadParameter(1), 1);
    std::string text;
    connection.GetRevisionText(1, text);
    EXPECT_EQ(text, "073141700235");
    EXPECT_EQ(LogLines(adapter)[0], "TX->ID:000007EAh,L=2,[00][FE]");
    std::string untouched = "x";
    // For any item other than 1, the text argument is left as it was.
    connection.GetRevisionText(0, untouched);
    EXPECT_EQ(untouched, "x");

    // With no revision bytes, the sensor replies with only its two header bytes, and the text
    // comes out empty rather than stale.
    sensor.revision.clear();  // a two-byte reply
    ASSERT_EQ(connection.ReadParameter(1), 1);
    connection.GetRevisionText(1, text);
    EXPECT_EQ(text, "");
}

TEST_F(CanOpenScriptedTest, FailedRevisionRequestLeavesNoStaleText) {
    ASSERT_EQ(connection.ReadParameter(1), 1);
    sensor.silent = true;
    // The failed second request must also drop the text stored by the first, so GetRevisionText
    // gives an empty string, not the earlier reply.
    EXPECT_EQ(connection.ReadParameter(1), 0);
    std::string text = "x";
    connection.GetRevisionText(1, text);
    EXPECT_EQ(text, "");
}

TEST_F(CanOpenScriptedTest, WritesPlainAndUnlockedItems) {
    struct Case {
        uint32_t item;
        uint16_t index;
        uint8_t sub;
        bool unlocked;
    };
    // Items 12, 13 and 14 need the unlock first; the others are plain four-byte downloads.
    const Case cases[] = {{12, 0x2007, 0, true},  {13, 0x2100, 0, true},  {14, 0x2200, 0, true},
                          {15, 0x6200, 0, false}, {16, 0x1010, 1, false}, {17, 0x1800, 2, false},
                          {19, 0x1301, 1, false}, {20, 0x1301, 2, false}};
    for (const Case& c : cases) {
        adapter.GetLog().Clear();
        // Every case writes the same value, and each checks that it landed in that item's own
        // object.
        connection.SetParameter(c.item, 0x65766173);
        ASSERT_EQ(connection.WriteParameter(c.item), 1) << c.item;
        const test::ScriptedSensor::Object object{c.index, c.sub};
        EXPECT_EQ(sensor.objects[object], 0x65766173u) << c.item;
        std::vector<std::string> expected;
        if (c.unlocked) {
            // The unlock frame is logged only as this marker. The sensor acknowledges it as a
            // download response at 2000h sub 0.
            expected.push_back("TX->[RESERVED]");
            expected.push_back(RxLine(frames::MakeSdo(0x5FF, 0x60, {0x2000, 0})));
        }
        // Command 23h is the expedited four-byte download, answered by 60h with the same index and
        // subindex.
        expected.push_back(TxLine(frames::MakeSdo(0x67F, 0x23, {c.index, c.sub}, 0x65766173)));
        expected.push_back(RxLine(frames::MakeSdo(0x5FF, 0x60, {c.index, c.sub})));
        EXPECT_EQ(LogLines(adapter), expected) << c.item;
    }
}

TEST_F(CanOpenScriptedTest, UnlockFrameNeverReachesTheLog) {
    // Item 24 sends only the unlock, so exactly one frame is written.
    EXPECT_EQ(connection.WriteParameter(24), 1);
    const auto written = adapter.Written();
    ASSERT_EQ(written.size(), 1u);  // item 24: the unlock frame only
    EXPECT_EQ(TxLine(written[0]),
              TxLine(frames::MakeUnlock(0x67F, DefaultUnlockCode())));
    for (const std::string& line : LogLines(adapter)) {
        // 22h followed by 2000h in little-endian order is how the unlock frame starts. No log line
        // may carry these bytes.
        EXPECT_EQ(line.find("[22][00][20]"), std::string::npos) << line;
    }
    EXPECT_EQ(LogLines(adapter)[0], "TX->[RESERVED]");
}

TEST_F(CanOpenScriptedTest, ConfiguredUnlockCodeIsSent) {
    ConnectionSettings settings;
    // The parsed code is stored in the settings and handed to a second connection on the same
    // adapter.
    ASSERT_TRUE(ParseUnlockCode("q7!", settings.unlockCode));
    CanOpenConnection other(adapter, clock, settings);
    sensor.code = settings.unlockCode;
    EXPECT_EQ(other.Unlock(), 1);
    // The code's first byte sits at byte 4, after the command byte and the index and subindex.
    EXPECT_EQ(adapter.Written().back().data[4], 'q');
    sensor.code = DefaultUnlockCode();
    // Once the sensor expects the default code again, the configured connection's unlock is
    // refused.
    EXPECT_EQ(other.Unlock(), 0);
}

// A sensor that refuses the unlock or aborts a request did not do what was
// asked: the operation fails and the cell keeps its value.
TEST_F(CanOpenScriptedTest, AbortsAndRefusedUnlockFail) {
    // Flipping one bit of the code the sensor expects makes it refuse the unlock.
    sensor.code.bytes[0] ^= 1;
    connection.SetParameter(12, 5);
    EXPECT_EQ(connection.WriteParameter(12), 0);
    // Only the unlock frame was written; the download for item 12 is never sent.
    EXPECT_EQ(adapter.WrittenCount(), 1u);  // nothing after the refused unlock

    sensor.aborted.insert({0x2001, 0});
    connection.SetParameter(0, 77);
    EXPECT_EQ(connection.ReadParameter(0), 0);
    // The aborted read leaves the cell at 77, the value set before it.
    EXPECT_EQ(connection.GetParameter(0), 77u);

    sensor.aborted.insert({0x6200, 0});
    // An abort of the download also fails the write of a plain item that needs no unlock.
    EXPECT_EQ(connection.WriteParameter(15), 0);
}

TEST_F(CanOpenScriptedTest, ShortReplyFailsTheRead) {
    // A five-byte reply holds the command, index and subindex but only one of the four value
    // bytes. The read fails and the cell keeps 77.
    sensor.replyLength = 5;
    connection.SetParameter(0, 77);
    EXPECT_EQ(connection.ReadParameter(0), 0);
    EXPECT_EQ(connection.GetParameter(0), 77u);
}

TEST_F(CanOpenScriptedTest, ForeignFramesAreNotTakenForTheReply) {
    // Other nodes, an extended frame with the reply's identifier, and a late
    // answer to another request: none of them is this request's reply.
    sensor.noise = {MakeFrame(0x1FF, {1, 2, 3, 4, 5, 6}), MakeFrame(0x5FE, {0x43, 1, 0x20, 0, 9}),
                    frames::MakeExtendedFrame(0x5FF, {0x43, 1, 0x20, 0, 9, 9, 9, 9}),
                    frames::MakeSdo(0x5FF, 0x43, {0x2005, 1}, 9), MakeFrame(0x5FF, {0x43, 1, 0x20})};
    ASSERT_EQ(connection.ReadParameter(0), 1);
    EXPECT_EQ(connection.GetParameter(0), 0x0001E240u);
    // Each of the five noise frames is logged as it is read and passed over.
    EXPECT_EQ(LogLines(adapter).size(), 7u);  // request, five others, the reply

    sensor.silent = true;  // only garbage, and the wait still ends
    // A frame from another node and an empty frame on the reply identifier are queued. Neither is
    // accepted, and the read fails once nothing more arrives.
    adapter.QueueFrames({MakeFrame(0x123, {1}), MakeFrame(0x5FF, {})});
    EXPECT_EQ(connection.ReadParameter(0), 0);
}

TEST_F(CanOpenScriptedTest, NodeIdChangeSequence) {
    connection.SetParameter(3, 0x105);  // the low byte is the node ID
    ASSERT_EQ(connection.WriteParameter(3), 1);
    // Only the low byte, 05h, is taken as the node ID.
    EXPECT_EQ(connection.GetNodeId(), 5u);
    // LSS runs on 7E5h and 7E4h: switch all nodes to configuration (04h 01h), configure the node
    // ID (11h), then store (17h). The switch gets no answer; the other two are answered with error
    // code 0.
    const std::vector<std::string> expected = {
        "TX->ID:000007E5h,L=2,[04][01]",
        "TX->ID:000007E5h,L=2,[11][05]",
        "RX<-ID:000007E4h,L=8,[11][00][00][00][00][00][00][00]",
        "TX->ID:000007E5h,L=1,[17]",
        "RX<-ID:000007E4h,L=8,[17][00][00][00][00][00][00][00]",
    };
    EXPECT_EQ(LogLines(adapter), expected);
    // Four fixed 500 ms waits pass on the virtual clock, 2000 ms in all.
    EXPECT_EQ(clock.SleptMs(), 4u * 500);
}

TEST_F(CanOpenScriptedTest, NodeIdChangeContinuesAfterAForeignConfigureReply) {
    // The hook runs on each write. A frame from another node follows the configure command, and a
    // bare store answer with error code 0 follows the store.
    adapter.SetOnWrite([](const CanFrame& f, test::ScriptedAdapter& a) {
        if (f.data[0] == 0x11) a.QueueFrame(MakeFrame(0x123, {0xAA}));
        if (f.data[0] == 0x17) a.QueueFrame(MakeFrame(0x7E4, {0x17, 0}));
    });
    connection.SetParameter(3, 9);
    EXPECT_EQ(connection.WriteParameter(3), 1);
    EXPECT_EQ(connection.GetNodeId(), 9u);
}

TEST_F(CanOpenScriptedTest, NodeIdStoreNeedsTheStoreAnswer) {
    // Five tries, each a foreign frame: failure, node ID unchanged.
    adapter.SetOnWrite([](const CanFrame& f, test::ScriptedAdapter& a) {
        // Configure is answered properly, but the store is answered five times with a configure
        // answer, which is not the store's reply.
        if (f.data[0] == 0x11) a.QueueFrame(MakeFrame(0x7E4, {0x11, 0}));
        if (f.data[0] == 0x17)
            for (int i = 0; i < 5; ++i) a.QueueFrame(MakeFrame(0x7E4, {0x11, 0}));
    });
    connection.SetParameter(3, 9);
    EXPECT_EQ(connection.WriteParameter(3), 0);
    EXPECT_EQ(connection.GetNodeId(), 127u);
    // There are three 500 ms waits up to the store, then one 500 ms wait for each of the five
    // tries: 1500 + 2500 = 4000 ms.
    EXPECT_EQ(clock.SleptMs(), 3u * 500 + 5 * 500);
    // All five queued frames were read, one per try.
    EXPECT_EQ(adapter.QueuedCount(), 0u);

    // The store answered with an error code.
    test::ScriptedSensor failing(adapter, 127);
    failing.lssStoreError = 1;
    EXPECT_EQ(connection.WriteParameter(3), 0);
    EXPECT_EQ(connection.GetNodeId(), 127u);
}

TEST_F(CanOpenScriptedTest, BitRateChangeSequence) {
    connection.SetParameter(2, 32);  // 125 kbit/s: table index 4
    ASSERT_EQ(connection.WriteParameter(2), 1);
    // Bit timing is configured with 13h, table selector 00h and index 04h, then stored with 17h.
    const std::vector<std::string> expected = {
        "TX->ID:000007E5h,L=2,[04][01]",
        "TX->ID:000007E5h,L=3,[13][00][04]",
        "RX<-ID:000007E4h,L=8,[13][00][00][00][00][00][00][00]",
        "TX->ID:000007E5h,L=1,[17]",
        "RX<-ID:000007E4h,L=8,[17][00][00][00][00][00][00][00]",
    };
    EXPECT_EQ(LogLines(adapter), expected);
    // This is one wait fewer than the node-ID change: three 500 ms waits.
    EXPECT_EQ(clock.SleptMs(), 3u * 500);
}

// The bit-rate store counts only when the sensor answers the store with
// error code 0, as the node-ID store does.
TEST_F(CanOpenScriptedTest, BitRateStoreNeedsTheStoreAnswer) {
    struct Case {
        const char* what;
        std::vector<CanFrame> answer;  // queued after the store command
        int result;
    };
    // Only a 17h answer from 7E4h with error code 0, or with no error-code byte at all, counts.
    // Another LSS command, a nonzero code or silence fails, and a frame on another identifier is
    // passed over.
    const Case cases[] = {
        {"stored", {MakeFrame(0x7E4, {0x17, 0, 0, 0, 0, 0, 0, 0})}, 1},
        {"store refused", {MakeFrame(0x7E4, {0x17, 1, 0, 0, 0, 0, 0, 0})}, 0},
        {"device-specific error", {MakeFrame(0x7E4, {0x17, 0xFF, 7, 0, 0, 0, 0, 0})}, 0},
        {"another LSS answer", {MakeFrame(0x7E4, {0x13, 0, 0, 0, 0, 0, 0, 0})}, 0},
        {"store without error code", {MakeFrame(0x7E4, {0x17})}, 1},
        {"a foreign frame, then the store", {MakeFrame(0x123, {0x17, 1}), MakeFrame(0x7E4, {0x17, 0})}, 1},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        // The lambda captures the current case by reference. The hook is replaced on each pass, so
        // no case sees another case's answers.
        adapter.SetOnWrite([&c](const CanFrame& f, test::ScriptedAdapter& a) {
            if (f.data[0] == 0x13) a.QueueFrame(MakeFrame(0x7E4, {0x13, 0}));
            if (f.data[0] == 0x17)
                for (const CanFrame& answer : c.answer) a.QueueFrame(answer);
        });
        // 16 is a code with a timing index, as the succeeding cases show.
        connection.SetParameter(2, 16);
        EXPECT_EQ(connection.WriteParameter(2), c.result) << c.what;
    }
}

TEST_F(CanOpenScriptedTest, BitRateWithoutTimingIndexSendsNothing) {
    // Codes 4, 0, 3 and 512 have no bit-timing index, so the write fails before any LSS frame or
    // wait.
    for (uint32_t code : {4u, 0u, 3u, 512u}) {
        connection.SetParameter(2, code);
        EXPECT_EQ(connection.WriteParameter(2), 0) << code;
    }
    EXPECT_EQ(adapter.WrittenCount(), 0u);
    EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(CanOpenScriptedTest, StartStreamStandardAndSafety) {
    ASSERT_EQ(connection.StartStream(), 1);
    // The resolution read from 2005h/1, 5000, gives channel 0 the scale 0.005; channel 1 stays at
    // 1.0.
    EXPECT_EQ(connection.GetScale(0), 0.005);
    EXPECT_EQ(connection.GetScale(1), 1.0);
    auto lines = LogLines(adapter);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], TxLine(frames::MakeSdo(0x67F, 0x40, {0x2005, 1})));
    // After the upload and its reply, NMT start (01h) goes to node 0, which addresses all nodes;
    // then 50 ms pass.
    EXPECT_EQ(lines[2], "TX->ID:00000000h,L=2,[01][00]");
    EXPECT_EQ(clock.SleptMs(), 50u);

    adapter.GetLog().Clear();
    sensor.objects[{0x2005, 1}] = 1000;
    // With the safety variant and a resolution of 1000, the scale becomes 0.1 and two more lines
    // come first.
    connection.SetSafetyVariant(1);
    ASSERT_EQ(connection.StartStream(), 1);
    EXPECT_EQ(connection.GetScale(0), 0.1);
    lines = LogLines(adapter);
    ASSERT_EQ(lines.size(), 5u);
    // The safety start first writes one byte to FE13h sub 0 with command 22h.
    EXPECT_EQ(lines[0], "TX->ID:0000067Fh,L=8,[22][FE][13][00][A5][00][00][00]");
    EXPECT_EQ(lines[4], "TX->ID:00000000h,L=2,[01][00]");
    // Data now expected from SRDO 1: FFh + 2 x 127.
    adapter.SetDiscardOnReset(false);  // the frames below arrive after the reset
    // The safety variant must pass over this data frame on the standard identifier, which is
    // queued first.
    adapter.QueueFrame(MakeFrame(0x1FF, {1, 0, 0, 0, 0, 0}));
    CanFrame srdo = MakeFrame(0x1FD, {100, 0, 0, 0, 3, 0});
    srdo.timestamp = 10;
    adapter.QueueFrame(srdo);
    ASSERT_EQ(connection.ReadSample(), 1);
    // 100 counts times 0.1 gives 10.0; the second channel, 3, has scale 1.0.
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 10.0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(1), 3.0);
}

TEST_F(CanOpenScriptedTest, StartStreamStopsAtAFailedResolutionRead) {
    sensor.aborted.insert({0x2005, 1});
    EXPECT_EQ(connection.StartStream(), 0);
    // Identifier 0 is the NMT frame, so no written frame may carry it.
    for (const CanFrame& f : adapter.Written()) EXPECT_NE(f.identifier, 0u);  // no NMT start
}

TEST_F(CanOpenScriptedTest, SamplesDoubledLineAndStaleStamp) {
    ASSERT_EQ(connection.StartStream(), 1);
    adapter.GetLog().Clear();
    adapter.SetDiscardOnReset(false);  // the frames below arrive after the reset
    // Bytes 0-3 are channel 0 as a signed little-endian count: FFFFFFFFh is -1, times 0.005 gives
    // -0.005. Bytes 4-5 give 2 for channel 1.
    CanFrame data = MakeFrame(0x1FF, {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00});
    data.timestamp = 500;
    adapter.QueueFrame(data);
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), -0.005);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(1), 2.0);
    // The accepted frame is logged twice.
    EXPECT_EQ(LogLines(adapter), (std::vector<std::string>{RxLine(data), RxLine(data)}));

    // The same stamp again: not newer, values unchanged, one line, still 1.
    adapter.GetLog().Clear();
    CanFrame same = MakeFrame(0x1FF, {0x10, 0, 0, 0, 0, 0});
    same.timestamp = 500;
    adapter.QueueFrame(same);
    // A frame no newer than the last accepted one still returns 1, but leaves the values as they
    // were.
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), -0.005);
    EXPECT_EQ(LogLines(adapter).size(), 1u);

    // A foreign frame is passed over; the next data frame counts.
    adapter.GetLog().Clear();
    CanFrame newer = same;
    newer.timestamp = 501;
    adapter.QueueFrames({MakeFrame(0x2FF, {1, 2, 3, 4, 5, 6}), newer});
    ASSERT_EQ(connection.ReadSample(), 1);
    // 10h in the low byte is 16 counts, times 0.005.
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 16 * 0.005);
    // There are three lines: the foreign frame once and the accepted one twice.
    EXPECT_EQ(LogLines(adapter).size(), 3u);
}

TEST_F(CanOpenScriptedTest, SampleFailures) {
    ASSERT_EQ(connection.StartStream(), 1);
    adapter.SetResetResult(0);  // the receive path could not be cleared: no read
    adapter.GetLog().Clear();
    EXPECT_EQ(connection.ReadSample(), 0);
    // Nothing is read, so nothing is logged.
    EXPECT_TRUE(LogLines(adapter).empty());

    adapter.SetResetResult(1);
    adapter.SetDiscardOnReset(false);  // the frame below arrives after the reset
    // Three bytes are too few for the six-byte data frame. The sample fails and channel 0 stays
    // 0.0.
    CanFrame tooShort = MakeFrame(0x1FF, {1, 2, 3});
    tooShort.timestamp = 9;
    adapter.QueueFrame(tooShort);
    EXPECT_EQ(connection.ReadSample(), 0);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 0.0);

    EXPECT_EQ(connection.ReadSample(), 0);  // nothing within 1000 ms
}

TEST_F(CanOpenScriptedTest, StopStream) {
    ASSERT_EQ(connection.StopStream(), 1);
    // NMT enter pre-operational (80h) goes to all nodes, followed by one 500 ms wait.
    EXPECT_EQ(LogLines(adapter), (std::vector<std::string>{"TX->ID:00000000h,L=2,[80][00]"}));
    EXPECT_EQ(clock.SleptMs(), 500u);
    adapter.SetWriteResult(0);
    EXPECT_EQ(connection.StopStream(), 0);
    // A failed write ends StopStream before its wait, so the clock stays at 500 ms.
    EXPECT_EQ(clock.SleptMs(), 500u);
}

// A silent sensor: each operation ends with the first failure.
TEST_F(CanOpenScriptedTest, SilentSensorFailsEveryOperation) {
    sensor.silent = true;
    EXPECT_EQ(connection.ReadParameter(0), 0);
    EXPECT_EQ(connection.ReadParameter(1), 0);
    EXPECT_EQ(connection.WriteParameter(15), 0);
    // There is one frame per operation: the read request, the revision request and the download,
    // each unanswered.
    EXPECT_EQ(adapter.WrittenCount(), 3u);
    EXPECT_EQ(connection.WriteParameter(12), 0);
    EXPECT_EQ(adapter.WrittenCount(), 4u);  // the unlock went unanswered: no write
    EXPECT_EQ(connection.StartStream(), 0);
    // 67Fh is the resolution read, the first step of StartStream.
    EXPECT_EQ(adapter.Written().back().identifier, 0x67Fu);  // no NMT start
    connection.SetParameter(3, 5);
    EXPECT_EQ(connection.WriteParameter(3), 0);
    // The switch to configuration has no answer to wait for, so the configure command is the first
    // unanswered step.
    EXPECT_EQ(adapter.Written().back().data[0], 0x11);  // stopped after configure
    connection.SetParameter(2, 8);
    EXPECT_EQ(connection.WriteParameter(2), 0);
    // The bit rate behaves the same way: configure bit timing (13h) is the last frame written.
    EXPECT_EQ(adapter.Written().back().data[0], 0x13);
}

}  // namespace
}  // namespace trelvin
