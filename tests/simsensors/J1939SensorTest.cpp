/*
 * Checks the simulated J1939 sensor variants on a private bus. The fixture builds a sensor from a
 * config and puts a SensorPeer on the same bus, and each test drives the sensor with raw frames.
 * Configuration goes through the SDO server at request 0x67F and reply 0x5FF, and each write there
 * is preceded by an unlock exchange. The tests cover per-variant object values, writes that are
 * kept or erased, and how Y63, Y64 and Y61 send their data frames. They also cover address
 * changes, the boot loader with a download and reset, and each variant's revision reply.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/Clock.h"
#include "sim/sensors/J1939Sensor.h"
#include "sim/sensors/SensorFactory.h"
#include "sim/sensors/SimFrames.h"
#include "tests/simsensors/SensorFixture.h"
#include "tests/support/TestSupport.h"

namespace trelvin::sim {
namespace {

using test::AbortCode;
using test::SensorPeer;
using vbus::WireFrame;

// 0x600 + 0x7F and 0x580 + 0x7F: the CANopen SDO request and reply identifiers of node 127.
constexpr uint32_t kConfigRequest = 0x67F;
constexpr uint32_t kConfigReply = 0x5FF;
constexpr uint32_t kExt = vbus::kExtendedFlag;
// Await and Collect match the whole wire identifier, so extended identifiers must carry the flag.
// The low bytes 0xAB and 0xCB are the addresses the Y63 and Y64 report at 2220h.
constexpr uint32_t kY63Data = kExt | 0x0CF014AB;
constexpr uint32_t kY64Data = kExt | 0x10FF53CB;

// A stream command is the command byte followed by seven zero bytes; the tests send 0x03 to start
// and 0x02 to stop.
WireFrame StreamCommand(uint8_t command, uint32_t id = 0x10FF54D4) {
    return ExtendedFrame(id, {command, 0, 0, 0, 0, 0, 0, 0});
}

class J1939SensorTest : public test::SensorFixture<J1939Sensor> {
protected:
    std::optional<WireFrame> Read(uint16_t index, uint8_t sub) {
        return peer->SdoRead(kConfigRequest, kConfigReply, index, sub);
    }
    std::optional<WireFrame> UnlockedWrite(uint16_t index, uint8_t sub, uint32_t value) {
        return peer->UnlockedWrite(kConfigRequest, kConfigReply, index, sub, value);
    }
};

TEST_F(J1939SensorTest, ConfigurationServerAtNode127AnswersTheReadItems) {
    struct Case {
        SensorVariant variant;
        uint16_t index;
        uint8_t sub;
        uint32_t value;
    };
    const Case cases[] = {
        {SensorVariant::kY63, 0x2001, 0, 0x00012345},
        {SensorVariant::kY63, 0x2220, 0, 0xAB},
        {SensorVariant::kY63, 0x2005, 1, 5000},
        {SensorVariant::kY63, 0x6200, 0, 50},
        {SensorVariant::kY63, 0x2018, 1, PackCode("Y63")},
        {SensorVariant::kY63, 0x2018, 3, PackCode("M12")},
        {SensorVariant::kY63, 0x2018, 4, PackCode("24V")},
        {SensorVariant::kY63, 0x2018, 5, PackCode("CAN")},
        {SensorVariant::kY64, 0x2220, 0, 0xCB},
        {SensorVariant::kY64, 0x2018, 1, PackCode("Y64")},
        {SensorVariant::kY61, 0x3001, 1, 0xFFFF},
        {SensorVariant::kY61, 0x2009, 0, 500},   // 50.0 mm in 0.1 mm
        {SensorVariant::kY61, 0x2004, 0, 2600},  // 260.0 mm
        {SensorVariant::kY61, 0x2007, 0, 0},
        {SensorVariant::kY61, 0x2100, 0, 0},
    };
    // Each case restarts the sensor from its own config, so no earlier case's writes carry over.
    // The 50 to 260 mm range is what Y61 reports at 2009h and 2004h.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << VariantName(c.variant) << " " << std::hex << c.index);
        auto config = Config(c.variant);
        config.waveform.lowMm = 50.0;
        config.waveform.highMm = 260.0;
        sensor.reset();
        Start(config);
        const auto reply = Read(c.index, c.sub);
        ASSERT_TRUE(reply);
        // The mask drops the byte-count bits, so any expedited upload reply with its size
        // indicated passes, whatever its data length.
        EXPECT_EQ(reply->data[0] & 0xF3, 0x43);
        EXPECT_EQ(GetU32(reply->data + 4), c.value);
    }
}

TEST_F(J1939SensorTest, EveryWriteNeedsTheUnlockAndIsKept) {
    Start(Config(SensorVariant::kY64));
    // A plain write without the unlock exchange is refused with an abort.
    auto reply = peer->SdoWrite(kConfigRequest, kConfigReply, 0x6200, 0, 20);
    ASSERT_TRUE(reply);
    EXPECT_EQ(AbortCode(*reply), 0x08000021u);
    ASSERT_TRUE(reply = UnlockedWrite(0x6200, 0, 20));
    EXPECT_EQ(reply->data[0], 0x60);
    ASSERT_TRUE(reply = UnlockedWrite(0x2007, 0, 77));
    EXPECT_EQ(reply->data[0], 0x60);
    sensor->PowerUp();
    EXPECT_EQ(sensor->ObjectValue(0x6200, 0), 20u) << "written values survive a power-up";
    EXPECT_EQ(sensor->ObjectValue(0x2007, 0), 77u);

    ASSERT_TRUE(reply = UnlockedWrite(0x2017, 0, 0x12345678));
    EXPECT_EQ(AbortCode(*reply), 0x08000020u) << "erase without its signature";
    // Only this exact value counts as the erase signature. Afterwards 6200h returns to its factory
    // 50 and the stored 2007h to 0.
    ASSERT_TRUE(reply = UnlockedWrite(0x2017, 0, 0x6C6F6164));
    EXPECT_EQ(reply->data[0], 0x60);
    EXPECT_EQ(sensor->ObjectValue(0x6200, 0), 50u) << "erase brings the factory values back";
    EXPECT_EQ(sensor->StoredObjectValue(0x2007, 0), 0u);
}

TEST_F(J1939SensorTest, Y63StreamsByItselfAndCycleTimeZeroSilencesIt) {
    Start(Config(SensorVariant::kY63));
    sensor->SetStatusBytes({0x03, 0, 0});
    // At a 50 ms cycle, 230 ms holds about four frames; the bounds leave room for scheduling
    // slack.
    const auto frames = peer->Collect(kY63Data, 230);
    ASSERT_GE(frames.size(), 2u);
    ASSERT_LE(frames.size(), 6u) << "one frame per 50 ms cycle";
    const WireFrame& f = frames.back().frame;
    ASSERT_EQ(f.len, 8);
    // Bytes 0 and 1 hold the position in counts: 50 mm at 0.005 mm gives 10000. Byte 5 carries the
    // first status byte set above.
    EXPECT_EQ(GetU16(f.data), 10000);
    EXPECT_EQ(f.data[5], 0x03);
    EXPECT_EQ(f.data[2], 0xFF);

    ASSERT_TRUE(UnlockedWrite(0x6200, 0, 0));
    // Draining for 20 ms first drops any frame sent before cycle time 0 took effect, so the quiet
    // check sees only later traffic.
    peer->Collect(kY63Data, 20);
    EXPECT_TRUE(peer->Quiet(kY63Data, 150));
    sensor->PowerUp();
    EXPECT_TRUE(peer->Quiet(kY63Data, 80)) << "cycle time 0 is kept";
    ASSERT_TRUE(UnlockedWrite(0x6200, 0, 50));
    EXPECT_TRUE(peer->Await(kY63Data, 200));
}

TEST_F(J1939SensorTest, Y64StreamsOnTheStreamCommandOnly) {
    Start(Config(SensorVariant::kY64));
    // Y64 stays silent until a stream command. A frame with another PGN, or one with a standard
    // identifier, must neither start it nor be counted.
    EXPECT_TRUE(peer->Quiet(kY64Data, 120));
    peer->Send(ExtendedFrame(0x10FF55D4, {0x03}));  // another PGN
    peer->Send(StandardFrame(0x154, {0x03}));      // not extended
    EXPECT_TRUE(peer->Quiet(kY64Data, 120));
    EXPECT_EQ(sensor->StreamCommands(), 0u);

    peer->Send(StreamCommand(0x03));
    const auto f = peer->Await(kY64Data, 200);
    ASSERT_TRUE(f);
    EXPECT_EQ(static_cast<int32_t>(GetU32(f->data)), 10000);
    EXPECT_EQ(GetU16(f->data + 4), 0);
    EXPECT_EQ(f->data[6], 0xFF);

    // The stop comes from another identifier with the same PGN; the count of 2 shows that both the
    // start and this stop were taken.
    peer->Send(StreamCommand(0x02, 0x18FF5421));  // any priority and source
    peer->Collect(kY64Data, 30);
    EXPECT_TRUE(peer->Quiet(kY64Data, 150));
    EXPECT_FALSE(sensor->StreamEnabled());
    EXPECT_EQ(sensor->StreamCommands(), 2u);
}

TEST_F(J1939SensorTest, Y61UsesItsConfiguredPgnAndThreeStatusBytes) {
    auto config = Config(SensorVariant::kY61);
    config.waveform.shape = WaveShape::kTriangle;
    config.waveform.lowMm = 0;
    config.waveform.highMm = 100;
    config.waveform.periodMs = 100000;  // rising 2 mm/s for 50 s
    config.streamAtPowerUp = true;
    config.status = {0x11, 0x22, 0x33};
    auto& s = Start(config);
    // 0x18FFFFCB combines the default PGN 0xFFFF, the 3001h sub 1 value read above, with source
    // address 0xCB.
    EXPECT_EQ(s.DataIdentifier(), 0x18FFFFCBu);
    auto f = peer->Await(kExt | 0x18FFFFCB, 300);
    ASSERT_TRUE(f);
    // Bytes 2 and 3 read 2 as a signed value, matching the 2 mm/s rise; bytes 4 to 6 are the three
    // configured status bytes.
    EXPECT_EQ(static_cast<int16_t>(GetU16(f->data + 2)), 2);
    EXPECT_EQ(f->data[4], 0x11);
    EXPECT_EQ(f->data[5], 0x22);
    EXPECT_EQ(f->data[6], 0x33);
    EXPECT_EQ(f->data[7], 0xFF);

    // A new PGN moves the data frame to 0x18FF10CB at once. 0x40000, the first value past 18 bits,
    // is refused.
    ASSERT_TRUE(UnlockedWrite(0x3001, 1, 0xFF10));
    EXPECT_TRUE(peer->Await(kExt | 0x18FF10CB, 300));
    const auto refused = UnlockedWrite(0x3001, 1, 0x40000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(AbortCode(*refused), 0x06090030u);
}

TEST_F(J1939SensorTest, AddressChangesAtOnceAndFollowsTheDataFrame) {
    Start(Config(SensorVariant::kY63));
    // The new address applies without a power-up: NodeId and the source byte of the data frame
    // both become 0x21.
    auto reply = UnlockedWrite(0x2220, 0, 0x21);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[0], 0x60);
    EXPECT_EQ(sensor->NodeId(), 0x21);
    EXPECT_TRUE(peer->Await(kExt | 0x0CF01421, 300));
    ASSERT_TRUE(reply = UnlockedWrite(0x2220, 0, 0xFE));
    EXPECT_EQ(AbortCode(*reply), 0x06090030u) << "null address is refused";
    ASSERT_TRUE(reply = Read(0x2200, 0));
    EXPECT_EQ(AbortCode(*reply), 0x06010001u) << "2200h is the boot entry here";
}

TEST_F(J1939SensorTest, OlderFirmwareKeepsTheAddressIn2200) {
    auto config = Config(SensorVariant::kY64);
    config.addressAt2200 = true;
    config.node = 0x42;
    Start(config);
    auto reply = Read(0x2220, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[0], 0x80);
    EXPECT_EQ(AbortCode(*reply), 0x06020000u);
    ASSERT_TRUE(reply = Read(0x2200, 0));
    // 0x4F is the one-byte expedited upload reply, with the address in byte 4.
    EXPECT_EQ(reply->data[0], 0x4F);
    EXPECT_EQ(reply->data[4], 0x42);
    // With addressAt2200 set, writing 2200h changes the address instead of entering the boot
    // loader.
    ASSERT_TRUE(reply = UnlockedWrite(0x2200, 0, 0x43));
    EXPECT_EQ(reply->data[0], 0x60);
    EXPECT_EQ(sensor->NodeId(), 0x43);
    EXPECT_FALSE(sensor->InBootLoader());
    EXPECT_TRUE(peer->Download(kConfigRequest, kConfigReply, test::TestImage(20)))
        << "the boot loader takes the download without an entry write";
    EXPECT_EQ(sensor->FirmwareImage(), test::TestImage(20));
}

TEST_F(J1939SensorTest, BootLoaderAtTheConfigurationNodeAndResetRestarts) {
    Start(Config(SensorVariant::kY63));
    // Writing 0 to 2200h on current firmware puts the sensor into the boot loader, which stops its
    // data frames.
    auto reply = UnlockedWrite(0x2200, 0, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[0], 0x60);
    ASSERT_TRUE(sensor->InBootLoader());
    peer->Collect(kY63Data, 20);
    EXPECT_TRUE(peer->Quiet(kY63Data, 120)) << "no data in the boot loader";
    const auto image = test::TestImage(1000);
    ASSERT_TRUE(peer->Download(kConfigRequest, kConfigReply, image));
    EXPECT_EQ(sensor->FirmwareImage(), image);

    peer->Send(StandardFrame(0, {0x81, 0x05}));  // another node
    peer->Send(StandardFrame(0, {0x01, 0x7F}));  // not a reset
    // WaitForReceived confirms the sensor has taken in both frames before the reset count is
    // checked. A count of 0 therefore means they were ignored, not still pending.
    EXPECT_TRUE(sensor->WaitForReceived([](const WireFrame& f) { return f.canId == 0 && f.data[0] == 1; }, 1000));
    EXPECT_EQ(sensor->ResetCount(), 0u);
    // A reset addressed to node 127 leaves the boot loader and restarts normal streaming, and it
    // is counted once.
    peer->Send(StandardFrame(0, {0x81, 0x7F}));
    EXPECT_TRUE(peer->Await(kY63Data, 300)) << "streaming again after the restart";
    EXPECT_EQ(sensor->ResetCount(), 1u);
    EXPECT_FALSE(sensor->InBootLoader());
}

TEST_F(J1939SensorTest, RevisionReplyOfEveryVariantNamesItsPartNumber) {
    struct Case {
        SensorVariant variant;
        const char* part;
    };
    const Case cases[] = {
        {SensorVariant::kQ51, "731417"}, {SensorVariant::kX51, "731445"}, {SensorVariant::kY63, "731438"},
        {SensorVariant::kY64, "731406"}, {SensorVariant::kY61, "731459"},
    };
    // The loop builds sensors with MakeSimSensor rather than Start, so the peer that Start would
    // make is created here instead.
    peer = std::make_unique<SensorPeer>(250000, bus.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        auto config = Config(c.variant);
        auto s = MakeSimSensor(config);
        ASSERT_TRUE(s->Start());
        // RevisionText turns the reply bytes after the first two into hex, and the first six
        // digits must equal the variant's part number.
        const auto reply = peer->Exchange(StandardFrame(0x7EA, {0x00, 0xFE}), 0x7E9);
        ASSERT_TRUE(reply);
        EXPECT_EQ(test::RevisionText(*reply).substr(0, 6), c.part);
    }
}

}  // namespace
}  // namespace trelvin::sim
