#pragma once

#include <cstdint>
#include <string>

#include "sensor/ConnectionSettings.h"
#include "sensor/ProtocolFrames.h"
#include "sensor/ReplyWait.h"
#include "sensor/SensorConnection.h"

namespace trelvin {

// The connection for the CANopen sensors: the standard variant Q51 and, with
// the safety flag set, the CANopen Safety variant X51.
//
// Parameter items are read and written with expedited SDO transfers to
// 600h + node ID (replies on 580h + node ID); node ID and bit rate change
// through LSS (7E5h / 7E4h); NMT starts and stops the data frame (TPDO1 on
// 180h + node ID, or SRDO 1 on FFh + 2 x node ID for X51).
//
// Replies are matched by identifier (and SDO replies by the object they
// echo): another node's frame or a late answer to an earlier request never
// counts as the sensor's answer, and each wait still ends at its timeout. An
// SDO abort or a reply too short to carry a value is a failure, so a write
// the sensor refused is never reported as done.
class CanOpenConnection : public SensorConnection {
public:
    static constexpr uint32_t kDefaultNodeId = 127;
    static constexpr uint32_t kReplyTimeoutMs = 100;
    static constexpr uint32_t kSampleTimeoutMs = 1000;
    static constexpr uint32_t kLssPauseMs = 500;
    static constexpr uint32_t kStartPauseMs = 50;
    static constexpr uint32_t kStopPauseMs = 500;
    static constexpr int kLssStoreTries = 5;

    explicit CanOpenConnection(CanAdapter& adapter, Clock& clock = SystemClock(),
                               const ConnectionSettings& settings = {});
    ~CanOpenConnection() override;

    void GetAddressRange(uint32_t& lowest, uint32_t& highest) override;
    void GetProtocolName(std::string& text) override;
    uint32_t GetFirstIdentifyItem() override;
    int DownloadFirmware() override;
    int ReadParameter(uint32_t item) override;
    int WriteParameter(uint32_t item) override;
    int StartStream() override;
    int ReadSample() override;
    int StopStream() override;

    // Sends the unlock frame (log flag 0: the log shows "TX->[RESERVED]")
    // and waits for the sensor's confirmation.
    virtual int Unlock();

    // The SDO object of an item, and whether the item may be read or written.
    static bool ReadObject(uint32_t item, frames::SdoObject& object);
    static bool WriteObject(uint32_t item, frames::SdoObject& object);

private:
    uint32_t SdoRequestId() const { return frames::kSdoRequestBase + GetNodeId(); }
    uint32_t SdoReplyId() const { return frames::kSdoReplyBase + GetNodeId(); }
    // Sends `frame` (log flag 1) and waits for the SDO reply into it.
    int SdoExchange(CanFrame& frame, const ReplyMatch& reply);
    int ChangeNodeId();
    int ChangeBitRate();
    // The LSS store answer that says the configuration was stored: 7E4h,
    // 17h and error code 0 (a frame without the error code counts as 0).
    static bool IsStoreAnswer(const CanFrame& reply);
    int SendLss(std::initializer_list<uint8_t> bytes);

    UnlockCode unlockCode_;
};

}  // namespace trelvin
