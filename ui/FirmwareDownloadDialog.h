#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/MessageService.h"
#include "sensor/NotifyTarget.h"
#include "sensor/SensorConnection.h"
#include "ui/FirmwarePreparation.h"
#include "ui/UiServices.h"
#include "ui/WindowView.h"

namespace trelvin::ui {

// Timer of the firmware dialog: the transfer's progress.
inline constexpr int kTimerProgress = 1;
inline constexpr int kProgressPeriodMs = 333;

inline constexpr const char* kFirmwareCaption = "Download Firmware";
// Shown instead of starting a second transfer while one is still running.
inline constexpr const char* kTransferBusyText =
    "A firmware download to the sensor is still running. Please wait until it has ended, then press "
    "Execute again.";

// The "Download Firmware" dialog's behaviour, without the window system. The
// Qt dialog implements WindowView, calls Open once its widgets exist,
// forwards button presses to OnCommand, timer ticks to OnTimer and the
// connection's posted results (kMsgConnectionResult) to OnMessage, and
// destroys this object when the dialog has closed (which writes
// "LastFile"). The parameter dialog takes the connection's results back
// afterwards.
class FirmwareDownloadDialog {
public:
    // Turns the chosen file into the file to send (the checksum tool run for
    // S-record files). Blocks for at most the tool's time limit.
    using Preparer = std::function<FirmwarePreparationResult(const std::string& path)>;

    // `connection` is borrowed; `self` is where its results are to go.
    FirmwareDownloadDialog(WindowView& view, UiServices& services, SensorConnection& connection, int protocolIndex,
                           std::weak_ptr<NotifyTarget> self, Preparer prepare);
    ~FirmwareDownloadDialog();
    FirmwareDownloadDialog(const FirmwareDownloadDialog&) = delete;
    FirmwareDownloadDialog& operator=(const FirmwareDownloadDialog&) = delete;

    void Open();
    bool OnCommand(int controlId);
    void OnTimer(int timerId);
    void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    const std::string& FilePath() const { return filePath_; }
    bool TransferRunning() const { return running_; }

private:
    void Browse();
    void Execute();
    void EndTransferDisplay();
    void ShowBox(const std::string& text, MessageIcon icon = MessageIcon::Warning);

    WindowView& view_;
    UiServices& services_;
    SensorConnection& connection_;
    int protocolIndex_;
    std::weak_ptr<NotifyTarget> self_;
    Preparer prepare_;
    std::string filePath_;
    bool running_ = false;
    bool waitCursorShown_ = false;
};

}  // namespace trelvin::ui
