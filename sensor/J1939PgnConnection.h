#pragma once

#include "sensor/J1939Connection.h"

namespace trelvin {

// The connection for the J1939 variants Y64 and, with the alternate-variant
// flag set, Y61. Streaming is switched on and off with a command frame on PGN
// FF54h; data arrive on PGN FF53h (Y64) or on the PGN set by SetPgn (Y61).
// Configuration replies are picked by identifier from the stream.
class J1939PgnConnection : public J1939Connection {
public:
    static constexpr uint32_t kDefaultNodeId = 0xCB;

    explicit J1939PgnConnection(CanAdapter& adapter, Clock& clock = SystemClock(),
                                const ConnectionSettings& settings = {});
    ~J1939PgnConnection() override;

    // No stream hooks: the sensor streams only when commanded.
    void StopWorker() override;
    void GetProtocolName(std::string& text) override;
    int StartStream() override;
    int StopStream() override;

protected:
    void OnWorkerStart() override {}
    frames::DataLayout Layout() const override;
};

}  // namespace trelvin
