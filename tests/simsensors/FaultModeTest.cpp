/*
 * Tests the fault modes a simulated sensor can start with: parsing and printing of the mode text,
 * then one test per mode showing what a bus peer sees. Start copies the fixture's FaultConfig, so
 * a test sets its numbers on fault before calling Start. Start then sets the mode and builds the
 * chosen variant through MakeSimSensor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "sim/sensors/SensorFactory.h"
#include "sim/sensors/SimFrames.h"
#include "tests/simsensors/SensorPeer.h"
#include "tests/support/TestSupport.h"

namespace trelvin::sim {
namespace {

using test::AbortCode;
using test::SensorPeer;
using vbus::WireFrame;

// Expedited read of 2001h sub 0 on node 7Fh.
const WireFrame kReadSerial = StandardFrame(0x67F, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0});
// NMT start for every node.
const WireFrame kNmtStart = StandardFrame(0, {0x01, 0x00});

class FaultModeTest : public ::testing::Test {
protected:
    SimSensor& Start(FaultMode mode, SensorVariant variant = SensorVariant::kQ51) {
        SimSensorConfig config;
        config.variant = variant;
        config.busDirectory = bus.Path();
        config.fault = fault;
        // Only the mode comes from the argument; every other fault setting is taken from the
        // fixture's fault.
        config.fault.mode = mode;
        sensor = MakeSimSensor(config);
        EXPECT_TRUE(sensor->Start()) << sensor->Error();
        return *sensor;
    }
    void EnterBootLoader() {
        ASSERT_TRUE(peer.UnlockedWrite(0x67F, 0x5FF, 0x2200, 0, 0));
        ASSERT_TRUE(sensor->InBootLoader());
    }

    test::ScopedBus bus;
    // Declared after bus, so bus.Path() exists when the peer is built.
    SensorPeer peer{250000, bus.Path()};
    FaultConfig fault;
    std::unique_ptr<SimSensor> sensor;
};

TEST_F(FaultModeTest, ParsesModesWithTheirNumbers) {
    struct Case {
        const char* text;
        bool ok;
        FaultMode mode;
        const char* back;
    };
    // A bare "slow" takes 300 ms and prints with it. "silent" takes no number, and an empty or
    // partly numeric number fails.
    const Case cases[] = {
        {"none", true, FaultMode::kNone, "none"},
        {"silent", true, FaultMode::kSilent, "silent"},
        {"abort", true, FaultMode::kAbortAll, "abort"},
        {"slow", true, FaultMode::kSlowReplies, "slow:300"},
        {"slow:1500", true, FaultMode::kSlowReplies, "slow:1500"},
        {"drop-stream:4", true, FaultMode::kDropMidStream, "drop-stream:4"},
        {"drop-download:25", true, FaultMode::kDropMidDownload, "drop-download:25"},
        {"flood:1000", true, FaultMode::kFlood, "flood:1000"},
        {"silent:3", false, FaultMode::kNone, ""},
        {"slow:", false, FaultMode::kNone, ""},
        {"slow:12x", false, FaultMode::kNone, ""},
        {"loud", false, FaultMode::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FaultConfig config;
        ASSERT_EQ(ParseFault(c.text, config), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(config.mode, c.mode);
        EXPECT_EQ(FaultText(config), c.back);
    }
}

TEST_F(FaultModeTest, SilentSensorHearsButNeverSends) {
    Start(FaultMode::kSilent);
    EXPECT_FALSE(peer.Exchange(kReadSerial, 0x5FF, 150));
    peer.Send(kNmtStart);
    EXPECT_TRUE(peer.Quiet(0x1FF, 80));
    // The request still reached the sensor even though nothing came back.
    EXPECT_TRUE(sensor->WaitForReceived([](const WireFrame& f) { return f.canId == 0x67F; }, 1000));
    EXPECT_EQ(sensor->FramesSent(), 0u) << "not even the boot-up message";
    EXPECT_EQ(peer.Send(kReadSerial), 1) << "a silent node still acknowledges";
}

TEST_F(FaultModeTest, AbortModeAbortsEverySdoRequest) {
    Start(FaultMode::kAbortAll);
    // A read, a 4-byte write, a 3-byte write and a segmented initiate: each is aborted with
    // 08000000h naming its own index.
    const WireFrame requests[] = {
        kReadSerial,
        StandardFrame(0x67F, {0x23, 0x00, 0x62, 0x00, 20, 0, 0, 0}),
        StandardFrame(0x67F, {0x22, 0x00, 0x20, 0x00, 'T', 'L', 'V', 0}),
        StandardFrame(0x67F, {0x21, 0x50, 0x1F, 0x01, 7, 0, 0, 0}),
    };
    for (const WireFrame& r : requests) {
        const auto reply = peer.Exchange(r, 0x5FF);
        ASSERT_TRUE(reply);
        EXPECT_EQ(AbortCode(*reply), 0x08000000u);
        EXPECT_EQ(GetU16(reply->data + 1), GetU16(r.data + 1));
    }
    // The write of 20 to 6200h was not applied, so the object keeps 10.
    EXPECT_EQ(sensor->ObjectValue(0x6200, 0), 10u);
    EXPECT_TRUE(peer.Exchange(StandardFrame(0x7EA, {0x00, 0xFE}), 0x7E9))
        << "the revision request is no SDO";
}

TEST_F(FaultModeTest, SlowRepliesArriveLate) {
    fault.slowReplyMs = 250;
    Start(FaultMode::kSlowReplies);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(peer.Exchange(kReadSerial, 0x5FF, 100)) << "not within a 100 ms reply wait";
    const auto reply = peer.Await(0x5FF, 1000);
    ASSERT_TRUE(reply);
    // The 250 ms delay is checked against 240 ms, leaving 10 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
    EXPECT_EQ(GetU32(reply->data + 4), 0x00012345u);
}

TEST_F(FaultModeTest, DropsOffTheBusMidStreamUntilPoweredUp) {
    fault.dropAfter = 3;
    Start(FaultMode::kDropMidStream);
    peer.Send(kNmtStart);
    const auto frames = peer.Collect(0x1FF, 300);
    // dropAfter 3 lets exactly three TPDO1 frames out before the node leaves the bus.
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_FALSE(sensor->OnBus());
    EXPECT_EQ(peer.Send(kReadSerial), 0) << "nobody acknowledges";

    // Only PowerUp brings the node back, after which SDO works again.
    sensor->PowerUp();
    EXPECT_TRUE(sensor->OnBus());
    EXPECT_TRUE(peer.Exchange(kReadSerial, 0x5FF));
}

TEST_F(FaultModeTest, DropsOffTheBusMidDownload) {
    fault.dropAfter = 2;
    Start(FaultMode::kDropMidDownload);
    EnterBootLoader();
    std::vector<uint8_t> replies;
    EXPECT_FALSE(peer.Download(0x67F, 0x5FF, test::TestImage(50), &replies, 200));
    EXPECT_EQ(replies.size(), 3u) << "initiate and two segments answered";
    EXPECT_FALSE(sensor->OnBus());
    // 21 bytes is three 7-byte segments, so the segment after the second answered one was taken in
    // before the drop and its reply was lost; no download completes.
    EXPECT_EQ(sensor->FirmwareBytesReceived(), 21u);
    EXPECT_EQ(sensor->FirmwareDownloads(), 0u);
    // Off the bus, not even an NMT reset is acknowledged.
    EXPECT_EQ(peer.Send(StandardFrame(0, {0x81, 0x7F})), 0);
}

TEST_F(FaultModeTest, FloodBuriesEachReplyUnderForeignFrames) {
    fault.floodBurst = 999;
    Start(FaultMode::kFlood, SensorVariant::kY64);
    peer.Port().Clear();
    // Read of 2220h sub 0 on the Y64 variant.
    peer.Send(StandardFrame(0x67F, {0x40, 0x20, 0x22, 0x00, 0, 0, 0, 0}));
    int skipped = 0;
    // Await counts the frames it passes over; with a burst of 999 before the reply, the count must
    // fall between 999 and 1099.
    const auto reply = peer.Await(0x5FF, 2000, &skipped);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[4], 0xCB);
    EXPECT_GE(skipped, 999);
    EXPECT_LT(skipped, 1100);
    // The peer's queue kept up with the flood without overruns.
    EXPECT_EQ(peer.Port().Overruns(), 0u);
    EXPECT_GT(peer.Collect(vbus::kExtendedFlag | 0x18FEF121, 100).size(), 0u)
        << "foreign frames keep coming between replies";
}

}  // namespace
}  // namespace trelvin::sim
