/*
 * Connects the main window's hooks to the sensor search and to protocol detection. The search runs
 * a dialog supplied by the caller and, when a sensor is found, copies the adapter's rate and the
 * found node into the window before entering preparation at step 12. Detection and the start-up
 * check forward to their own modules.
 */
#include "ui/SearchAndDetection.h"

#include <memory>
#include <utility>

#include "ui/MainTestWindow.h"
#include "ui/ProtocolDetection.h"
#include "ui/StartupProtocolCheck.h"
#include "ui/TestSequence.h"

namespace trelvin::ui {

void RunSensorSearch(MainTestWindow& window, const SearchDialogRunner& runDialog) {
    CanAdapter* adapter = window.GetAdapter();
    SensorConnection* connection = window.GetConnection();
    if (adapter == nullptr || connection == nullptr || !runDialog) return;
    // A false answer (a search cancelled or without a sensor found) leaves the window unchanged.
    if (!runDialog(window, *adapter, *connection, window.GetProtocolIndex(), window.GetDetectedBaud())) return;
    // The adapter already runs at the rate found: the baud change is not run.
    window.SelectBaudEntry(adapter->GetBaudRate());
    window.SetNodeId(static_cast<int>(connection->GetNodeId()));
    window.ShowNodeId();
    // The preparation follows, starting at the transmission type.
    TestSequence::EnterPreparation(window, 12);
}

void AttachSearchAndDetection(MainTestWindow& window, SearchDialogRunner runDialog, PleaseWaitView& pleaseWait) {
    MainTestWindow::Hooks& hooks = window.GetHooks();
    // Both search hooks hold the same shared runner, so it lives as long as either hook does.
    auto runner = std::make_shared<SearchDialogRunner>(std::move(runDialog));
    hooks.searchSensor = [runner](MainTestWindow& w) { RunSensorSearch(w, *runner); };
    hooks.searchTimer = [runner](MainTestWindow& w) {
        // The timer is stopped first, so its tick starts only one search.
        w.Services().timers.StopTimer(kTimerSearch);
        RunSensorSearch(w, *runner);
    };
    PleaseWaitView* box = &pleaseWait;
    hooks.detectProtocol = [box](MainTestWindow& w) { RunDetectionButton(w, *box); };
    hooks.determineProtocol = [box](MainTestWindow& w) { return DetermineProtocol(w, *box); };
    hooks.startupCheck = [](MainTestWindow& w) { CheckSensorProtocol(w); };
}

}  // namespace trelvin::ui
