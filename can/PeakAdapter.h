#pragma once

#include <cstdint>
#include <string>

#include "can/CanAdapter.h"
#include "can/vendor/PcanUsbApi.h"

namespace trelvin {

// The adapter for PEAK's USB CAN module, through libpcan_usb.so. Open only
// loads the library; the first SetBaudRate brings the channel up.
class PeakAdapter : public CanAdapter {
public:
    static constexpr const char* kLibraryName = "libpcan_usb.so";

    // `libraryFolder` is where the library is looked for first (the
    // executable's folder when empty), before the loader path.
    explicit PeakAdapter(std::string libraryFolder = {});
    ~PeakAdapter() override;

    int GetKind() override;
    int Open() override;
    void Close() override;
    int SetBaudRate(uint32_t baudCode) override;
    void GetDescription(std::string& text) override;
    int ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) override;
    int WriteFrame(const CanFrame& frame, int logFlag) override;
    int ResetReceive() override;
    int SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB, int remote,
                      int anyRemote) override;

    // The status of the last library call; 0 is success.
    uint32_t GetLastStatus() const { return lastStatus_; }

    // The bus-timing value (BTR0 high, BTR1 low) that CAN_Init gets for a
    // baud code; a code outside the table is passed on as it is.
    static uint16_t TimingValue(uint32_t baudCode);

private:
    void ReportStatus();
    void ForgetEntryPoints();

    std::string libraryFolder_;
    uint32_t lastStatus_ = 0;
    bool ready_ = false;  // Open found every entry point

    PcanInitFn init_ = nullptr;
    PcanCloseFn close_ = nullptr;
    PcanResetClientFn resetClient_ = nullptr;
    PcanReadFn read_ = nullptr;
    PcanWriteFn write_ = nullptr;
    PcanResetClientFn resetReceive_ = nullptr;  // CAN_ResetClient, second copy
    PcanMsgFilterFn msgFilter_ = nullptr;
};

}  // namespace trelvin
