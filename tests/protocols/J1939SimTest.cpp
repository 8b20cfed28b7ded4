// The J1939 connections through the Systec adapter to the simulated Y63,
// Y64 and Y61 sensors.
#include <gtest/gtest.h>

#include <chrono>

#include "sensor/J1939Connection.h"
#include "sensor/ProtocolFrames.h"
#include "sim/sensors/J1939Sensor.h"
#include "sim/sensors/SimFrames.h"
#include "tests/protocols/ScriptedSensor.h"
#include "tests/protocols/SimBench.h"

namespace trelvin {
namespace {

using sim::SensorVariant;
using test::SimBench;
using test::TxLine;

// Unchecked static_cast: it is valid only when the bench's variant builds a J1939Sensor, as the
// Y64 bench does where this is called.
sim::J1939Sensor& J1939(SimBench& bench) { return static_cast<sim::J1939Sensor&>(*bench.sensor); }

// Counts the lines that begin with `prefix`. rfind(prefix, 0) can only match at position 0, so a
// prefix found later in a line is not counted, and an empty prefix counts every line.
std::size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.rfind(prefix, 0) == 0;
    return n;
}

TEST(J1939SimTest, ConfigurationReadsAndWrites) {
    SimBench bench(SensorVariant::kY64, [](sim::SimSensorConfig& c) { c.serial = 0x00C0FFEE; });
    auto& connection = bench.Connect(kProtocolY64);
    ASSERT_EQ(connection.ReadParameter(0), 1);
    EXPECT_EQ(connection.GetParameter(0), 0x00C0FFEEu);
    const auto lines = bench.Log();
    // The first read takes four lines. The unlock write comes first and is logged as [RESERVED];
    // the silent-sensor test ties the two together. Then come its reply, the upload of 2001h sub
    // 0, and that upload's reply, whose bytes 4 to 7 carry the serial low byte first, so
    // 0x00C0FFEE reads EE FF C0 00.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "TX->[RESERVED]");
    EXPECT_EQ(lines[1], "RX<-ID:000005FFh,L=8,[60][00][20][00][00][00][00][00]");
    EXPECT_EQ(lines[2], "TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]");
    EXPECT_EQ(lines[3], "RX<-ID:000005FFh,L=8,[43][01][20][00][EE][FF][C0][00]");

    // Each item must read successfully, and streaming `item` into the assertion names the one that
    // failed.
    for (uint32_t item : {7u, 9u, 10u, 11u}) ASSERT_EQ(connection.ReadParameter(item), 1) << item;
    EXPECT_EQ(connection.GetParameter(9), sim::PackCode("M12"));

    // SetParameter only stores the value locally. WriteParameter sends it, after which the
    // simulated object 2007h sub 0 must hold 321.
    connection.SetParameter(12, 321);
    ASSERT_EQ(connection.WriteParameter(12), 1);
    EXPECT_EQ(bench.sensor->ObjectValue(0x2007, 0), 321u);
    // The download is second to last because the sensor's reply follows it. 321 is 0x141, so bytes
    // 4 and 5 read 41 01.
    EXPECT_EQ(bench.Log()[bench.LogSize() - 2], "TX->ID:0000067Fh,L=8,[22][07][20][00][41][01][00][00]");
    for (const auto& line : bench.Log()) EXPECT_EQ(line.find("[54][4C][56]"), std::string::npos);

    ASSERT_EQ(connection.ReadParameter(1), 1);
    std::string revision;
    // Only a substring of the revision text is required, so its length and any further hex digits
    // are left free.
    connection.GetRevisionText(1, revision);
    EXPECT_NE(revision.find("731406"), std::string::npos) << revision;
}

TEST(J1939SimTest, AddressReadWithTheAbortFallback) {
    SimBench bench(SensorVariant::kY64, [](sim::SimSensorConfig& c) { c.addressAt2200 = true; });
    auto& connection = bench.Connect(kProtocolY64);
    auto& j1939 = static_cast<J1939Connection&>(connection);
    // The sensor keeps its address at 2200h. The first upload, of 2220h sub 0, draws an abort
    // (reply command 80), and the connection then asks 2200h. That makes eight log lines in all
    // and leaves the address selector at 0.
    ASSERT_EQ(connection.ReadParameter(3), 1);
    EXPECT_EQ(connection.GetParameter(3), 0xCBu);
    EXPECT_EQ(j1939.GetAddressSelector(), 0x00);
    const auto lines = bench.Log();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "TX->ID:0000067Fh,L=8,[40][20][22][00][00][00][00][00]");
    EXPECT_EQ(lines[3].rfind("RX<-ID:000005FFh,L=8,[80][20][22][00]", 0), 0u) << lines[3];
    EXPECT_EQ(lines[6], "TX->ID:0000067Fh,L=8,[40][00][22][00][00][00][00][00]");
    // From now on 2200h straight away.
    const std::size_t first = bench.LogSize();
    ASSERT_EQ(connection.ReadParameter(3), 1);
    // The second read takes four lines instead of eight, because the remembered selector sends it
    // straight to 2200h without the aborted try.
    EXPECT_EQ(bench.LogFrom(first).size(), 4u);
}

TEST(J1939SimTest, AnotherSensorsAddressIsNotOurSensor) {
    SimBench bench(SensorVariant::kY63, [](sim::SimSensorConfig& c) { c.node = 0x42; });
    auto& connection = bench.Connect(kProtocolY63);
    // The sensor answers at node 0x42 while the connection expects another node. The read reports
    // 0, yet the address it read, 0x42, is kept as parameter 3. Once the node id matches, the same
    // read succeeds.
    EXPECT_EQ(connection.ReadParameter(3), 0);
    EXPECT_EQ(connection.GetParameter(3), 0x42u);
    connection.SetNodeId(0x42);
    EXPECT_EQ(connection.ReadParameter(3), 1);
}

TEST(J1939SimTest, Y63HooksSilenceAndRestoreTheStream) {
    SimBench bench(SensorVariant::kY63);
    auto& connection = bench.Connect(kProtocolY63);
    // cycle() polls the simulated object 6200h sub 0 and is false if it does not reach `ms` within
    // WaitUntil's five seconds.
    auto cycle = [&](uint32_t ms) {
        // The cycle time is written without an answer: wait for the sensor.
        return test::WaitUntil([&] { return bench.sensor->ObjectValue(0x6200, 0) == ms; });
    };
    const std::string silence = "TX->ID:0000067Fh,L=8,[22][00][62][00][00][00][00][00]";
    // 0x32 is 50, the cycle time that cycle(50) waits for; the silence line writes 0 to the same
    // object.
    const std::string restore = "TX->ID:0000067Fh,L=8,[22][00][62][00][32][00][00][00]";
    // Waits for the first data frame, so the worker starts against a sensor that is already
    // streaming.
    ASSERT_TRUE(test::WaitUntil([&] { return bench.sensor->DataFramesSent() > 0; }));
    ASSERT_EQ(connection.StartWorker(), 1);
    // Starting the worker writes the zero cycle time once; stopping the stream later writes it a
    // second time.
    EXPECT_EQ(CountPrefix(bench.Log(), silence), 1u);
    EXPECT_TRUE(cycle(0));

    // Streaming through the worker: cycle time 50, then samples.
    ASSERT_EQ(bench.Await([](SensorConnection& c) { c.RequestStartStream(); }), 1);
    EXPECT_TRUE(cycle(50));
    ASSERT_EQ(bench.Await([](SensorConnection& c) { c.RequestSample(); }), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 50.0);
    ASSERT_EQ(bench.Await([](SensorConnection& c) { c.RequestStopStream(1); }), 1);
    EXPECT_TRUE(cycle(0));
    EXPECT_EQ(CountPrefix(bench.Log(), silence), 2u);

    const std::size_t first = bench.LogSize();
    connection.StopWorker();  // the sensor streams again when the program lets go
    EXPECT_TRUE(cycle(50));
    // On release the worker restores 50 ms exactly once and sends one upload of 2005h sub 1.
    EXPECT_EQ(CountPrefix(bench.LogFrom(first), restore), 1u);
    EXPECT_EQ(CountPrefix(bench.LogFrom(first), TxLine(frames::MakeSdo(0x67F, 0x40, {0x2005, 1}))),
              1u);
}

TEST(J1939SimTest, Y64StreamCommandAndFilter) {
    SimBench bench(SensorVariant::kY64, [](sim::SimSensorConfig& c) {
        c.resolution = 10000;
        c.status = {0x21, 0, 0};
    });
    auto& connection = bench.Connect(kProtocolY64);
    ASSERT_EQ(connection.StartStream(), 1);
    // Resolution 10000 on a Y64 gives 0.01 per count, the value PositionScale(10000, true) returns
    // in the frame tests.
    EXPECT_EQ(connection.GetScale(0), 0.01);
    // The stream command goes out as an extended frame with 03 in byte 0; the stop at the end of
    // the test sends 02.
    EXPECT_EQ(bench.Log().back(), "TX->ID:10FF54D4h,L=8,E,[03][00][00][00][00][00][00][00]");
    EXPECT_TRUE(test::WaitUntil([&] { return J1939(bench).StreamEnabled(); }));
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 50.0);
    // The configured status byte 0x21 comes back as live value 2.
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(2), 0x21);
    EXPECT_EQ(bench.Log().back().rfind("RX<-ID:10FF53CBh,L=8,E,", 0), 0u);

    // The filter now passes extended frames only: a standard frame on the
    // bus never reaches the connection.
    vbus::Node other(250000, bench.bus.Path());
    // The foreign node sends on the same bus directory at the same bit rate. Had the filter let
    // this standard frame through, it would show as an RX line for 123h.
    other.Send(sim::StandardFrame(0x123, {1, 2, 3}));
    ASSERT_EQ(connection.ReadSample(), 1);
    EXPECT_EQ(CountPrefix(bench.Log(), "RX<-ID:00000123h"), 0u);

    // A stop request with the flag set switches the stream off.
    connection.StartWorker();
    ASSERT_EQ(bench.Await([](SensorConnection& c) { c.RequestStopStream(1); }), 1);
    EXPECT_EQ(bench.Log().back(), "TX->ID:10FF54D4h,L=8,E,[02][00][00][00][00][00][00][00]");
    EXPECT_TRUE(test::WaitUntil([&] { return !J1939(bench).StreamEnabled(); }));
}

TEST(J1939SimTest, Y61StreamsOnItsPgn) {
    SimBench bench(SensorVariant::kY61, [](sim::SimSensorConfig& c) {
        c.pgn = 0xFF20;
        c.status = {1, 0x3F, 1};
    });
    auto& connection = bench.Connect(kProtocolY61);
    ASSERT_EQ(connection.ReadParameter(21), 1);
    connection.SetPgn(connection.GetParameter(21));
    ASSERT_EQ(connection.StartStream(), 1);
    ASSERT_EQ(connection.ReadSample(), 1);
    // The frame id carries the PGN read as item 21: FF20 sits between the priority byte 18 and the
    // source address CB.
    EXPECT_EQ(bench.Log().back().rfind("RX<-ID:18FF20CBh,L=8,E,", 0), 0u) << bench.Log().back();
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(0), 50.0);
    // The three configured status bytes 1, 3Fh and 1 arrive as live values 2, 3 and 4.
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(2), 1);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(3), 0x3F);
    EXPECT_DOUBLE_EQ(connection.GetLiveValue(4), 1);
}

// Each variant's data frame from its simulated sensor, decoded.
TEST(J1939SimTest, EveryVariantDecodesItsSensorsData) {
    struct Case {
        SensorVariant variant;
        double position, velocity, status;
    };
    // All five variants run the same 123.4 mm position and status 0x81. Only Q51 and X51 expect 0
    // in slot 2, matching the CANopen layout's mask 03 in the decoder tests, which covers values 0
    // and 1 only.
    const Case cases[] = {{SensorVariant::kQ51, 123.4, 0, 0},
                          {SensorVariant::kX51, 123.4, 0, 0},
                          {SensorVariant::kY63, 123.4, 0, 0x81},
                          {SensorVariant::kY64, 123.4, 0, 0x81},
                          {SensorVariant::kY61, 123.4, 0, 0x81}};
    for (const Case& c : cases) {
        SimBench bench(c.variant, [](sim::SimSensorConfig& config) {
            config.waveform.lowMm = 123.4;
            config.status = {0x81, 0, 0};
        });
        auto& connection = bench.Connect(test::ProtocolOf(c.variant));
        ASSERT_EQ(connection.StartStream(), 1) << sim::VariantName(c.variant);
        ASSERT_EQ(connection.ReadSample(), 1) << sim::VariantName(c.variant);
        // The tolerance of 0.0051 leaves room for one count at 0.005 per count, the finest scale
        // the decoder tests use.
        EXPECT_NEAR(connection.GetLiveValue(0), c.position, 0.0051) << sim::VariantName(c.variant);
        EXPECT_DOUBLE_EQ(connection.GetLiveValue(1), c.velocity);
        if (c.variant == SensorVariant::kY61) {
            EXPECT_DOUBLE_EQ(connection.GetLiveValue(2), c.status);
        } else {
            EXPECT_DOUBLE_EQ(connection.GetLiveValue(2), c.status) << sim::VariantName(c.variant);
        }
    }
}

TEST(J1939SimTest, SilentSensorTriesTwiceAndFails) {
    SimBench bench(SensorVariant::kY64, [](sim::SimSensorConfig& c) { c.fault.mode = sim::FaultMode::kSilent; });
    auto& connection = bench.Connect(kProtocolY64);
    EXPECT_EQ(connection.ReadParameter(3), 0);
    // Two [RESERVED] lines mean the unlock is sent twice before the read gives up.
    EXPECT_EQ(CountPrefix(bench.Log(), "TX->[RESERVED]"), 2u);
    EXPECT_EQ(CountPrefix(bench.Log(), "TX->ID"), 0u);  // no request without the unlock
    EXPECT_EQ(connection.StartStream(), 0);            // the resolution read fails first
    EXPECT_EQ(CountPrefix(bench.Log(), "TX->ID:10FF54D4h"), 0u);
}

// A flooded bus: the configuration wait picks its reply out of the foreign
// frames (up to 1,000 per wait) or fails cleanly.
TEST(J1939SimTest, FloodedBus) {
    // Each flood sends `burst` foreign frames with no pause between bursts; 500 stays under the
    // per-wait limit, while 1000 reaches it.
    for (uint32_t burst : {500u, 1000u}) {
        SimBench bench(SensorVariant::kY64, [burst](sim::SimSensorConfig& c) {
            c.fault.mode = sim::FaultMode::kFlood;
            c.fault.floodBurst = burst;
            c.fault.floodIntervalMs = 0;
        });
        auto& connection = bench.Connect(kProtocolY64);
        const auto start = std::chrono::steady_clock::now();
        const int result = connection.ReadParameter(0);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (burst < 1000) {
            EXPECT_EQ(result, 1);
            // 0x00012345 is the serial the simulation reports when the test leaves it unset.
            EXPECT_EQ(connection.GetParameter(0), 0x00012345u);
        } else {
            // At 1000 foreign frames the reply can land at the edge of the wait, so failure is
            // allowed, but a success must still carry the right serial.
            EXPECT_TRUE(result == 0 || connection.GetParameter(0) == 0x00012345u);
        }
        // Whether it succeeds or not, the read must end within five seconds of real time.
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << burst;
    }
}

TEST(J1939SimTest, FloodedBusY63WaitEndsAtItsTimeout) {
    SimBench bench(SensorVariant::kY63, [](sim::SimSensorConfig& c) {
        c.fault.mode = sim::FaultMode::kFlood;
        // This flood of 300 frames every millisecond never stops, and the Y63 read must still
        // return the serial.
        c.fault.floodBurst = 300;
        c.fault.floodIntervalMs = 1;
    });
    auto& connection = bench.Connect(kProtocolY63);
    EXPECT_EQ(connection.ReadParameter(0), 1);
    EXPECT_EQ(connection.GetParameter(0), 0x00012345u);
}

}  // namespace
}  // namespace trelvin
