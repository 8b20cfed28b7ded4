#pragma once

#include <cstdint>
#include <string>

#include "sensor/ConnectionSettings.h"
#include "sensor/ProtocolFrames.h"
#include "sensor/ReplyWait.h"
#include "sensor/SensorConnection.h"

namespace trelvin {

// The connection for the J1939 variant Y63, and the base of the Y64 / Y61
// connection (J1939PgnConnection).
//
// The sensor broadcasts its data on PGN F014h by itself; this connection
// silences it (cycle time 0) while it holds the sensor and lets it stream
// again every 50 ms when it lets go. Parameters are read and written through
// the SDO server every J1939 sensor answers at configuration node 127 (67Fh,
// replies on 5FFh), each access preceded by the configuration unlock and
// tried twice.
//
// Replies are matched by identifier (and SDO replies by the object they
// echo): another frame never counts as the answer, and each wait ends at its
// timeout. An SDO abort or a
// reply too short to carry a value fails the attempt; the sensor-address
// item falls back from object 2220h to 2200h when the sensor aborts it.
class J1939Connection : public SensorConnection {
public:
    static constexpr uint32_t kDefaultNodeId = 0xAB;
    static constexpr uint32_t kConfigTimeoutMs = 500;
    static constexpr uint32_t kConfigMaxFrames = 1000;
    static constexpr uint32_t kSampleTimeoutMs = 1000;
    static constexpr uint32_t kCycleWritePauseMs = 100;
    static constexpr uint32_t kStreamCycleMs = 50;
    static constexpr int kAttempts = 2;
    // The transmission type the windows read: a J1939 sensor has none to
    // ask for and always streams event-driven, so a read answers this value
    // at once, without a frame.
    static constexpr uint32_t kTransmissionTypeItem = 17;
    static constexpr uint32_t kEventDrivenTransmission = 254;
    // The EEPROM store the parameter dialog writes after a cycle-time write:
    // accepted with nothing sent, as the bit rate (item 2) is.
    static constexpr uint32_t kStoreItem = 16;
    // Protocol word bit 0: configuration replies are picked by identifier
    // from up to kConfigMaxFrames frames of kConfigTimeoutMs each.
    static constexpr uint32_t kPickRepliesById = 0x1;

    explicit J1939Connection(CanAdapter& adapter, Clock& clock = SystemClock(),
                             const ConnectionSettings& settings = {});
    ~J1939Connection() override;

    // Stops the worker, then lets the sensor stream again every 50 ms. The
    // sensor is told after the worker has ended, so that the calling thread
    // never uses the adapter while the worker does.
    void StopWorker() override;
    void GetAddressRange(uint32_t& lowest, uint32_t& highest) override;
    void GetProtocolName(std::string& text) override;
    uint32_t GetFirstIdentifyItem() override;
    int DownloadFirmware() override;
    int ReadParameter(uint32_t item) override;
    int WriteParameter(uint32_t item) override;
    int StartStream() override;
    int ReadSample() override;
    int StopStream() override;

    // The low byte of the sensor-address object: 20h (2220h) until a sensor
    // has aborted it, then 00h (2200h) for the life of the connection.
    uint8_t GetAddressSelector() const { return addressSelector_; }
    uint32_t GetDataCycleTimeout() const { return dataCycleTimeout_; }

    // The configuration object of an item, and whether it may be read or
    // written. Item 3 depends on the address-object selector.
    static bool ReadObject(uint32_t item, uint8_t selector, frames::SdoObject& object);
    static bool WriteObject(uint32_t item, uint8_t selector, frames::SdoObject& object);

protected:
    // The worker's first act, before any request (one queued before
    // StartWorker included): the sensor is told to stop streaming.
    void OnWorkerStart() override;
    // The layout of this variant's data frame.
    virtual frames::DataLayout Layout() const { return frames::DataLayout::Y63; }
    // Waits for a configuration reply into `frame`.
    int WaitConfigReply(CanFrame& frame, const ReplyMatch& reply);
    // Sends the configuration unlock (log flag 0) and waits for its reply.
    int ConfigUnlock(CanFrame& frame);
    // WriteParameter with `node` standing in for the node ID where the item
    // is addressed to the sensor itself (the boot-loader entry).
    int WriteItem(uint32_t item, uint32_t node);

    ConnectionSettings settings_;
};

}  // namespace trelvin
