#pragma once

#include <functional>

#include "can/CanAdapter.h"
#include "sensor/SensorConnection.h"

namespace trelvin::ui {

class MainTestWindow;
class PleaseWaitView;

// Runs the Search For Sensor dialog modally over the window for the adapter,
// the connection, the protocol index and the preset baud code; answers the
// dialog's found flag once it has closed.
using SearchDialogRunner = std::function<bool(MainTestWindow& window, CanAdapter& adapter,
                                              SensorConnection& connection, int protocolIndex,
                                              int presetBaudCode)>;

// The sensor search of the main window (button 1013, and timer 4 after a
// detection): runs the dialog; after a sensor was found the baud list shows
// the adapter's rate, the node ID field the node found, and the preparation
// reads the transmission type (test phase 3, step 12, item 17). Without an
// adapter or a connection nothing happens.
void RunSensorSearch(MainTestWindow& window, const SearchDialogRunner& runDialog);

// Wires search and detection into the window's hooks: buttons 1013 and 1025,
// protocol list entry 5, timer 2's start-up check and timer 4. `pleaseWait`
// is the box detection shows; it outlives the window's logic.
void AttachSearchAndDetection(MainTestWindow& window, SearchDialogRunner runDialog, PleaseWaitView& pleaseWait);

}  // namespace trelvin::ui
