// Firmware downloads into the simulated sensors' boot loader through the
// Systec adapter, requested through the connection's worker.
#include <gtest/gtest.h>

#include "sensor/ProtocolFrames.h"
#include "sim/sensors/SimFrames.h"
#include "tests/protocols/ScriptedSensor.h"
#include "tests/protocols/SimBench.h"

namespace trelvin {
namespace {

using sim::SensorVariant;
using test::SimBench;

// Fills each byte from its own index, so an image of a given size is the same on every call and
// its bytes differ from one another, which lets the stored image be compared byte for byte.
std::string Image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) >> 1);
    return bytes;
}

// Turns a string into bytes so it compares directly with the sensor's stored image.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(FirmwareSimTest, ImagesOfEverySizeReachTheBootLoader) {
    for (SensorVariant variant : {SensorVariant::kQ51, SensorVariant::kY64}) {
        SimBench bench(variant);
        auto& connection = bench.Connect(test::ProtocolOf(variant));
        ASSERT_EQ(connection.StartWorker(), 1);
        const uint32_t node = variant == SensorVariant::kQ51 ? 0 : 0x7F;  // CANopen uses its node ID
        test::TempDir dir;
        // The sizes cover an empty image, exactly one 7-byte segment, one byte over, exactly two
        // segments, and a long image that ends in a partial segment.
        for (std::size_t size : {0u, 7u, 8u, 14u, 4321u}) {
            const std::string path = dir.File("fw.bin");
            test::WriteFile(path, Image(size));
            // The sensor lives across all sizes, so its counters and the log position are read
            // first and only the change is checked.
            const uint32_t resets = bench.sensor->ResetCount();
            const uint32_t downloads = bench.sensor->FirmwareDownloads();
            const std::size_t first = bench.LogSize();
            ASSERT_EQ(bench.Await([&](SensorConnection& c) { c.RequestFirmwareDownload(node, path); }), 1)
                << sim::VariantName(variant) << " " << size;
            EXPECT_EQ(connection.GetProgress(), size);
            // The reset is polled for instead of checked at once.
            EXPECT_TRUE(test::WaitUntil([&] { return bench.sensor->ResetCount() == resets + 1; }));
            EXPECT_EQ(bench.sensor->FirmwareDownloads(), downloads + 1);
            EXPECT_EQ(bench.sensor->FirmwareImage(), Bytes(Image(size))) << size;
            const auto lines = bench.LogFrom(first);
            // The log ends with the reset frame; the drop-off test below checks that this frame is
            // never sent.
            EXPECT_EQ(lines.back(), "TX->ID:00000000h,L=2,[81][7F]");
            // Initiate and segments: one TX line and one RX line each.
            const std::string initiate = test::TxLine(frames::MakeFirmwareInitiate(0x7F, size));
            // Scans forward to the initiate frame, which is built for node 7Fh on both variants,
            // skipping anything logged before it.
            std::size_t at = 0;
            while (at < lines.size() && lines[at] != initiate) ++at;
            ASSERT_LT(at, lines.size());
            // Each exchange is one TX line and one RX line, plus the closing reset line: 14 bytes
            // give 1 + (14+6)/7 = 3 exchanges and 7 lines, and 0 bytes give 1 exchange and 3
            // lines.
            EXPECT_EQ(lines.size() - at, 2 * (1 + (size + 6) / 7) + 1) << size;
        }
        connection.StopWorker();
    }
}

// The sensor stops answering after five segments, so the download fails part way.
TEST(FirmwareSimTest, SensorDroppingOffMidDownloadIsNotReset) {
    SimBench bench(SensorVariant::kQ51, [](sim::SimSensorConfig& c) {
        c.fault.mode = sim::FaultMode::kDropMidDownload;
        c.fault.dropAfter = 5;
    });
    auto& connection = bench.Connect(kProtocolQ51);
    ASSERT_EQ(connection.StartWorker(), 1);
    test::TempDir dir;
    const std::string path = dir.File("fw.bin");
    test::WriteFile(path, Image(700));
    EXPECT_EQ(bench.Await([&](SensorConnection& c) { c.RequestFirmwareDownload(0, path); }), 0);
    // Five segments answered, the sixth sent and never answered.
    EXPECT_EQ(connection.GetProgress(), 6u * 7);
    // A failed download must not reset the sensor, so the reset frame appears nowhere in the log.
    for (const auto& line : bench.Log()) EXPECT_NE(line, "TX->ID:00000000h,L=2,[81][7F]");
    EXPECT_EQ(bench.Log().back(), "RX<-");
    EXPECT_EQ(bench.clock.SleptMs(), 8000u);  // the CANopen class waits all the same
    connection.StopWorker();
}

}  // namespace
}  // namespace trelvin
