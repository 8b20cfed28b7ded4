#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/sensors/SimFrames.h"
#include "sim/vbus/BusPort.h"

namespace trelvin::test {

// The other end of the bus for the simulated-sensor tests: raw frames in and
// out through a BusPort, with SDO and LSS helpers.
class SensorPeer {
public:
    SensorPeer(uint32_t bitsPerSecond, const std::string& busDirectory);

    vbus::BusPort& Port() { return *port_; }
    // Sends one frame; returns the acknowledgement count.
    int Send(const vbus::WireFrame& frame);
    // Waits for a frame with exactly this wire identifier (flags included),
    // skipping others. `skipped` counts the frames passed over.
    std::optional<vbus::WireFrame> Await(uint32_t canId, int timeoutMs = 1000, int* skipped = nullptr);
    // Empties the receive queue, sends, and waits for `replyCanId`.
    std::optional<vbus::WireFrame> Exchange(const vbus::WireFrame& request, uint32_t replyCanId,
                                            int timeoutMs = 1000);
    // Collects every frame with this identifier for `ms` milliseconds.
    std::vector<vbus::BusPort::Received> Collect(uint32_t canId, int ms);
    // True when no frame with this identifier arrives within `ms`.
    bool Quiet(uint32_t canId, int ms);

    // SDO exchanges with a server at request identifier `requestId`, reply
    // identifier `replyId`.
    std::optional<vbus::WireFrame> SdoRead(uint32_t requestId, uint32_t replyId, uint16_t index, uint8_t sub);
    std::optional<vbus::WireFrame> SdoWrite(uint32_t requestId, uint32_t replyId, uint16_t index,
                                            uint8_t sub, uint32_t value, uint8_t command = 0x23);
    std::optional<vbus::WireFrame> Unlock(uint32_t requestId, uint32_t replyId, const char* code = "TLV");
    // Unlock followed by a write; the write's reply.
    std::optional<vbus::WireFrame> UnlockedWrite(uint32_t requestId, uint32_t replyId, uint16_t index,
                                                 uint8_t sub, uint32_t value);
    // A whole firmware transfer as the program sends it (initiate, segments
    // with the toggle bit); false when a reply is missing. `replies` gets the
    // command byte of every reply.
    bool Download(uint32_t requestId, uint32_t replyId, const std::vector<uint8_t>& image,
                  std::vector<uint8_t>* replies = nullptr, int timeoutMs = 1000);

private:
    std::unique_ptr<vbus::BusPort> port_;
};

// The abort code of an SDO abort reply, 0 for any other reply.
uint32_t AbortCode(const vbus::WireFrame& reply);
// The upper-case hex text of bytes 2 to the end (how the program shows a revision reply).
std::string RevisionText(const vbus::WireFrame& reply);
// A pseudo-random image of `size` bytes.
std::vector<uint8_t> TestImage(std::size_t size);

}  // namespace trelvin::test
