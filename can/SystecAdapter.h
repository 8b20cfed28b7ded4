#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "can/CanAdapter.h"
#include "common/MessageService.h"
#include "can/vendor/UsbCan32Api.h"

namespace trelvin {

// The adapter for Systec USB-CAN modules (adapter kind 0). It reaches the
// module only through the driver library libusbcan32.so, loaded by name from
// the program's folder (then the loader path) when the adapter is opened and
// released when it is closed. Open also checks the driver's version and,
// when the driver is too old, replaces it with the newer copy delivered
// beside the program ("Usbcan32.v311").
class SystecAdapter : public CanAdapter {
public:
    static constexpr const char* kLibraryName = "libusbcan32.so";
    static constexpr const char* kDriverCopyName = "Usbcan32.v311";

    // Looks for the library (and the driver copy) in the executable's folder.
    SystecAdapter();
    // Looks in `programFolder` instead (tests, installations elsewhere).
    explicit SystecAdapter(std::string programFolder);

    int GetKind() override;
    int Open() override;
    void Close() override;
    int SetBaudRate(uint32_t baudCode) override;
    void GetDescription(std::string& text) override;
    int ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag) override;
    int ReadFrames(CanFrame* frames, uint32_t& count, int flag) override;
    int WriteFrame(const CanFrame& frame, int logFlag) override;
    int ResetReceive() override;
    int SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB, int remote,
                      int anyRemote) override;

    // True after an Open that found an old driver and copied the newer one
    // over it. Open then returned 0; the new driver takes effect when the
    // program is started again, which the application arranges (it tells
    // the operator that it will restart).
    bool DriverUpdated() const { return driverUpdated_; }

    uint8_t LastStatus() const { return status_; }
    uint8_t HardwareHandle() const { return handle_; }
    const std::string& ProgramFolder() const { return programFolder_; }

    // The bus-timing register pair of a baud code: the table value for the
    // nine known codes, else the code's own bytes 1 (BTR0) and 0 (BTR1).
    static void BaudTiming(uint32_t baudCode, uint8_t& btr0, uint8_t& btr1);

private:
    // The library's entry points, in the order they are resolved.
    struct Api {
        UcanInitHardwareFn initHardware = nullptr;
        UcanDeinitHardwareFn deinitHardware = nullptr;
        UcanInitCanFn initCan = nullptr;
        UcanResetCanFn resetCan = nullptr;
        UcanDeinitCanFn deinitCan = nullptr;
        UcanSetBaudrateFn setBaudrate = nullptr;
        UcanReadCanMsgFn readCanMsg = nullptr;
        UcanWriteCanMsgFn writeCanMsg = nullptr;
        UcanGetStatusFn getStatus = nullptr;
        UcanGetVersionFn getVersion = nullptr;
        UcanGetFwVersionFn getFwVersion = nullptr;
        UcanReadCanMsgExFn readCanMsgEx = nullptr;
        UcanResetCanExFn resetCanEx = nullptr;
        UcanSetAcceptanceFn setAcceptance = nullptr;
    };

    bool Ready() const { return api_.readCanMsg != nullptr; }
    bool ResolveEntryPoints();
    void ShowBox(const std::string& text, MessageIcon icon = MessageIcon::Warning);
    void ReportStatus();
    void UpdateDriver();

    std::string programFolder_;
    Api api_;
    uint8_t handle_ = 0;
    // The last library status. Written by whichever thread called last: the
    // worker sends while the window resets the receive queue at Start.
    std::atomic<uint8_t> status_{0};
    uint8_t driverMajor_ = 0;
    uint8_t driverMinor_ = 0;
    uint8_t firmwareFirst_ = 0;
    uint8_t firmwareSecond_ = 0;
    uint16_t firmwareThird_ = 0;
    bool driverUpdated_ = false;
};

}  // namespace trelvin
