/*
 * Owns one event gate, builds the UI-thread services on it and bundles them with a window's timers
 * into the UiServices value each window's logic receives.
 */
#include "ui/qt/QtUiServices.h"

#include <QGuiApplication>

namespace trelvin::ui::qt {

QtUiServices::QtUiServices(Settings& settings)
    : settings_(settings), wait_(gate_), shell_(&gate_), messages_(&gate_) {}

UiServices QtUiServices::For(TimerService& timers) {
    return UiServices{timers, wait_, cursor_, files_, shell_, messages_, settings_,
                      [] { return CurrentModifiers(); }};
}

KeyModifiers QtUiServices::CurrentModifiers() {
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    return KeyModifiers{mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier),
                        mods.testFlag(Qt::AltModifier)};
}

}  // namespace trelvin::ui::qt
