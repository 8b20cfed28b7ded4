#pragma once

class QWidget;

namespace trelvin::ui {
class MainTestWindow;
}

namespace trelvin::ui::qt {

class QtUiWait;
class UiEventGate;

// Wires the main window's "Modify Parameters..." button (hook
// modifyParameters): runs QtParameterDialog modally over `window` with the
// window's connection, adapter and services, then the window's follow-up
// (ModifyParameters). "Download Firmware..." runs the checksum tool of the
// profile from the program's folder or PATH, off the UI thread, while `wait`
// keeps the windows painted.
void AttachParameterDialog(MainTestWindow& logic, QWidget* window, UiEventGate& gate, QtUiWait& wait);

}  // namespace trelvin::ui::qt
