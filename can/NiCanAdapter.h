#pragma once

#include <cstdint>
#include <string>

#include "can/CanAdapter.h"
#include "can/vendor/NiCanApi.h"

namespace trelvin {

// The adapter for National Instruments CAN boards, through libnican.so and
// its frame-level interface objects "CAN0" and "CAN1". Open loads the
// library and logs one line per installed board; SetBaudRate configures and
// opens "CAN0" (reads and writes use it alone).
class NiCanAdapter : public CanAdapter {
public:
    static constexpr const char* kLibraryName = "libnican.so";
    static constexpr int kAttributeCount = 8;

    // `libraryFolder` is where the library is looked for first (the
    // executable's folder when empty), before the loader path.
    explicit NiCanAdapter(std::string libraryFolder = {});
    ~NiCanAdapter() override;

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
    int32_t GetLastStatus() const { return lastStatus_; }
    // The baud value the next configuration passes (the first attribute).
    uint32_t GetBaudValue() const { return attributeValues_[0]; }

    // The baud value of a code: a plain bit rate, or with bit 31 set a timing
    // register pair; a code outside the table is passed on as it is.
    static uint32_t BaudValue(uint32_t baudCode);

    // The longest single library wait of ReadFrame, so that a raised
    // WaitAbort() ends a long read within about this time.
    static constexpr uint32_t kWaitSliceMs = 20;
    static constexpr uint32_t kWriteWaitMs = 500;

private:
    // ncWaitForState on the current object for up to timeoutMs, in slices
    // that end early once WaitAbort() is raised.
    int32_t WaitForState(uint32_t desiredState, uint32_t timeoutMs, uint32_t& state);
    void AppendStatusText();
    uint32_t CurrentHandle() const;
    void ForgetEntryPoints();

    std::string libraryFolder_;
    uint32_t attributeIds_[kAttributeCount];
    uint32_t attributeValues_[kAttributeCount];
    uint32_t handles_[2] = {0, 0};
    int32_t lastStatus_ = 0;
    bool ready_ = false;  // Open found every entry point
    int currentInterface_ = 0;
    int interfaceCount_ = 1;

    NcConfigFn config_ = nullptr;
    NcOpenObjectFn openObject_ = nullptr;
    NcCloseObjectFn closeObject_ = nullptr;
    NcStatusToStringFn statusToString_ = nullptr;
    NcSetAttributeFn setAttribute_ = nullptr;
    NcActionFn action_ = nullptr;
    NcWaitForStateFn waitForState_ = nullptr;
    NcReadFn read_ = nullptr;
    NcWriteFn write_ = nullptr;
    NcGetHardwareInfoFn getHardwareInfo_ = nullptr;
};

}  // namespace trelvin
