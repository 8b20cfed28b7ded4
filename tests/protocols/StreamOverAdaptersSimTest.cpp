// A CANopen stream through each adapter kind over its stand-in library: the
// connection drops a sample no newer than the last one it took, so every
// adapter must stamp fresh frames above older ones, or the position stays
// at its cleared value.
#include <gtest/gtest.h>

#include <memory>

#include "can/AdapterFactory.h"
#include "common/Clock.h"
#include "sensor/ConnectionFactory.h"
#include "sim/sensors/SensorFactory.h"
#include "tests/support/SimLibrary.h"
#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

TEST(StreamOverAdapters, EverySampleOfAStreamIsTaken) {
    for (int kind : {kAdapterSystec, kAdapterPeak, kAdapterNiCan}) {
        SCOPED_TRACE(AdapterKindName(kind));
        test::ScopedBus bus;
        test::RecordingMessageService boxes;
        AdapterOptions options;
        options.libraryFolder = test::BinFolder();
        std::unique_ptr<CanAdapter> adapter = CreateAdapter(kind, options);
        ASSERT_NE(adapter, nullptr);
        adapter->SetMessageService(&boxes);
        ASSERT_EQ(adapter->Open(), 1);
        ASSERT_EQ(adapter->SetBaudRate(16), 1);  // 250 kbit/s

        sim::SimSensorConfig config;
        config.variant = sim::SensorVariant::kQ51;
        config.bitsPerSecond = 250000;
        config.busDirectory = bus.Path();
        config.waveform.shape = sim::WaveShape::kConstant;
        config.waveform.lowMm = 50.0;
        auto sensor = sim::MakeSimSensor(config);
        ASSERT_TRUE(sensor->Start()) << sensor->Error();

        VirtualClock clock;
        auto connection = CreateConnection(kProtocolQ51, *adapter, clock);
        connection->SetMessageService(&boxes);
        ASSERT_EQ(connection->StartStream(), 1);
        adapter->BeginStream();  // as the window does once the stream runs
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            connection->ClearLiveValues();
            ASSERT_EQ(connection->ReadSample(), 1);
            EXPECT_DOUBLE_EQ(connection->GetLiveValue(0), 50.0);
        }
        EXPECT_EQ(connection->StopStream(), 1);
        sensor->Stop();
        adapter->Close();
    }
}

}  // namespace
}  // namespace trelvin
