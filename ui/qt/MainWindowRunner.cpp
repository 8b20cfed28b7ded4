#include "ui/qt/MainWindowRunner.h"

#include <memory>

#include "ui/LiveGraph.h"
#include "ui/MainTestWindow.h"
#include "ui/TestSequence.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/GraphSetupWindow.h"
#include "ui/qt/QtMainTestWindow.h"
#include "ui/qt/QtNotifyTarget.h"
#include "ui/qt/QtTimerService.h"
#include "ui/qt/QtUiServices.h"
#include "ui/qt/SearchWiring.h"

namespace trelvin::ui::qt {

MainWindowRunner::MainWindowRunner(QtUiServices& services) : services_(services) {}

bool MainWindowRunner::Run(CanAdapter* adapter, int layout) {
    QtMainTestWindow window(layout);
    if (!window.LoadArtwork()) {
        services_.Messages().Show(kLogoErrorText, kBoxCaption, MessageIcon::Error, MessageButtons::Ok);
    }
    if (created_) {
        created_(window);
    }

    // The logic, once built; events that find none are dropped.
    MainTestWindow* logic = nullptr;
    QtTimerService timers(services_.Gate(), [&logic](int id) {
        if (logic) logic->OnTimer(id);
    }, &window);
    UiServices services = services_.For(timers);
    ChartWidgetHost chartHost(&window);
    LiveGraph graph(services.settings, &chartHost);
    std::shared_ptr<QtNotifyTarget> results =
        QtNotifyTarget::Create(&window, services_.Gate(), [&logic](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            if (logic) logic->OnMessage(message, wParam, lParam);
        });

    auto owned = std::make_unique<MainTestWindow>(window, services, graph, adapter, layout);
    logic = owned.get();
    logic->SetNotifyTarget(results);
    // "Setup Graph..." (1047): the graph's setup dialog, modal over the window.
    logic->GetHooks().setupGraph = [&](MainTestWindow&) {
        GraphSetupWindow::Run(&window, graph, services.files, services.messages);
    };
    // Search for Sensor, protocol detection and the start-up protocol check.
    AttachSearchWindows(*logic, &window, services_.Gate());
    // Start, Stop, timer 1 and the connection's results: the test engine.
    TestSequence::Attach(*logic);
    window.SetCommandHandler([&logic](int id) {
        if (logic) logic->OnCommand(id);
    });
    window.SetCloseHandler([&logic] {
        if (logic) logic->OnClose();
    });
    logic->Open();
    window.exec();

    // The window has closed: no more results or ticks; then the logic goes
    // (stopping the connection and writing the settings) before the graph
    // and the widgets.
    results->Close();
    for (int id : {kTimerUpdate, kTimerStartupCheck, kTimerSearch}) {
        timers.StopTimer(id);
    }
    logic = nullptr;
    owned.reset();
    return true;
}

}  // namespace trelvin::ui::qt
