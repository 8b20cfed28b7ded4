#include "ui/qt/MainWindowRunner.h"

#include <QGuiApplication>

#include <memory>

#include "ui/LiveGraph.h"
#include "ui/MainTestWindow.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/QtFileDialogs.h"
#include "ui/qt/QtMainTestWindow.h"
#include "ui/qt/QtNotifyTarget.h"
#include "ui/qt/QtShell.h"
#include "ui/qt/QtTimerService.h"
#include "ui/qt/QtUiServices.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/QtWaitCursor.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {

MainWindowRunner::MainWindowRunner(Settings& settings, MessageService& messages)
    : settings_(settings), messages_(messages) {}

bool MainWindowRunner::Run(CanAdapter* adapter, int layout) {
    // Results and ticks reach the logic through one gate, so none is handled
    // during a fixed wait on the UI thread.
    UiEventGate gate;
    QtMainTestWindow window(layout);
    if (!window.LoadArtwork()) {
        messages_.Show(kLogoErrorText, kBoxCaption, MessageIcon::Error, MessageButtons::Ok);
    }
    if (created_) {
        created_(window);
    }

    // The logic, once built; events that find none are dropped.
    MainTestWindow* logic = nullptr;
    QtTimerService timers(
        gate,
        [&logic](int id) {
            if (logic) logic->OnTimer(id);
        },
        &window);
    QtUiWait wait(gate);
    QtWaitCursor waitCursor;
    QtFileDialogs files;
    QtShell shell(&gate);
    UiServices services{timers, wait, waitCursor, files, shell, messages_, settings_,
                        [] { return QtUiServices::CurrentModifiers(); }};
    ChartWidgetHost chartHost(&window);
    LiveGraph graph(settings_, &chartHost);
    auto results = QtNotifyTarget::Create(&window, gate, [&logic](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (logic) logic->OnMessage(message, wParam, lParam);
    });

    auto owned = std::make_unique<MainTestWindow>(window, services, graph, adapter, layout);
    logic = owned.get();
    logic->SetNotifyTarget(results);
    window.SetCommandHandler([&logic](int id) {
        if (logic) logic->OnCommand(id);
    });
    window.SetCloseHandler([&logic] {
        if (logic) logic->OnClose();
    });
    logic->Open();
    window.exec();

    // The window has closed: no more results or ticks, then the logic goes
    // (stopping the connection and writing the settings) before the graph
    // and the widgets.
    results->Close();
    timers.StopTimer(kTimerUpdate);
    timers.StopTimer(kTimerStartupCheck);
    timers.StopTimer(kTimerSearch);
    logic = nullptr;
    owned.reset();
    return true;
}

}  // namespace trelvin::ui::qt
