#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sensor/SensorConnection.h"

namespace trelvin::test {

// What a fake connection looks like to the window.
struct FakeVariant {
    uint32_t defaultNodeId = 0x7F;
    uint32_t lowest = 1, highest = 127;
    uint32_t bauds = 0x1FF;
    double velocityScale = 1.0;
    std::array<std::string, SensorConnection::kStatusLabelCount> labels{};
    std::string name = "Fake";
    int startResult = 1;
    // When set, "start N", "stop N" and "destroy N" (N the protocol index)
    // are appended as the window starts, stops and destroys the connection.
    std::vector<std::string>* events = nullptr;
};

// The fake variants after the real ones: CANopen (1..127, every rate,
// velocity) and J1939 (0..255, 250 kbit/s only, labelled status bits; Y63
// without velocity).
FakeVariant FakeVariantOf(int protocolIndex);

// A connection that starts no thread: StartWorker answers the preset result,
// requests are recorded, nothing is ever posted.
class FakeConnection final : public SensorConnection {
public:
    FakeConnection(CanAdapter& adapter, int protocolIndex, FakeVariant variant);
    ~FakeConnection() override;

    int StartWorker() override;
    void StopWorker() override;
    void GetAddressRange(uint32_t& lowest, uint32_t& highest) override;
    void GetProtocolName(std::string& text) override { text = variant_.name; }
    int WriteParameter(uint32_t) override { return 1; }

    int ProtocolIndex() const { return protocolIndex_; }
    bool Started() const { return started_; }
    int starts = 0;
    int stops = 0;

private:
    void Note(const char* what);
    int protocolIndex_;
    FakeVariant variant_;
    bool started_ = false;
};

}  // namespace trelvin::test
