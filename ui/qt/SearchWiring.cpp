/*
 * Connects the main window's search-and-detection hooks to Qt: a factory that runs the modal
 * sensor search dialog, and one please-wait box handed over for detection.
 */
#include "ui/qt/SearchWiring.h"

#include "ui/MainTestWindow.h"
#include "ui/SearchAndDetection.h"
#include "ui/qt/PleaseWaitDialog.h"
#include "ui/qt/SensorSearchWindow.h"

namespace trelvin::ui::qt {

void AttachSearchWindows(MainTestWindow& window, QWidget* parent, UiEventGate& gate) {
    // The box belongs to the parent window and goes with it.
    auto* pleaseWait = new PleaseWaitDialog(parent);
    AttachSearchAndDetection(
        window,
        [parent, &gate](MainTestWindow& w, CanAdapter& adapter, SensorConnection& connection, int protocolIndex,
                        int presetBaudCode) {
            // The gate is captured by reference and must outlive every search this hook starts;
            // the bool passed back is the dialog's found flag.
            return SensorSearchWindow::Run(parent, gate, w.Services().wait, adapter, connection, protocolIndex,
                                           presetBaudCode);
        },
        *pleaseWait);
}

}  // namespace trelvin::ui::qt
