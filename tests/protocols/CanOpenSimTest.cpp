// CanOpenConnection through the Systec adapter and its stand-in library to
// the simulated CANopen sensors, frames checked from the communications log.
#include <gtest/gtest.h>

#include <thread>

#include "sensor/CanOpenConnection.h"
#include "sensor/ProtocolFrames.h"
#include "sim/sensors/CanOpenSensor.h"
#include "sim/sensors/SimFrames.h"
#include "tests/protocols/ScriptedSensor.h"
#include "tests/protocols/SimBench.h"

namespace trelvin {
namespace {

using sim::SensorVariant;
using test::RxLine;
using test::SimBench;
using test::TxLine;

// This is valid only when the bench was built with a CANopen variant such as kQ51 or kX51, since
// the cast is unchecked.
sim::CanOpenSensor& CanOpen(SimBench& bench) {
    return static_cast<sim::CanOpenSensor&>(*bench.sensor);
}

// Returns true when any log line holds this byte run. Since the unlock frame is logged only as a
// marker, tests expect false.
bool ContainsUnlockCode(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.find("[54][4C][56]") != std::string::npos) return true;
    return false;
}

TEST(CanOpenSimTest, SdoReadsByteForByte) {
    // The serial is set so that the 2001h read has a known value.
    SimBench bench(SensorVariant::kQ51, [](sim::SimSensorConfig& c) { c.serial = 0x0BADCAFE; });
    auto& connection = bench.Connect(kProtocolQ51);
    struct Case {
        uint32_t item;
        uint16_t index;
        uint8_t sub;
        uint32_t value;
        uint8_t command;
    };
    // The reply command follows the object's width: 43h for four bytes, 4Bh for two, 4Fh for one.
    const Case cases[] = {{0, 0x2001, 0, 0x0BADCAFE, 0x43},
                          {4, 0x2005, 1, 5000, 0x43},
                          {7, 0x2018, 1, sim::PackCode("Q51"), 0x43},
                          {15, 0x6200, 0, 10, 0x4B},
                          {17, 0x1800, 2, 254, 0x4F},
                          {18, 0x6020, 1, 10000, 0x43}};
    for (const Case& c : cases) {
        // Only the lines logged by this read are compared.
        const std::size_t first = bench.LogSize();
        ASSERT_EQ(connection.ReadParameter(c.item), 1) << c.item;
        EXPECT_EQ(connection.GetParameter(c.item), c.value) << c.item;
        const std::vector<std::string> expected = {
            TxLine(frames::MakeSdo(0x67F, 0x40, {c.index, c.sub})),
            RxLine(frames::MakeSdo(0x5FF, c.command, {c.index, c.sub}, c.value))};
        EXPECT_EQ(bench.LogFrom(first), expected) << c.item;
    }
    ASSERT_EQ(connection.ReadParameter(1), 1);
    std::string revision;
    connection.GetRevisionText(1, revision);
    EXPECT_NE(revision.find("731417"), std::string::npos) << revision;
    // The revision reply arrives on 7E9h and starts with the same two bytes as the request.
    EXPECT_EQ(bench.Log().back().rfind("RX<-ID:000007E9h,L=8,[00][FE]", 0), 0u);
}

TEST(CanOpenSimTest, SdoWritesAndTheUnlock) {
    SimBench bench(SensorVariant::kQ51);
    auto& connection = bench.Connect(kProtocolQ51);

    connection.SetParameter(15, 25);
    std::size_t first = bench.LogSize();
    ASSERT_EQ(connection.WriteParameter(15), 1);
    // 25 is 19h, placed low byte first in bytes 4-7.
    EXPECT_EQ(bench.LogFrom(first),
              (std::vector<std::string>{"TX->ID:0000067Fh,L=8,[23][00][62][00][19][00][00][00]",
                                        "RX<-ID:000005FFh,L=8,[60][00][62][00][00][00][00][00]"}));
    EXPECT_EQ(bench.sensor->ObjectValue(0x6200, 0), 25u);

    // -200 in two's complement is FFFFFF38h, sent as 38h FFh FFh FFh.
    connection.SetParameter(12, 0xFFFFFF38);  // -200 counts
    first = bench.LogSize();
    ASSERT_EQ(connection.WriteParameter(12), 1);
    const auto lines = bench.LogFrom(first);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "TX->[RESERVED]");
    EXPECT_EQ(lines[1], "RX<-ID:000005FFh,L=8,[60][00][20][00][00][00][00][00]");
    EXPECT_EQ(lines[2], "TX->ID:0000067Fh,L=8,[23][07][20][00][38][FF][FF][FF]");
    EXPECT_EQ(bench.sensor->ObjectValue(0x2007, 0), 0xFFFFFF38u);
    // The sensor counted one accepted unlock, the one before this write.
    EXPECT_EQ(bench.sensor->UnlockCount(), 1u);

    EXPECT_EQ(connection.WriteParameter(24), 1);  // the unlock frame only
    // Six lines have been logged since first: the four of the item-12 write, then the unlock
    // marker and its acknowledgement.
    EXPECT_EQ(bench.Log().size(), first + 6);
    EXPECT_FALSE(ContainsUnlockCode(bench.Log()));
}

TEST(CanOpenSimTest, WrongUnlockCodeIsRefused) {
    SimBench bench(SensorVariant::kQ51, [](sim::SimSensorConfig& c) { c.unlockCode = {'a', 'b', 'c'}; });
    auto& connection = bench.Connect(kProtocolQ51);
    connection.SetParameter(13, 7);
    // The connection sends the default code, which this sensor refuses, so object 2100h keeps 0.
    EXPECT_EQ(connection.WriteParameter(13), 0);
    EXPECT_EQ(bench.sensor->RejectedUnlocks(), 1u);
    EXPECT_EQ(bench.sensor->ObjectValue(0x2100, 0), 0u);

    ConnectionSettings settings;
    settings.unlockCode = UnlockCodeFromSetting("abc");
    // A second connection on the same bench sends the code the sensor expects.
    auto& configured = bench.Connect(kProtocolQ51, settings);
    configured.SetParameter(13, 7);
    EXPECT_EQ(configured.WriteParameter(13), 1);
    EXPECT_EQ(bench.sensor->ObjectValue(0x2100, 0), 7u);
}

TEST(CanOpenSimTest, LssNodeIdChange) {
    SimBench bench(SensorVariant::kQ51);
    auto& connection = bench.Connect(kProtocolQ51);
    connection.SetParameter(3, 0x22);
    const std::size_t first = bench.LogSize();
    ASSERT_EQ(connection.WriteParameter(3), 1);
    // The connection adopts the new node ID once the store succeeds.
    EXPECT_EQ(connection.GetNodeId(), 0x22u);
    const auto lines = bench.LogFrom(first);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "TX->ID:000007E5h,L=2,[04][01]");
    EXPECT_EQ(lines[1], "TX->ID:000007E5h,L=2,[11][22]");
    EXPECT_EQ(lines[2].rfind("RX<-ID:000007E4h,L=8,[11][00]", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "TX->ID:000007E5h,L=1,[17]");
    EXPECT_EQ(lines[4].rfind("RX<-ID:000007E4h,L=8,[17][00]", 0), 0u) << lines[4];
    EXPECT_EQ(bench.clock.SleptMs(), 4u * 500);
    // The sensor has stored 22h as its node ID.
    EXPECT_EQ(CanOpen(bench).StoredNodeId(), 0x22);
    // After a power cycle the sensor answers at its new node ID.
    bench.sensor->PowerUp();
    bench.adapter.ResetReceive();
    EXPECT_EQ(connection.ReadParameter(0), 1);
    // 580h + 22h gives the reply identifier 5A2h.
    EXPECT_EQ(bench.Log().back().rfind("RX<-ID:000005A2h", 0), 0u);
}

TEST(CanOpenSimTest, LssBitRateChange) {
    SimBench bench(SensorVariant::kQ51);
    auto& connection = bench.Connect(kProtocolQ51);
    connection.SetParameter(2, 4);  // 615 kbit/s has no bit-timing index
    EXPECT_EQ(connection.WriteParameter(2), 0);
    // Nothing was sent, so the log is still empty.
    EXPECT_EQ(bench.LogSize(), 0u);

    connection.SetParameter(2, 32);
    ASSERT_EQ(connection.WriteParameter(2), 1);
    const auto lines = bench.Log();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "TX->ID:000007E5h,L=2,[04][01]");
    EXPECT_EQ(lines[1], "TX->ID:000007E5h,L=3,[13][00][04]");
    EXPECT_EQ(lines[3], "TX->ID:000007E5h,L=1,[17]");
    // The stored rate is polled until it matches, because the simulated sensor may update it after
    // WriteParameter has returned.
    EXPECT_TRUE(test::WaitUntil([&] { return CanOpen(bench).StoredBitsPerSecond() == 125000u; }));
}

TEST(CanOpenSimTest, NmtStartSamplesAndStop) {
    SimBench bench(SensorVariant::kQ51);
    auto& connection = bench.Connect(kProtocolQ51);
    ASSERT_EQ(connection.StartStream(), 1);
    EXPECT_EQ(connection.GetScale(0), 0.005);
    const auto started = bench.Log();
    // The NMT start is the last frame StartStream sends.
    EXPECT_EQ(started[started.size() - 1], "TX->ID:00000000h,L=2,[01][00]");
    EXPECT_TRUE(test::WaitUntil(
        [&] { return CanOpen(bench).State() == sim::CanOpenSensor::NmtState::kOperational; }));

    for (int i = 0; i < 3; ++i) {
        const std::size_t first = bench.LogSize();
        ASSERT_EQ(connection.ReadSample(), 1);
        // 10000 counts, 2710h in the frame, times 0.005 gives 50.0.
        EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 50.0);
        EXPECT_DOUBLE_EQ(connection.GetLiveValue(1), 0.0);
        // The accepted data frame stands twice in the log.
        const auto lines = bench.LogFrom(first);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], lines[1]);
        EXPECT_EQ(lines[0], "RX<-ID:000001FFh,L=6,[10][27][00][00][00][00]");
    }

    const std::size_t first = bench.LogSize();
    ASSERT_EQ(connection.StopStream(), 1);
    EXPECT_EQ(bench.LogFrom(first), (std::vector<std::string>{"TX->ID:00000000h,L=2,[80][00]"}));
    EXPECT_TRUE(test::WaitUntil(
        [&] { return CanOpen(bench).State() == sim::CanOpenSensor::NmtState::kPreOperational; }));
    bench.adapter.ResetReceive();
    // In pre-operational the sensor sends no data, so the read finds nothing.
    EXPECT_EQ(connection.ReadSample(), 0);  // nothing streams any more
}

TEST(CanOpenSimTest, SafetyVariantStreamsOnSrdo) {
    SimBench bench(SensorVariant::kX51);
    auto& connection = bench.Connect(kProtocolX51);
    std::string name;
    connection.GetProtocolName(name);
    EXPECT_EQ(name, "CANOpen Safety (X51)");
    connection.SetParameter(19, 1);
    ASSERT_EQ(connection.WriteParameter(19), 1);
    const std::size_t first = bench.LogSize();
    ASSERT_EQ(connection.StartStream(), 1);
    // The safety start begins with the same FE13h write that the scripted test checks.
    EXPECT_EQ(bench.LogFrom(first)[0], "TX->ID:0000067Fh,L=8,[22][FE][13][00][A5][00][00][00]");
    ASSERT_EQ(connection.ReadSample(), 1);
    // Data come on 1FDh, not on the standard 1FFh.
    EXPECT_EQ(bench.Log().back().rfind("RX<-ID:000001FDh", 0), 0u);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 50.0);
}

TEST(CanOpenSimTest, SilentSensorFailsEachOperationAtTheFirstStep) {
    SimBench bench(SensorVariant::kQ51, [](sim::SimSensorConfig& c) { c.fault.mode = sim::FaultMode::kSilent; });
    auto& connection = bench.Connect(kProtocolQ51);
    struct Case {
        const char* what;
        std::function<int()> run;
        std::size_t frames;  // written before the failure
    };
    // Each operation fails at its first request, and a sample sends nothing at all.
    const Case cases[] = {
        {"read", [&] { return connection.ReadParameter(0); }, 1},
        {"revision", [&] { return connection.ReadParameter(1); }, 1},
        {"write", [&] { return connection.WriteParameter(15); }, 1},
        {"unlocked write", [&] { return connection.WriteParameter(13); }, 1},
        {"start", [&] { return connection.StartStream(); }, 1},
        {"sample", [&] { return connection.ReadSample(); }, 0},
    };
    for (const Case& c : cases) {
        const std::size_t first = bench.LogSize();
        EXPECT_EQ(c.run(), 0) << c.what;
        const auto lines = bench.LogFrom(first);
        std::size_t sent = 0;
        // Only transmit lines are counted.
        for (const auto& line : lines) sent += line.rfind("TX->", 0) == 0;
        EXPECT_EQ(sent, c.frames) << c.what;
        // Each failed wait leaves a bare receive entry as the last line.
        EXPECT_EQ(lines.back(), "RX<-") << c.what;
    }
}

}  // namespace
}  // namespace trelvin
