/*
 * Builds fake connection variants per protocol index, and a SensorConnection that loads the
 * variant's node id, baud set, velocity scale and labels into the base state at construction. It
 * then answers start, stop and range queries from the variant, appending lifecycle events to the
 * optional event list.
 */
#include "tests/ui/fakes/FakeConnection.h"

#include <utility>

namespace trelvin::test {

FakeVariant FakeVariantOf(int protocolIndex) {
    FakeVariant v;
    switch (protocolIndex) {
        case 1:
        case 2:
        case 3:
            // Indices 1 to 3 share the 0..255 range; index 2 gives 0xF8 - 2 = 0xF6.
            v.defaultNodeId = 0xF8 - static_cast<uint32_t>(protocolIndex);
            v.lowest = 0;
            v.highest = 255;
            v.bauds = 16;
            v.velocityScale = protocolIndex == 1 ? 0.0 : 1.0;
            for (int i = 0; i < SensorConnection::kStatusLabelCount; ++i)
                v.labels[static_cast<std::size_t>(i)] = "B" + std::to_string(protocolIndex) + std::to_string(i);
            v.name = "J1939 " + std::to_string(protocolIndex);
            break;
        default:
            v.name = "CANopen " + std::to_string(protocolIndex);
            break;
    }
    return v;
}

FakeConnection::FakeConnection(CanAdapter& adapter, int protocolIndex, FakeVariant variant)
    : SensorConnection(adapter), protocolIndex_(protocolIndex), variant_(std::move(variant)) {
    nodeId_.store(variant_.defaultNodeId);
    supportedBauds_.store(variant_.bauds);
    scale_[1].store(variant_.velocityScale);
    statusLabels_ = variant_.labels;
}

FakeConnection::~FakeConnection() { Note("destroy"); }

void FakeConnection::Note(const char* what) {
    if (variant_.events) variant_.events->push_back(std::string(what) + " " + std::to_string(protocolIndex_));
}

int FakeConnection::StartWorker() {
    Note("start");
    ++starts;
    // Started only when the preset result is 1; the result is returned either way.
    started_ = variant_.startResult == 1;
    return variant_.startResult;
}

void FakeConnection::StopWorker() {
    Note("stop");
    ++stops;
    started_ = false;
}

void FakeConnection::GetAddressRange(uint32_t& lowest, uint32_t& highest) {
    lowest = variant_.lowest;
    highest = variant_.highest;
}

}  // namespace trelvin::test
