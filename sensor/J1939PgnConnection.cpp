/*
 * Adapts the J1939 connection to Y64 and Y61. The constructor makes configuration replies be
 * picked by identifier and sets this variant's status labels. The alternate-variant flag chooses
 * the protocol name, the data layout and the data identifier. Streaming is switched by a command
 * frame rather than by a cycle-time write.
 */
#include "sensor/J1939PgnConnection.h"

#include "common/MessageCatalogue.h"

namespace trelvin {

J1939PgnConnection::J1939PgnConnection(CanAdapter& adapter, Clock& clock,
                                       const ConnectionSettings& settings)
    : J1939Connection(adapter, clock, settings) {
    nodeId_.store(kDefaultNodeId);
    // This bit makes WaitConfigReply use ReceiveReplyAmong, which scans the streamed frames for
    // the reply.
    protocolWord_ |= kPickRepliesById;
    // A velocity scale of 1 takes the raw signed count as the value.
    scale_[1].store(1.0);
    static constexpr const char* kLabels[] = {"SE", "NM", "MR", "WL", "WH", "WLL", "WHH"};
    // The base labels are cleared first so none remain; the seven labels fill slots 0 to 6.
    for (auto& label : statusLabels_) label.clear();
    for (std::size_t i = 0; i < std::size(kLabels); ++i) statusLabels_[i] = kLabels[i];
}

// The qualified call stops the worker without sending a stream command.
J1939PgnConnection::~J1939PgnConnection() { SensorConnection::StopWorker(); }

void J1939PgnConnection::StopWorker() { SensorConnection::StopWorker(); }

void J1939PgnConnection::GetProtocolName(std::string& text) {
    text = Msg(altVariant_.load() == 1 ? 113 : 81);
}

frames::DataLayout J1939PgnConnection::Layout() const {
    return altVariant_.load() == 1 ? frames::DataLayout::Y61 : frames::DataLayout::Y64;
}

int J1939PgnConnection::StartStream() {
    const int r = ReadParameter(4);
    if (r != 1) return r;
    ClearLiveValues();
    // Here true lets a resolution of 10000 give 0.01.
    scale_[0].store(frames::PositionScale(GetParameter(4), true));
    expectedDataId_ = altVariant_.load() == 1
                          ? frames::Y61DataId(GetNodeId(), pgn_.load())
                          : frames::Y64DataId(GetNodeId(), settings_.fixedY64Address);
    // Every extended frame: the data and the other J1939 traffic.
    const int accepted = adapter_.SetAcceptance(1, 0, 0x1FFFFFFF, 0, 1);
    if (accepted != 1) return accepted;
    const int sent = adapter_.WriteFrame(frames::MakeStreamCommand(frames::kStreamOn), 1);
    // The receive queue is flushed even when the send failed, and the send result is returned.
    adapter_.ResetReceive();
    return sent;
}

int J1939PgnConnection::StopStream() {
    // A zero stop flag sends kStreamOn, so the sensor keeps streaming.
    const uint8_t command = GetStopFlag() != 0 ? frames::kStreamOff : frames::kStreamOn;
    const int sent = adapter_.WriteFrame(frames::MakeStreamCommand(command), 1);
    adapter_.ResetReceive();
    return sent;
}

}  // namespace trelvin
