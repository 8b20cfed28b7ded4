// The parameter dialog's cycle-time write against a simulated J1939 sensor
// through a real adapter: the write is followed by the store, which a J1939
// sensor needs no command for, and the dialog reports success.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sensor/ConnectionFactory.h"
#include "tests/protocols/SimBench.h"
#include "tests/support/RecordingNotifyTarget.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/ParameterDialog.h"

namespace trelvin {
namespace {

namespace p = ui::ctl::param;

TEST(J1939CycleTimeDialog, CycleTimeWriteEndsInSuccess) {
    for (auto variant : {sim::SensorVariant::kY63, sim::SensorVariant::kY64, sim::SensorVariant::kY61}) {
        const int protocol = test::ProtocolOf(variant);
        SCOPED_TRACE(ProtocolShortName(protocol));
        test::SimBench bench(variant);
        auto& connection = bench.Connect(protocol);
        ASSERT_EQ(connection.StartWorker(), 1);

        test::FakeUi ui;
        ui.services.modifiers = [] { return ui::KeyModifiers{.ctrl = true, .shift = true}; };
        auto dialogTarget = std::make_shared<test::RecordingNotifyTarget>();
        int transmissionType = 0;
        ui::ParameterDialog dialog(ui.view, ui.services, protocol, &connection, &bench.adapter,
                                   &transmissionType, dialogTarget);
        dialog.GetHooks().askPassword = [](const std::string&) -> std::optional<std::string> {
            return std::string("ZEB_TRIMLAB");
        };
        dialog.Open();
        ui.view.SetText(p::kCycleTimeEdit, "20");
        ASSERT_TRUE(dialog.OnCommand(p::kCycleTimeWrite));
        // The worker's results reach the dialog until it shows its answer.
        while (ui.messages.boxes.empty()) {
            auto posted = dialogTarget->Take();
            ASSERT_TRUE(posted) << "no result";
            dialog.OnMessage(posted->message, posted->wParam, posted->lParam);
        }
        EXPECT_EQ(ui.messages.Texts(), std::vector<std::string>{"Write was successful"});
        EXPECT_EQ(bench.sensor->ObjectValue(0x6200, 0), 20u);
        connection.StopWorker();
    }
}

}  // namespace
}  // namespace trelvin
