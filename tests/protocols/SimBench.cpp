/*
 * Builds up and tears down the bench shared by the protocol simulation tests. Init sets the base
 * configuration, which the constructor's tune step may then change. Begin opens the adapter at 250
 * kbit/s and starts the simulated sensor on the bench's bus. Connect builds the connection and
 * points its results at the recording target that Await waits on, so Await needs Connect first.
 * WaitUntil polls state that the sensor's thread changes, and ProtocolOf picks a variant's
 * protocol index.
 */
#include "tests/protocols/SimBench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "can/LibraryLoader.h"

namespace trelvin::test {

void SimBench::Init(sim::SensorVariant variant) {
    config.variant = variant;
    config.bitsPerSecond = 250000;
    config.busDirectory = bus.Path();
    config.waveform.shape = sim::WaveShape::kConstant;
    config.waveform.lowMm = 50.0;
}

void SimBench::Begin() {
    adapter.SetMessageService(&boxes);
    ASSERT_EQ(adapter.Open(), 1);
    ASSERT_EQ(adapter.SetBaudRate(16), 1);  // 250 kbit/s
    sensor = sim::MakeSimSensor(config);
    // ASSERT_* returns from Begin on failure, so the sensor may be missing or unstarted; the
    // destructor checks it before stopping it.
    ASSERT_TRUE(sensor->Start()) << sensor->Error();
    adapter.ResetReceive();  // the boot-up message
    adapter.GetLog().Clear();  // tests read the log from the first protocol frame
}

SimBench::~SimBench() {
    // Stops the worker before the connection is destroyed, and the sensor before the adapter
    // closes.
    if (connection) connection->StopWorker();
    connection.reset();
    if (sensor) sensor->Stop();
    adapter.Close();
}

SensorConnection& SimBench::Connect(int protocolIndex, const ConnectionSettings& settings) {
    connection = CreateConnection(protocolIndex, adapter, clock, settings);
    connection->SetMessageService(&boxes);
    connection->SetNotifyTarget(target, kMsgConnectionResult);
    return *connection;
}

int SimBench::Await(const std::function<void(SensorConnection&)>& request, int timeoutSeconds) {
    // Clearing first keeps an earlier posted result from being taken as this request's answer.
    target->Clear();
    request(*connection);
    auto posted = target->Take(std::chrono::seconds(timeoutSeconds));
    if (!posted) {
        ADD_FAILURE() << "no result posted";
        return -1;
    }
    // The posted message's wParam is the result. A timeout records a test failure and returns -1,
    // which every ASSERT_EQ against 1 rejects.
    return static_cast<int>(posted->wParam);
}

bool WaitUntil(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // ready is checked before the deadline, so a condition that first holds on the last poll still
    // counts; polls run about every millisecond.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int ProtocolOf(sim::SensorVariant variant) {
    switch (variant) {
        case sim::SensorVariant::kQ51: return kProtocolQ51;
        case sim::SensorVariant::kY63: return kProtocolY63;
        case sim::SensorVariant::kY64: return kProtocolY64;
        case sim::SensorVariant::kY61: return kProtocolY61;
        case sim::SensorVariant::kX51: return kProtocolX51;
    }
    // Reached only for a variant value outside the five listed cases.
    return -1;
}

}  // namespace trelvin::test
