#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "can/CanAdapter.h"
#include "sensor/NotifyTarget.h"
#include "sensor/SensorConnection.h"
#include "ui/UiServices.h"
#include "ui/WindowView.h"

namespace trelvin::ui {

// What the result message that arrives next belongs to. The numbers are the
// values the dialog has always used for them.
enum class ParameterOp : int {
    None = -1,
    WriteNodeId = 0,
    WriteBaudRate = 1,
    EraseEeprom = 37,
    WritePgn = 87,
    ReadPgnValue = 88,
    ReadPgnFirst = 89,
    ReadOffset = 99,
    WriteOffset = 100,
    ReadOptions = 101,
    WriteOptions = 102,
    ReadCycleTime = 103,
    StoreEeprom = 104,
    ReadTransmissionType = 105,
    WriteThenStore = 199,
};

// Parameter items of the connection the dialog uses.
namespace item {
inline constexpr uint32_t kBaudRate = 2;
inline constexpr uint32_t kNodeId = 3;
inline constexpr uint32_t kOffset = 12;
inline constexpr uint32_t kOptions = 13;
inline constexpr uint32_t kCycleTime = 15;
inline constexpr uint32_t kStore = 16;
inline constexpr uint32_t kTransmissionType = 17;
inline constexpr uint32_t kSafetyCycleTime = 20;
inline constexpr uint32_t kPgn = 21;
inline constexpr uint32_t kErase = 24;
}  // namespace item

// The words written to the store and erase items ("save" and "load" as
// little-endian bytes).
inline constexpr uint32_t kStoreWord = 0x65766173;
inline constexpr uint32_t kEraseWord = 0x6C6F6164;

// Option bits of item 13.
inline constexpr uint32_t kOptionReverse = 0x01;
inline constexpr uint32_t kOptionPellor = 0x02;
inline constexpr uint32_t kOptionOrvane = 0x04;
inline constexpr uint32_t kOptionEnablePdo = 0x10;

// How often a read that answers 0 or less is made again, and how often a
// failed store is tried again.
inline constexpr int kMaxReReads = 6;
inline constexpr int kMaxStoreRetries = 3;
// The pause between the node ID write and the baud rate write.
inline constexpr uint32_t kNodeToBaudWaitMs = 50;

// Fixed texts of the dialog.
inline constexpr const char* kEntryRequiredText = "Entry Required";
inline constexpr const char* kWriteSuccessfulText = "Write was successful";
inline constexpr const char* kEraseSuccessfulText = "Erase was successful";
inline constexpr const char* kStoreErrorText = "Error storing to EEPROM.";
inline constexpr const char* kCycleTimeRangeText = "Number must be between 1 - 1000";
inline constexpr const char* kTransmissionRangeText = "Number must be between 1 - 254";
inline constexpr const char* kPgnRangeText = "Number must be between 1 - 65535";

// The "Modify Parameters" dialog's behaviour, without the window system. The
// Qt dialog implements WindowView over its widgets, calls Open once they
// exist, forwards button presses to OnCommand and the connection's posted
// results (kMsgDialogResult) to OnMessage, and destroys this object when
// its modal loop ends; the caller then reads ParametersWritten() and the
// transmission-type out value.
//
// Construction takes over the connection's notifications (the dialog's own
// target with kMsgDialogResult); destruction hands them back to the target
// the connection had before.
class ParameterDialog {
public:
    struct Hooks {
        // Runs the password box modally with the prompt; the typed text, or
        // nothing when the operator cancelled. Unset: always cancelled.
        std::function<std::optional<std::string>(const std::string& prompt)> askPassword;
        // Runs the firmware download dialog modally. Unset: nothing.
        std::function<void(ParameterDialog&)> runFirmwareDialog;
    };

    // `connection` and `adapter` are borrowed and may be absent;
    // `transmissionTypeOut` (may be null) receives every transmission type
    // read; `self` is where the connection is to post the dialog's results.
    ParameterDialog(WindowView& view, UiServices& services, int protocolIndex, SensorConnection* connection,
                    CanAdapter* adapter, int* transmissionTypeOut, std::weak_ptr<NotifyTarget> self);
    ~ParameterDialog();
    ParameterDialog(const ParameterDialog&) = delete;
    ParameterDialog& operator=(const ParameterDialog&) = delete;

    Hooks& GetHooks() { return hooks_; }

    // The opening steps: captions, node ID, baud list, the factory and
    // erase gates.
    void Open();
    // A button press by control identifier; false for a control without a
    // handler.
    bool OnCommand(int controlId);
    // A posted message; kMsgDialogResult carries a request's result.
    void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    bool ParametersWritten() const { return parametersWritten_; }
    ParameterOp Pending() const { return pending_; }
    int ReadRetries() const { return readRetries_; }
    bool StorePending() const { return storePending_; }
    int StoreRetries() const { return storeRetries_; }
    uint32_t OptionsMask() const { return optionsMask_; }
    int GetProtocolIndex() const { return protocolIndex_; }
    SensorConnection* GetConnection() const { return connection_; }
    CanAdapter* GetAdapter() const { return adapter_; }
    static bool HasHandler(int controlId);

private:
    void WriteNodeAndBaud();
    void ReadItem(ParameterOp op, uint32_t itemNumber);
    void WriteOffset();
    void WriteCycleTime();
    void WriteTransmissionType();
    void WritePgn();
    void WriteOptions();
    void EraseEeprom();
    void DownloadFirmware();
    void OnResult(uintptr_t result);
    void OnSuccess();
    void OnFailure();
    void StartStore();
    // The re-read rule: true when the read was asked again (nothing shown).
    bool ReRead(int32_t value);
    void ShowValue(int id, int32_t value);
    // A checked entry: nothing when empty or outside 1..highest (box shown,
    // focus back in the field).
    std::optional<int> RangedEntry(int id, int highest, const char* rangeText);
    // True when the password box was answered with the factory password;
    // "Invalid Password" on a wrong one, silence on Cancel.
    bool CheckPassword();
    uint32_t CycleTimeItem() const;
    void ShowBox(const std::string& text);
    void BeginWaitCursor();
    void EndWaitCursor();
    void ShowFactoryControls();

    WindowView& view_;
    UiServices& services_;
    int protocolIndex_;
    SensorConnection* connection_;
    CanAdapter* adapter_;
    int* transmissionTypeOut_;
    std::weak_ptr<NotifyTarget> self_;
    Hooks hooks_;
    NotifyBinding savedTarget_;

    ParameterOp pending_ = ParameterOp::None;
    int readRetries_ = 0;
    bool storePending_ = false;
    int storeRetries_ = 0;
    bool parametersWritten_ = false;
    uint32_t optionsMask_ = 0;
    int showFactory_ = 0;
    bool waitCursorShown_ = false;
};

}  // namespace trelvin::ui
