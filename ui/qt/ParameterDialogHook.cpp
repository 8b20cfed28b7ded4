/*
 * Installs the modifyParameters hook. The hook hands ModifyParameters a callback that runs
 * QtParameterDialog with the calling window's services, protocol, connection and adapter. The
 * dialog receives a factory that builds the firmware preparer only when it is asked for one.
 */
#include "ui/qt/ParameterDialogHook.h"

#include "ui/MainTestWindow.h"
#include "ui/ModifyParameters.h"
#include "ui/qt/QtFirmwareDownloadDialog.h"
#include "ui/qt/QtParameterDialog.h"

namespace trelvin::ui::qt {

void AttachParameterDialog(MainTestWindow& logic, QWidget* window, UiEventGate& gate, QtUiWait& wait) {
    logic.GetHooks().modifyParameters = [window, &gate, &wait](MainTestWindow& main) {
        ModifyParameters(main, [window, &gate, &wait](MainTestWindow& w, int* transmissionTypeOut) {
            UiServices& services = w.Services();
            const std::string folder = w.GetProgramFolder();
            return QtParameterDialog::Run(window, gate, services, w.GetProtocolIndex(), w.GetConnection(),
                                          w.GetAdapter(), transmissionTypeOut, [&wait, &services, folder] {
                                              return QtFirmwareDownloadDialog::ToolRunner(wait, services.settings,
                                                                                          folder);
                                          });
        });
    };
}

}  // namespace trelvin::ui::qt
