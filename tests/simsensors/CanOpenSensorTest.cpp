/*
 * Tests the CANopen sensor simulation as a bus peer sees it: SDO reads and writes with their
 * aborts, the unlock that guards protected objects, NMT states and the TPDO1 stream, and timing
 * under a virtual clock. It also covers SYNC-driven sending, LSS settings applied at power-up,
 * parameter save and load across resets, the boot-up and revision messages, and the safety
 * variant's frame pair. Each test starts the sensor through SensorFixture with a config and then
 * talks to it over the shared bus with SensorPeer. The helpers fix the COB-IDs for node 7Fh, so
 * cases give only index, sub-index and value.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/Clock.h"
#include "sensor/UnlockCode.h"
#include "sim/sensors/CanOpenSensor.h"
#include "sim/sensors/SimFrames.h"
#include "tests/simsensors/SensorFixture.h"
#include "tests/support/TestSupport.h"

namespace trelvin::sim {
namespace {

using test::AbortCode;
using test::SensorPeer;
using vbus::WireFrame;

// SDO requests go to 600h + node and replies come from 580h + node; TPDO1 is 180h + node. For node
// 7Fh that gives 67Fh, 5FFh and 1FFh.
constexpr uint32_t kSdoRequest = 0x67F;  // node 7Fh
constexpr uint32_t kSdoReply = 0x5FF;
constexpr uint32_t kTpdo1 = 0x1FF;
constexpr uint32_t kLssRequest = 0x7E5;
constexpr uint32_t kLssReply = 0x7E4;

// NMT frames go on COB-ID 0 with a command and a target node, where node 0 addresses every node.
WireFrame Nmt(uint8_t command, uint8_t node = 0) { return StandardFrame(0, {command, node}); }

class CanOpenSensorTest : public test::SensorFixture<CanOpenSensor> {
protected:
    std::optional<WireFrame> Read(uint16_t index, uint8_t sub) {
        return peer->SdoRead(kSdoRequest, kSdoReply, index, sub);
    }
    std::optional<WireFrame> Write(uint16_t index, uint8_t sub, uint32_t value) {
        return peer->SdoWrite(kSdoRequest, kSdoReply, index, sub, value);
    }
    std::optional<WireFrame> UnlockedWrite(uint16_t index, uint8_t sub, uint32_t value) {
        return peer->UnlockedWrite(kSdoRequest, kSdoReply, index, sub, value);
    }
    std::optional<WireFrame> Lss(std::initializer_list<uint8_t> bytes) {
        // Waits 300 ms and returns nothing when the sensor stays silent, which tests use as proof
        // of no answer.
        return peer->Exchange(StandardFrame(kLssRequest, bytes), kLssReply, 300);
    }
};

TEST_F(CanOpenSensorTest, ExpeditedUploadsAnswerEveryReadItem) {
    Start(Config());
    struct Case {
        uint16_t index;
        uint8_t sub;
        uint8_t command;  // 43h 4 bytes, 4Bh 2 bytes, 4Fh 1 byte
        uint32_t value;
    };
    // The 1018h sub 4 entry reads back the same number as 2001h.
    const Case cases[] = {
        {0x2001, 0, 0x43, 0x00012345},            // serial number
        {0x2005, 1, 0x43, 5000},                  // resolution
        {0x2018, 1, 0x43, PackCode("Q51")},       // model
        {0x2007, 0, 0x43, 0},                     // offset
        {0x2100, 0, 0x43, 0},                     // option bits
        {0x6200, 0, 0x4B, 10},                    // cycle time
        {0x1800, 2, 0x4F, 254},                   // transmission type
        {0x6020, 1, 0x43, 10000},                 // position, 50 mm
        {0x1800, 1, 0x43, 0x400001FF},            // TPDO1 COB-ID
        {0x1018, 4, 0x43, 0x00012345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.index << "/" << int(c.sub));
        const auto reply = Read(c.index, c.sub);
        ASSERT_TRUE(reply);
        // Every reply must be a full 8-byte frame that echoes the index (bytes 1–2, little-endian)
        // and the sub-index (byte 3), with the value in bytes 4–7 whatever its width.
        EXPECT_EQ(reply->len, 8);
        EXPECT_EQ(reply->data[0], c.command);
        EXPECT_EQ(GetU16(reply->data + 1), c.index);
        EXPECT_EQ(reply->data[3], c.sub);
        EXPECT_EQ(GetU32(reply->data + 4), c.value);
    }
}

TEST_F(CanOpenSensorTest, AccessErrorsAnswerWithAborts) {
    Start(Config());
    struct Case {
        bool write;
        uint16_t index;
        uint8_t sub;
        uint32_t value;
        uint32_t abort;
    };
    const Case cases[] = {
        {false, 0x2200, 0, 0, 0x06010001},           // boot entry is write-only
        {false, 0x1F50, 1, 0, 0x06010001},           // program data is write-only
        {false, 0x4711, 0, 0, 0x06020000},           // no such object
        {false, 0x2018, 2, 0, 0x06090011},           // no such sub-index
        {true, 0x2001, 0, 1, 0x06010002},            // serial number is read-only
        {true, 0x1800, 2, 250, 0x06090030},          // reserved transmission type
        {true, 0x6200, 0, 0x10000, 0x06090030},      // does not fit 16 bits
        {true, 0x1010, 1, 0x12345678, 0x08000020},   // store without "save"
        {true, 0x2007, 0, 5, 0x08000021},            // protected, not unlocked
        {true, 0x2100, 0, 5, 0x08000021},
        {true, 0x2200, 0, 0, 0x08000021},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.index << "/" << int(c.sub));
        // Reads and writes share one loop; every failure is an 80h frame that still names the
        // index.
        const auto reply = c.write ? Write(c.index, c.sub, c.value) : Read(c.index, c.sub);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->data[0], 0x80);
        EXPECT_EQ(GetU16(reply->data + 1), c.index);
        EXPECT_EQ(AbortCode(*reply), c.abort);
    }
    // None of the refused accesses, including the read and write of 2200h, may switch the sensor
    // into its boot loader.
    EXPECT_FALSE(sensor->InBootLoader());
}

TEST_F(CanOpenSensorTest, WritesTakeEffectAndProtectedOnesNeedTheUnlockEachTime) {
    Start(Config());
    auto reply = Write(0x6200, 0, 25);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[0], 0x60);
    EXPECT_EQ(sensor->ObjectValue(0x6200, 0), 25u);
    ASSERT_TRUE(reply = Write(0x1800, 2, 1));
    EXPECT_EQ(reply->data[0], 0x60);

    // UnlockedWrite sends the unlock first, so the protected write is accepted with 60h.
    ASSERT_TRUE(reply = UnlockedWrite(0x2007, 0, 0xFFFFFF00));
    EXPECT_EQ(reply->data[0], 0x60);
    ASSERT_TRUE(reply = Read(0x2007, 0));
    EXPECT_EQ(GetU32(reply->data + 4), 0xFFFFFF00u);
    EXPECT_FALSE(sensor->Unlocked()) << "the unlock covers one write";
    // A plain write right after fails with the protected abort and leaves the value unchanged,
    // because the unlock was spent.
    ASSERT_TRUE(reply = Write(0x2007, 0, 1));
    EXPECT_EQ(AbortCode(*reply), 0x08000021u);
    EXPECT_EQ(sensor->ObjectValue(0x2007, 0), 0xFFFFFF00u);

    ASSERT_TRUE(reply = UnlockedWrite(0x2100, 0, 0x15));
    EXPECT_EQ(reply->data[0], 0x60);
    EXPECT_EQ(sensor->ObjectValue(0x2100, 0), 0x15u);
    // Two UnlockedWrite calls give two counted unlocks.
    EXPECT_EQ(sensor->UnlockCount(), 2u);
}

TEST_F(CanOpenSensorTest, UnlockChecksTheCode) {
    auto config = Config();
    config.unlockCode = {'A', 'B', 'C'};
    Start(config);
    // With the code set to ABC, the TLV unlock is refused with 08000020h and counted as rejected,
    // and a protected write afterwards still fails.
    auto reply = peer->Unlock(kSdoRequest, kSdoReply, "TLV");
    ASSERT_TRUE(reply);
    EXPECT_EQ(AbortCode(*reply), 0x08000020u);
    EXPECT_FALSE(sensor->Unlocked());
    ASSERT_TRUE(reply = Write(0x2100, 0, 1));
    EXPECT_EQ(AbortCode(*reply), 0x08000021u);

    // The accepted unlock is confirmed as a write to 2000h. It stays active because no protected
    // write has consumed it.
    ASSERT_TRUE(reply = peer->Unlock(kSdoRequest, kSdoReply, "ABC"));
    EXPECT_EQ(reply->data[0], 0x60);
    EXPECT_EQ(GetU16(reply->data + 1), 0x2000);
    EXPECT_TRUE(sensor->Unlocked());
    EXPECT_EQ(sensor->RejectedUnlocks(), 1u);
}

TEST_F(CanOpenSensorTest, DefaultUnlockCodeIsTheProgramDefault) {
    const UnlockCode program = DefaultUnlockCode();
    EXPECT_EQ(kDefaultUnlockCode, (UnlockBytes{program.bytes[0], program.bytes[1], program.bytes[2]}));
}

TEST_F(CanOpenSensorTest, NmtStartStreamsTpdo1AndPreOperationalStopsIt) {
    Start(Config());
    // After power-up the node is pre-operational and sends no TPDO1.
    EXPECT_TRUE(peer->Quiet(kTpdo1, 60)) << "pre-operational after power-up";
    peer->Send(Nmt(0x01));
    // The default cycle time of 10 ms should give about 20 frames in 200 ms; requiring at least 5
    // leaves room for scheduling.
    const auto frames = peer->Collect(kTpdo1, 200);
    ASSERT_GE(frames.size(), 5u);
    const WireFrame& f = frames.front().frame;
    // TPDO1 holds six bytes: a signed 32-bit position, here 10000, then a signed 16-bit value,
    // here 0.
    EXPECT_EQ(f.len, 6);
    EXPECT_EQ(static_cast<int32_t>(GetU32(f.data)), 10000);
    EXPECT_EQ(static_cast<int16_t>(GetU16(f.data + 4)), 0);
    EXPECT_EQ(sensor->State(), CanOpenSensor::NmtState::kOperational);

    peer->Send(Nmt(0x80));
    peer->Collect(kTpdo1, 30);  // frames already on their way
    EXPECT_TRUE(peer->Quiet(kTpdo1, 60));
    EXPECT_EQ(sensor->State(), CanOpenSensor::NmtState::kPreOperational);
}

TEST_F(CanOpenSensorTest, NmtForAnotherNodeIsIgnoredAndStoppedServesNoSdo) {
    Start(Config());
    // A start addressed to node 5 leaves node 7Fh pre-operational.
    peer->Send(Nmt(0x01, 0x05));
    EXPECT_TRUE(peer->Quiet(kTpdo1, 60));
    peer->Send(Nmt(0x02, 0x7F));
    const WireFrame read = StandardFrame(kSdoRequest, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0});
    // In the stopped state the SDO request gets no answer within 150 ms; pre-operational through
    // 80h brings SDO back.
    EXPECT_FALSE(peer->Exchange(read, kSdoReply, 150)) << "stopped: no SDO";
    EXPECT_EQ(sensor->State(), CanOpenSensor::NmtState::kStopped);
    peer->Send(Nmt(0x80, 0x7F));
    EXPECT_TRUE(peer->Exchange(read, kSdoReply));
}

TEST_F(CanOpenSensorTest, CycleTimeFollowsTheSensorClock) {
    // The clock starts at 1000 ms and moves only when advanced; Wake makes the sensor look at it
    // again.
    VirtualClock clock(1000);
    auto config = Config();
    config.clock = &clock;
    config.cycleMs = 100;
    Start(config);
    peer->Send(Nmt(0x01));
    ASSERT_TRUE(peer->Await(kTpdo1)) << "the first frame leaves at once";
    // 99 ms after the first frame is one short of the 100 ms cycle, so no frame goes out; one more
    // millisecond makes it due.
    clock.Advance(99);
    sensor->Wake();
    EXPECT_TRUE(peer->Quiet(kTpdo1, 80));
    clock.Advance(1);
    sensor->Wake();
    EXPECT_TRUE(peer->Await(kTpdo1));
    clock.Advance(350);  // behind by several cycles: one frame, no burst
    sensor->Wake();
    EXPECT_EQ(peer->Collect(kTpdo1, 80).size(), 1u);

    ASSERT_TRUE(Write(0x6200, 0, 0));
    clock.Advance(1000);
    sensor->Wake();
    EXPECT_TRUE(peer->Quiet(kTpdo1, 80)) << "cycle time 0 ends the stream";
}

TEST_F(CanOpenSensorTest, SynchronousTransmissionTypeAnswersEveryNthSync) {
    auto config = Config();
    // Transmission type 2 sends a TPDO1 after every second SYNC and no cyclic frames.
    config.txType = 2;
    Start(config);
    peer->Send(Nmt(0x01));
    EXPECT_TRUE(peer->Quiet(kTpdo1, 60)) << "no cyclic frames";
    // SYNC is an empty frame on 80h. The first of a pair sends nothing, and the second sends
    // TPDO1.
    peer->Send(StandardFrame(0x80, {}));
    EXPECT_TRUE(peer->Quiet(kTpdo1, 60));
    peer->Send(StandardFrame(0x80, {}));
    EXPECT_TRUE(peer->Await(kTpdo1));
}

TEST_F(CanOpenSensorTest, LssNodeIdAndBitTimingApplyAtPowerUp) {
    Start(Config());
    // Before the switch-state command, the sensor ignores LSS configure requests.
    EXPECT_FALSE(Lss({0x11, 0x05})) << "waiting state: no answer";
    // Switch-state global 04h with mode 1 puts the node into configuration state, and this command
    // gets no reply.
    peer->Send(StandardFrame(kLssRequest, {0x04, 0x01}));
    auto reply = Lss({0x11, 0x05});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->len, 8);
    EXPECT_EQ(reply->data[0], 0x11);
    EXPECT_EQ(reply->data[1], 0x00);
    ASSERT_TRUE(reply = Lss({0x13, 0x00, 0x02}));  // 500 kbit/s
    EXPECT_EQ(reply->data[0], 0x13);
    EXPECT_EQ(reply->data[1], 0x00);
    // 17h stores the configured values; each confirmation echoes its command with error byte 0.
    ASSERT_TRUE(reply = Lss({0x17}));
    EXPECT_EQ(reply->data[0], 0x17);
    EXPECT_EQ(reply->data[1], 0x00);

    EXPECT_EQ(sensor->NodeId(), 0x7F) << "nothing changes before the power-up";
    EXPECT_EQ(sensor->StoredNodeId(), 0x05);
    EXPECT_EQ(sensor->StoredBitsPerSecond(), 500000u);
    // SDO on the old COB-IDs still works until power-up.
    EXPECT_TRUE(Read(0x2001, 0));

    // A second peer at 500 kbit/s is opened before PowerUp so it hears the boot-up frame on 705h.
    SensorPeer fast(500000, bus.Path());
    sensor->PowerUp();
    EXPECT_EQ(sensor->NodeId(), 0x05);
    EXPECT_EQ(sensor->BitsPerSecond(), 500000u);
    ASSERT_TRUE(fast.Await(0x705)) << "boot-up message at the new rate";
    reply = fast.SdoRead(0x605, 0x585, 0x2001, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(GetU32(reply->data + 4), 0x00012345u);
    // At 250 kbit/s nothing acknowledges the old peer's frame, so Send reports 0 frames sent.
    EXPECT_EQ(peer->Send(StandardFrame(0x605, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0})), 0)
        << "gone from 250 kbit/s";
}

TEST_F(CanOpenSensorTest, LssRefusesBadValuesAndUnstoredValuesAreLost) {
    Start(Config());
    peer->Send(StandardFrame(kLssRequest, {0x04, 0x01}));
    struct Case {
        std::initializer_list<uint8_t> request;
        uint8_t error;
    };
    // Node IDs 0 and 80h, bit-timing indices 5 and 9, and table 1 are refused with error 1. Node
    // 22h and index 4 are accepted.
    const Case cases[] = {
        {{0x11, 0x00}, 1}, {{0x11, 0x80}, 1}, {{0x13, 0x00, 0x05}, 1}, {{0x13, 0x00, 0x09}, 1},
        {{0x13, 0x01, 0x02}, 1}, {{0x11, 0x22}, 0}, {{0x13, 0x00, 0x04}, 0},
    };
    for (const Case& c : cases) {
        const auto reply = Lss(c.request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->data[1], c.error) << "command " << int(*c.request.begin());
    }
    // Inquire node ID (5Eh) reports the active ID 7Fh, not the configured 22h.
    auto reply = Lss({0x5E});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[1], 0x7F);
    sensor->PowerUp();  // configured, never stored
    // The node keeps 7Fh and 250 kbit/s, and power-up ends the configuration state.
    EXPECT_EQ(sensor->NodeId(), 0x7F);
    EXPECT_EQ(sensor->BitsPerSecond(), 250000u);
    EXPECT_FALSE(sensor->LssConfigurationState());
}

TEST_F(CanOpenSensorTest, ResetRestartsFromStoredParameters) {
    Start(Config());
    ASSERT_TRUE(Write(0x6200, 0, 33));
    ASSERT_TRUE(Write(0x1800, 2, 255));
    auto reply = Write(0x1010, 1, 0x65766173);  // "save"
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[0], 0x60);
    ASSERT_TRUE(Write(0x6200, 0, 44));  // not saved
    peer->Send(Nmt(0x01));
    // Clearing the peer's queue after NMT start drops earlier frames, so the Await below sees the
    // boot-up that follows the reset.
    peer->Port().Clear();
    // NMT 81h to 7Fh resets the node. It comes back pre-operational with the saved 33 and 255, not
    // the unsaved 44.
    peer->Send(Nmt(0x81, 0x7F));
    ASSERT_TRUE(peer->Await(0x77F));
    EXPECT_EQ(sensor->ResetCount(), 1u);
    EXPECT_EQ(sensor->State(), CanOpenSensor::NmtState::kPreOperational);
    EXPECT_EQ(sensor->ObjectValue(0x6200, 0), 33u);
    EXPECT_EQ(sensor->ObjectValue(0x1800, 2), 255u);
    // Reading 1010h sub 1 returns 1 rather than the written signature.
    ASSERT_TRUE(reply = Read(0x1010, 1));
    EXPECT_EQ(GetU32(reply->data + 4), 1u);

    ASSERT_TRUE(Write(0x1011, 1, 0x64616F6C));  // "load": factory values at the next start
    EXPECT_EQ(sensor->ObjectValue(0x6200, 0), 33u);
    // NMT 82h to every node restarts it, and only then does 6200h return to the factory value 10.
    peer->Send(Nmt(0x82));
    ASSERT_TRUE(peer->Await(0x77F));
    EXPECT_EQ(sensor->ObjectValue(0x6200, 0), 10u);
}

TEST_F(CanOpenSensorTest, BootUpMessageAtStart) {
    // The peer is made before Start so its port is already on the bus when the boot-up frame
    // leaves.
    peer = std::make_unique<SensorPeer>(250000, bus.Path());
    Start(Config());
    const auto boot = peer->Await(0x77F);
    ASSERT_TRUE(boot);
    // Boot-up is a one-byte frame holding 0, sent on 700h + node.
    EXPECT_EQ(boot->len, 1);
    EXPECT_EQ(boot->data[0], 0);
}

TEST_F(CanOpenSensorTest, RevisionReplyCarriesThePartNumberAsBcd) {
    Start(Config());
    const auto reply = peer->Exchange(StandardFrame(0x7EA, {0x00, 0xFE}), 0x7E9);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->len, 8);
    // RevisionText turns the reply bytes into text, which is compared as a whole.
    EXPECT_EQ(test::RevisionText(*reply), "731417010241");
    EXPECT_EQ(sensor->RevisionRequests(), 1u);
    EXPECT_FALSE(peer->Exchange(StandardFrame(0x7EA, {0x00, 0x01}), 0x7E9, 100))
        << "only the FEh request is answered";
}

TEST_F(CanOpenSensorTest, SafetyVariantSendsSrdoAndItsInvertedCopy) {
    auto& s = Start(Config(SensorVariant::kX51));
    // The X51 sends its data on 1FDh and the inverted copy on 1FEh.
    EXPECT_EQ(s.DataIdentifier(), 0x1FDu);
    peer->Send(Nmt(0x01));
    const auto normal = peer->Await(0x1FD);
    ASSERT_TRUE(normal);
    const auto inverted = peer->Await(0x1FE);
    ASSERT_TRUE(inverted);
    ASSERT_EQ(normal->len, 6);
    EXPECT_EQ(static_cast<int32_t>(GetU32(normal->data)), 10000);
    // Each byte of the copy is the bitwise complement of the same byte in the normal frame.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(inverted->data[i], static_cast<uint8_t>(~normal->data[i]));
    EXPECT_TRUE(peer->Quiet(kTpdo1, 60)) << "no TPDO1 in the safety variant";

    // A changed SRDO parameter clears the valid marker until 13FEh = A5h again.
    ASSERT_TRUE(Write(0x1301, 2, 30));
    // Frames sent before the change are drained first; 80 ms of quiet then shows the stream
    // stopped.
    peer->Collect(0x1FD, 30);
    EXPECT_TRUE(peer->Quiet(0x1FD, 80));
    // The last argument, 22h, is the request command byte, used here for the one-byte marker
    // instead of the helper's default.
    auto reply = peer->SdoWrite(kSdoRequest, kSdoReply, 0x13FE, 0, 0xA5, 0x22);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[0], 0x60);
    EXPECT_TRUE(peer->Await(0x1FD));
    // With the direction set to receive, writing the marker again does not restart sending.
    ASSERT_TRUE(Write(0x1301, 1, 2));  // direction: receive
    ASSERT_TRUE(peer->SdoWrite(kSdoRequest, kSdoReply, 0x13FE, 0, 0xA5, 0x22));
    peer->Collect(0x1FD, 30);
    EXPECT_TRUE(peer->Quiet(0x1FD, 80));
}

}  // namespace
}  // namespace trelvin::sim
