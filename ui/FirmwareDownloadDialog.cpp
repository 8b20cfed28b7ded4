/*
 * Runs the firmware download dialog against the WindowView and UiServices interfaces. Open fills
 * the fields and routes the connection's results to this object. Execute checks the address, the
 * file and whether the connection is busy, passes S-record files through the Preparer, then starts
 * the transfer and a progress timer. The posted result reaches OnMessage, which ends that display
 * through EndTransferDisplay. running_ and waitCursorShown_ are shared by Execute,
 * EndTransferDisplay and the destructor, so the timer and the wait cursor are ended only once.
 */
#include "ui/FirmwareDownloadDialog.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "ui/ControlIds.h"
#include "ui/EntryText.h"
#include "ui/MainTestWindow.h"

namespace trelvin::ui {

namespace fw = ctl::firmware;

namespace {

// Catalogue numbers for Msg. kMsgAddressRange is formatted with the address, lowest and highest;
// kMsgOpenError with a path and an errno value.
constexpr int kMsgEntryRequired = 32;
constexpr int kMsgAddressRange = 33;
constexpr int kMsgSuccess = 107;
constexpr int kMsgFailure = 108;
constexpr int kMsgSpaces = 109;
constexpr int kMsgFilter = 110;
constexpr int kMsgOpenError = 111;
constexpr int kMsgStartError = 112;

// The file filter without the stray quote the stored text ends with.
std::string FileFilter() {
    std::string filter = Msg(kMsgFilter);
    while (!filter.empty() && filter.back() == '"') filter.pop_back();
    return filter;
}

}  // namespace

FirmwareDownloadDialog::FirmwareDownloadDialog(WindowView& view, UiServices& services, SensorConnection& connection,
                                               int protocolIndex, std::weak_ptr<NotifyTarget> self, Preparer prepare)
    : view_(view),
      services_(services),
      connection_(connection),
      protocolIndex_(protocolIndex),
      self_(std::move(self)),
      prepare_(std::move(prepare)) {
    filePath_ = setting::kLastFile.Read(services_.settings);
}

FirmwareDownloadDialog::~FirmwareDownloadDialog() {
    // A transfer still running goes on; its result reaches nobody.
    if (running_) services_.timers.StopTimer(kTimerProgress);
    if (waitCursorShown_) services_.waitCursor.End();
    setting::kLastFile.Write(services_.settings, filePath_);
}

void FirmwareDownloadDialog::Open() {
    view_.SetCaption(kFirmwareCaption);
    view_.SetText(fw::kFilePath, filePath_);
    // Protocol indices 0 and 4 show the connection's current node ID in hexadecimal; every other
    // index starts with 7F.
    if (protocolIndex_ == 0 || protocolIndex_ == 4)
        view_.SetText(fw::kAddressEdit, FormatText("%X", connection_.GetNodeId()));
    else
        view_.SetText(fw::kAddressEdit, "7F");
    // From here on the connection posts its transfer result to self_ as kMsgConnectionResult,
    // which OnMessage handles.
    connection_.SetNotifyTarget(self_, kMsgConnectionResult);
}

bool FirmwareDownloadDialog::OnCommand(int controlId) {
    switch (controlId) {
        case fw::kBrowse: Browse(); return true;
        case fw::kExecute: Execute(); return true;
        case fw::kClose: view_.PostClose(); return true;
        default: return false;
    }
}

void FirmwareDownloadDialog::Browse() {
    const std::optional<std::string> chosen = services_.files.OpenFile(kFirmwareCaption, FileFilter(), filePath_);
    if (!chosen) return;
    // Linux file names are case-sensitive: the path is kept as chosen.
    filePath_ = *chosen;
    view_.SetText(fw::kFilePath, filePath_);
    // Only files that go through the checksum tool get the warning about spaces; an image is sent
    // without a tool run.
    if (FirmwareKindOf(filePath_) != FirmwareFileKind::kImage && filePath_.find(' ') != std::string::npos)
        ShowBox(Msg(kMsgSpaces));
}

void FirmwareDownloadDialog::Execute() {
    const std::string addressText = view_.GetText(fw::kAddressEdit);
    if (addressText.empty()) {
        // Without an address there is nobody to send the image to.
        ShowBox(Msg(kMsgEntryRequired));
        view_.SetFocus(fw::kAddressEdit, true);
        return;
    }
    uint32_t lowest = 0, highest = 0;
    connection_.GetAddressRange(lowest, highest);
    // Only the trailing hex digits count, so "0x7F" and "7F" both give 7Fh; a run too long for 32
    // bits gives 0xFFFFFFFF and fails the range test.
    const uint32_t address = TrailingHexValue(addressText);
    if (address < lowest || address > highest) {
        ShowBox(FormatText(Msg(kMsgAddressRange), address, lowest, highest));
        return;
    }
    // An empty file path ends Execute without a message.
    if (filePath_.empty()) return;
    if (running_ || connection_.IsBusy()) {
        ShowBox(kTransferBusyText);
        return;
    }
    // stat's errno is reported for a missing path; a folder is reported as EISDIR and any other
    // non-regular file as EINVAL.
    struct stat info{};
    if (::stat(filePath_.c_str(), &info) != 0) {
        ShowBox(FormatText(Msg(kMsgOpenError), filePath_.c_str(), errno));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        ShowBox(FormatText(Msg(kMsgOpenError), filePath_.c_str(), S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
        return;
    }

    std::string toSend = filePath_;
    if (FirmwareKindOf(filePath_) != FirmwareFileKind::kImage) {
        // The Preparer blocks for up to the tool's time limit, so the wait cursor spans just that
        // call. With no Preparer an S-record file counts as a failed start.
        services_.waitCursor.Begin();
        FirmwarePreparationResult prepared;
        if (prepare_)
            prepared = prepare_(filePath_);
        else
            prepared.status = FirmwarePreparationResult::Status::kStartFailed;
        services_.waitCursor.End();
        if (!prepared.Ready()) {
            if (prepared.status == FirmwarePreparationResult::Status::kStartFailed) {
                ShowBox(FormatText(Msg(kMsgStartError), prepared.commandText.c_str(), prepared.error));
                ShowBox(FormatText(Msg(kMsgOpenError), "", prepared.error));
            } else {
                ShowBox(FormatText(Msg(kMsgOpenError), prepared.outputPath.c_str(),
                                   prepared.error != 0 ? prepared.error : ENOENT));
            }
            return;
        }
        toSend = prepared.fileToSend;
        // This refreshes info from the tool's output, so the progress range below is the size of
        // the file actually sent.
        if (::stat(toSend.c_str(), &info) != 0) {
            ShowBox(FormatText(Msg(kMsgOpenError), toSend.c_str(), errno));
            return;
        }
    }

    services_.waitCursor.Begin();
    waitCursorShown_ = true;
    view_.SetProgressPosition(fw::kProgress, 0);
    // The range is the byte count of the file sent, held at INT_MAX; a 3 GiB file gives
    // 2147483647.
    view_.SetProgressRange(fw::kProgress, info.st_size > INT_MAX ? INT_MAX : static_cast<int>(info.st_size));
    services_.timers.StartTimer(kTimerProgress, kProgressPeriodMs);
    // Set before the request; a refused request undoes it through EndTransferDisplay just below.
    running_ = true;
    if (connection_.RequestFirmwareDownload(address, toSend) != 1) {
        // Refused: an earlier transfer (started before this dialog opened)
        // is still running. Say so instead of waiting for a result that
        // never comes.
        EndTransferDisplay();
        ShowBox(kTransferBusyText);
    }
}

void FirmwareDownloadDialog::OnTimer(int timerId) {
    if (timerId != kTimerProgress) return;
    // The connection's progress, held at INT_MAX to fit the bar's int position like the range set
    // in Execute.
    const uint32_t progress = connection_.GetProgress();
    view_.SetProgressPosition(fw::kProgress, progress > INT_MAX ? INT_MAX : static_cast<int>(progress));
}

void FirmwareDownloadDialog::EndTransferDisplay() {
    services_.timers.StopTimer(kTimerProgress);
    // The cursor is ended only if Execute began it, so a second call leaves the cursor count
    // unchanged.
    if (waitCursorShown_) {
        services_.waitCursor.End();
        waitCursorShown_ = false;
    }
    running_ = false;
}

void FirmwareDownloadDialog::OnMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    if (message != kMsgConnectionResult) return;
    EndTransferDisplay();
    // wParam 1 is success and resets the bar to 0; any other value is reported as a failure.
    if (wParam == 1) {
        view_.SetProgressPosition(fw::kProgress, 0);
        ShowBox(Msg(kMsgSuccess), MessageIcon::Information);
    } else {
        ShowBox(Msg(kMsgFailure), MessageIcon::Error);
    }
}

void FirmwareDownloadDialog::ShowBox(const std::string& text, MessageIcon icon) {
    services_.messages.Show(text, kBoxCaption, icon, MessageButtons::Ok);
}

}  // namespace trelvin::ui
