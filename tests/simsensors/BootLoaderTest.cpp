/*
 * Tests the boot loader directly and inside a CANopen sensor on a simulated bus. The unit fixture
 * builds raw 8-byte segmented-download requests for object 1F50h sub 1 and checks the abort codes
 * and reply bytes returned by Initiate and Segment. A transfer opens only after Enter, and any
 * segment error closes it. The bus fixture starts a sensor, unlocks it and writes 2200h to switch
 * into the boot loader. It then downloads whole images through SensorPeer and leaves the boot
 * loader again with an NMT reset.
 */
#include <gtest/gtest.h>

#include <memory>

#include "sim/sensors/CanOpenSensor.h"
#include "sim/sensors/SimFrames.h"
#include "tests/simsensors/SensorPeer.h"
#include "tests/support/TestSupport.h"

namespace trelvin::sim {
namespace {

using test::AbortCode;
using test::SensorPeer;
using test::TestImage;

// The boot loader on its own: the segment rules.
class BootLoaderUnitTest : public ::testing::Test {
protected:
    // Byte 0 (21h) requests a segmented download with the size given. Bytes 1–3 name 1F50h sub 1,
    // and bytes 4–5 hold the size little-endian, so only sizes below 65536 fit.
    uint32_t Initiate(std::size_t size) {
        const uint8_t request[8] = {0x21, 0x50, 0x1F, 0x01, static_cast<uint8_t>(size),
                                    static_cast<uint8_t>(size >> 8), 0, 0};
        return boot.Initiate(request, reply);
    }
    // Byte 0 is the segment command: 10h is the toggle bit, bits 1–3 count trailing empty bytes,
    // and bit 0 marks the last segment. The other seven bytes are all set to fill.
    uint32_t Segment(uint8_t command, uint8_t fill = 0xEE) {
        uint8_t request[8] = {command};
        for (int i = 1; i < 8; ++i) request[i] = fill;
        return boot.Segment(request, reply);
    }
    BootLoader boot;
    uint8_t reply[8] = {};
};

TEST_F(BootLoaderUnitTest, RefusesDownloadsUntilEntered) {
    // Before Enter the initiate is refused with this abort and no transfer opens.
    EXPECT_EQ(Initiate(7), 0x08000022u);
    boot.Enter();
    EXPECT_EQ(Initiate(7), 0u);
    EXPECT_EQ(reply[0], 0x60);
    EXPECT_EQ(GetU16(reply + 1), 0x1F50);
    EXPECT_EQ(reply[3], 1);
}

TEST_F(BootLoaderUnitTest, SegmentErrorsDropTheTransfer) {
    boot.Enter();
    struct Case {
        const char* what;
        std::size_t size;
        std::vector<uint8_t> commands;
        uint32_t lastResult;
    };
    // Sizes are checked against segment lengths: 00h carries 7 bytes, and 13h carries 7 − 1 = 6
    // and is last. For size 10, 7 + 7 = 14 runs past it, and for size 20 the last segment ends at
    // 13. The size-0 initiate completes at once, so the segment after it finds no transfer.
    const Case cases[] = {
        {"first toggle must be 0", 14, {0x10}, 0x05030000},
        {"toggle must alternate", 21, {0x00, 0x00}, 0x05030000},
        {"more data than announced", 10, {0x00, 0x10}, 0x06070012},
        {"less data than announced", 20, {0x00, 0x13}, 0x06070013},  // 7 + 6 bytes, last
        {"segment without transfer", 0, {0x01}, 0x05040001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every initiate must succeed, which also shows that the previous case left no transfer
        // open.
        ASSERT_EQ(Initiate(c.size), 0u);
        uint32_t result = 0;
        for (uint8_t command : c.commands) result = Segment(command);
        EXPECT_EQ(result, c.lastResult);
        EXPECT_FALSE(boot.TransferOpen());
    }
    EXPECT_EQ(boot.CompletedDownloads(), 1u) << "only the empty download completed";
}

TEST_F(BootLoaderUnitTest, ImageSurvivesRestartAndANewTransferKeepsItUntilComplete) {
    boot.Enter();
    ASSERT_EQ(Initiate(3), 0u);
    // 09h means toggle 0, four empty bytes and last, so 7 − 4 = 3 data bytes, matching the
    // announced size.
    ASSERT_EQ(Segment(0x09, 0xAB), 0u);  // last, 4 empty bytes
    EXPECT_EQ(reply[0], 0x20);
    EXPECT_EQ(boot.Image(), std::vector<uint8_t>(3, 0xAB));
    // The second transfer leaves the completed image untouched until its own last segment; only 7
    // of its 14 bytes arrive here.
    ASSERT_EQ(Initiate(14), 0u);
    ASSERT_EQ(Segment(0x00, 0x11), 0u);
    EXPECT_EQ(boot.Image().size(), 3u);
    EXPECT_EQ(boot.BytesReceived(), 7u);
    // Restart leaves the boot loader and drops the open transfer but keeps the completed image.
    boot.Restart();
    EXPECT_FALSE(boot.Active());
    EXPECT_FALSE(boot.TransferOpen());
    EXPECT_EQ(boot.Image(), std::vector<uint8_t>(3, 0xAB));
}

// The boot loader inside a CANopen sensor, driven over the bus.
class BootLoaderBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimSensorConfig config;
        config.busDirectory = bus.Path();
        sensor = std::make_unique<CanOpenSensor>(config);
        ASSERT_TRUE(sensor->Start());
        peer = std::make_unique<SensorPeer>(250000, bus.Path());
    }
    // Sends the peer's unlock, then writes 0 to 2200h. The 60h reply confirms the write, and the
    // sensor must already report the boot loader when the helper returns.
    void EnterBootLoader() {
        ASSERT_TRUE(peer->Unlock(0x67F, 0x5FF));
        const auto reply = peer->UnlockedWrite(0x67F, 0x5FF, 0x2200, 0, 0);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->data[0], 0x60);
        ASSERT_TRUE(sensor->InBootLoader());
    }
    test::ScopedBus bus;
    std::unique_ptr<CanOpenSensor> sensor;
    std::unique_ptr<SensorPeer> peer;
};

TEST_F(BootLoaderBusTest, ReceivesImagesOfEverySizeAndRestartsOnReset) {
    const std::size_t sizes[] = {0, 7, 8, 14, 6000};
    uint32_t downloads = 0;
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        EnterBootLoader();
        const std::vector<uint8_t> image = TestImage(size);
        std::vector<uint8_t> replies;
        ASSERT_TRUE(peer->Download(0x67F, 0x5FF, image, &replies));
        // The peer gets one initiate reply plus one reply per 7-byte segment, rounded up: size 0
        // gives 1, size 8 gives 1 + 14/7 = 3, and size 6000 gives 1 + 6006/7 = 859.
        ASSERT_EQ(replies.size(), 1 + (size + 6) / 7);
        EXPECT_EQ(replies[0], 0x60);
        // Each segment reply carries the toggle of its request: 20h at odd positions, 30h at even
        // ones.
        for (std::size_t i = 1; i < replies.size(); ++i)
            EXPECT_EQ(replies[i], (i % 2) ? 0x20 : 0x30) << "segment reply " << i;
        EXPECT_EQ(sensor->FirmwareImage(), image);
        EXPECT_EQ(sensor->FirmwareDownloads(), ++downloads);

        // NMT 81h to node 7Fh resets it. The boot-up frame on 77Fh shows the restart, after which
        // the application runs again and the image is kept.
        peer->Send(StandardFrame(0, {0x81, 0x7F}));
        ASSERT_TRUE(peer->Await(0x77F)) << "boot-up after the reset";
        EXPECT_FALSE(sensor->InBootLoader());
        EXPECT_EQ(sensor->ResetCount(), downloads);
        EXPECT_EQ(sensor->FirmwareImage(), image);
    }
}

TEST_F(BootLoaderBusTest, ApplicationRefusesTheDownloadAndBootLoaderRefusesTheApplication) {
    // Sent while the application runs: the same segmented initiate that the boot loader accepts.
    auto reply = peer->Exchange(StandardFrame(0x67F, {0x21, 0x50, 0x1F, 0x01, 7, 0, 0, 0}), 0x5FF);
    ASSERT_TRUE(reply);
    EXPECT_EQ(AbortCode(*reply), 0x08000022u);
    EnterBootLoader();
    ASSERT_TRUE(reply = peer->SdoRead(0x67F, 0x5FF, 0x2001, 0));
    EXPECT_EQ(AbortCode(*reply), 0x08000022u);
    // NMT start to every node: while in the boot loader, no TPDO1 follows.
    peer->Send(StandardFrame(0, {0x01, 0x00}));
    EXPECT_TRUE(peer->Quiet(0x1FF, 60)) << "no data while in the boot loader";
    ASSERT_TRUE(reply = peer->Exchange(StandardFrame(0x7EA, {0x00, 0xFE}), 0x7E9))
        << "the revision is still answered";
}

TEST_F(BootLoaderBusTest, WrongToggleIsAbortedOverTheBus) {
    EnterBootLoader();
    auto reply = peer->Exchange(StandardFrame(0x67F, {0x21, 0x50, 0x1F, 0x01, 14, 0, 0, 0}), 0x5FF);
    ASSERT_TRUE(reply);
    // The first segment with toggle 0 is accepted. The next one repeats toggle 0, so it is
    // aborted, and the abort still names 1F50h.
    ASSERT_TRUE(reply = peer->Exchange(StandardFrame(0x67F, {0x00, 1, 2, 3, 4, 5, 6, 7}), 0x5FF));
    EXPECT_EQ(reply->data[0], 0x20);
    ASSERT_TRUE(reply = peer->Exchange(StandardFrame(0x67F, {0x01, 1, 2, 3, 4, 5, 6, 7}), 0x5FF));
    EXPECT_EQ(AbortCode(*reply), 0x05030000u);
    EXPECT_EQ(GetU16(reply->data + 1), 0x1F50);
    EXPECT_EQ(sensor->FirmwareDownloads(), 0u);
    EXPECT_EQ(sensor->FirmwareBytesReceived(), 7u) << "the refused segment is not kept";
}

}  // namespace
}  // namespace trelvin::sim
