#pragma once

#include <functional>
#include <string>

namespace trelvin::ui {

class MainTestWindow;

// The Start button's caption while the transmission type is synchronous.
std::string SyncCaption(int remaining);

// Runs the parameter dialog modally for the main window: the sync countdown
// is the dialog's transmission-type out value; answers the dialog's
// parameters-written flag.
using ParameterDialogRunner = std::function<bool(MainTestWindow& window, int* transmissionTypeOut)>;

// The main window's "Modify Parameters" button: runs the dialog, then takes
// over what it changed (transmission type, baud rate and node ID, which are
// also written to the settings) and sets the Start caption.
void ModifyParameters(MainTestWindow& window, const ParameterDialogRunner& runDialog);

}  // namespace trelvin::ui
