#pragma once

class QWidget;

namespace trelvin::ui {
class MainTestWindow;
class UiWait;
}  // namespace trelvin::ui

namespace trelvin::ui::qt {

class UiEventGate;

// Wires the sensor search (the Search For Sensor dialog over `parent`),
// protocol detection (with its please-wait box) and the start-up protocol
// check into the main window's hooks.
void AttachSearchWindows(MainTestWindow& window, QWidget* parent, UiEventGate& gate);

}  // namespace trelvin::ui::qt
