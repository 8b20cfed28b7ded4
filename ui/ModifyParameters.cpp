/*
 * Runs the parameter dialog through the injected runner and then copies what it changed back into
 * the main window. The dialog writes straight into the test state's sync countdown. The baud rate
 * and node ID are taken over and stored in the settings only when the dialog reports that
 * parameters were written. The Start caption is set last, after every path.
 */
#include "ui/ModifyParameters.h"

#include "common/MessageCatalogue.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"

namespace trelvin::ui {

namespace {
constexpr int kMsgStart = 23;
// Transmission types up to this one are synchronous.
constexpr int kLastSyncType = 240;
}  // namespace

std::string SyncCaption(int remaining) { return FormatText("Start \rRemaining Sync Requests: %d", remaining); }

void ModifyParameters(MainTestWindow& window, const ParameterDialogRunner& runDialog) {
    MainTestWindow::TestState& test = window.GetTestState();
    // With no runner, nothing counts as written and the countdown keeps its current value. That
    // value still becomes the transmission type below.
    const bool written = runDialog ? runDialog(window, &test.syncCountdown) : false;
    test.transmissionType = test.syncCountdown;
    // The sample tick counter is reset whether or not anything was written.
    test.sampleTickCounter = 0;
    if (written) {
        CanAdapter* adapter = window.GetAdapter();
        // This selects the baud list entry whose code matches the adapter's current rate, which
        // the dialog may have changed.
        if (adapter) window.SelectBaudEntry(adapter->GetBaudRate());
        if (SensorConnection* connection = window.GetConnection()) {
            const int nodeId = static_cast<int>(connection->GetNodeId());
            window.SetNodeId(nodeId);
            window.ShowNodeId();
            Settings& settings = window.Services().settings;
            if (adapter) {
                const int baud = static_cast<int>(adapter->GetBaudRate());
                window.SetBaudCode(baud);
                setting::kBaudRate.Write(settings, baud);
            }
            setting::kNodeId.Write(settings, nodeId);
        }
    }
    // Types up to 240 count as synchronous. For example, a countdown of 10 gives "Start
    // \rRemaining Sync Requests: 10", while 254 gives catalogue text 23.
    window.View().SetText(ctl::kStart,
                          test.syncCountdown <= kLastSyncType ? SyncCaption(test.syncCountdown) : Msg(kMsgStart));
}

}  // namespace trelvin::ui
