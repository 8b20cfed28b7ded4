// A J1939 sensor on vcan0, inside the qemu guest: the simulated Y64 sensor
// sits on a private virtual bus, and a bridge carries its frames to and from
// vcan0, where the J1939 connection talks to it through the SocketCAN
// adapter. The stream start sets the "every extended frame" filter; the
// configuration replies that follow are standard frames and must still
// arrive, as they do through the Systec and PEAK adapters.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "can/SocketCanAdapter.h"
#include "common/Clock.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/SensorConnection.h"
#include "sim/sensors/SensorFactory.h"
#include "sim/sensors/SimSensor.h"
#include "sim/vbus/BusPort.h"
#include "tests/socketcan/qemu/GuestSupport.h"
#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

constexpr uint32_t kSensorRate = 250000;

// Carries every frame between vcan0 and a virtual bus, both ways. A raw
// socket never receives its own frames, so nothing goes round in circles.
class VcanBridge {
public:
    VcanBridge(const std::string& interfaceName, const std::string& busDirectory)
        : vcan_(interfaceName), port_(kSensorRate, busDirectory) {
        if (!vcan_.Ok() || !port_.Ok()) return;
        toBus_ = std::thread([this] {
            while (!stop_) {
                can_frame raw;
                if (!vcan_.Receive(raw, 20)) continue;
                vbus::WireFrame wire;
                wire.canId = raw.can_id;
                wire.len = raw.len;
                std::memcpy(wire.data, raw.data, sizeof wire.data);
                port_.Send(wire);
            }
        });
        toVcan_ = std::thread([this] {
            while (!stop_) {
                vbus::BusPort::Received rx;
                if (!port_.WaitPop(rx, 20)) continue;
                can_frame raw;
                std::memset(&raw, 0, sizeof raw);
                raw.can_id = rx.frame.canId;
                raw.len = rx.frame.len;
                std::memcpy(raw.data, rx.frame.data, sizeof raw.data);
                vcan_.Send(raw);
            }
        });
    }
    ~VcanBridge() {
        stop_ = true;
        if (toBus_.joinable()) toBus_.join();
        if (toVcan_.joinable()) toVcan_.join();
    }
    bool Ok() const { return toBus_.joinable() && toVcan_.joinable(); }

private:
    guest::RawPeer vcan_;
    vbus::BusPort port_;
    std::atomic<bool> stop_{false};
    std::thread toBus_, toVcan_;
};

TEST(VcanJ1939, ConfigurationRepliesArriveAfterAY64Stream) {
    test::TempDir bus;
    VcanBridge bridge("vcan0", bus.Path());
    ASSERT_TRUE(bridge.Ok());

    test::RecordingMessageService boxes;
    SocketCanAdapter adapter("vcan0");
    adapter.SetMessageService(&boxes);
    ASSERT_EQ(adapter.Open(), 1);
    ASSERT_EQ(adapter.SetBaudRate(16), 1);

    sim::SimSensorConfig config;
    config.variant = sim::SensorVariant::kY64;
    config.bitsPerSecond = kSensorRate;
    config.busDirectory = bus.Path();
    config.serial = 0x00C0FFEE;
    config.waveform.shape = sim::WaveShape::kConstant;
    config.waveform.lowMm = 50.0;
    std::unique_ptr<sim::SimSensor> sensor = sim::MakeSimSensor(config);
    ASSERT_TRUE(sensor->Start()) << sensor->Error();

    VirtualClock clock;
    std::unique_ptr<SensorConnection> connection =
        CreateConnection(kProtocolY64, adapter, clock, ConnectionSettings{});
    connection->SetMessageService(&boxes);
    adapter.ResetReceive();

    ASSERT_EQ(connection->StartStream(), 1);
    ASSERT_EQ(connection->ReadSample(), 1);
    EXPECT_DOUBLE_EQ(connection->GetLiveValue(0), 50.0);

    // The configuration server answers on 5FFh, a standard frame.
    ASSERT_EQ(connection->ReadParameter(0), 1);
    EXPECT_EQ(connection->GetParameter(0), 0x00C0FFEEu);
    ASSERT_EQ(connection->StopStream(), 1);
    ASSERT_EQ(connection->ReadParameter(0), 1);
    EXPECT_EQ(connection->GetParameter(0), 0x00C0FFEEu);

    connection.reset();
    sensor->Stop();
    adapter.Close();
}

}  // namespace
}  // namespace trelvin
