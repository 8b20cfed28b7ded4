// The main window's follow-up after the parameter dialog: transmission type,
// baud rate, node ID, settings and the Start caption.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeConnection.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/ModifyParameters.h"

namespace trelvin::ui {
namespace {

// Builds an opened main window over fakes. Its connection maker gives each index a FakeConnection
// of the matching fake variant.
class ModifyParametersTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainTestWindow>(ui.view, ui.services, ui.graph, &adapter, kMainLayoutStandard);
        window->SetConnectionMaker([](int index, CanAdapter& a) -> std::unique_ptr<SensorConnection> {
            return std::make_unique<test::FakeConnection>(a, index, test::FakeVariantOf(index));
        });
        window->Open();
        // Opening can already write settings. Clearing them lets the tests check only what
        // ModifyParameters writes.
        ui.settings.writes.clear();
        // Set nonzero on purpose, so that a successful write can be seen to reset it to 0.
        window->GetTestState().sampleTickCounter = 9;
    }
    std::string SelectedBaud() const {
        const int sel = ui.view.GetSelection(ctl::kBaudList);
        // A negative selection means no entry is picked, which gives an empty string rather than a
        // list lookup.
        return sel < 0 ? "" : ui.view.ListText(ctl::kBaudList, sel);
    }

    test::FakeUi ui;
    test::FakeAdapter adapter{kAdapterPeak};
    std::unique_ptr<MainTestWindow> window;
};

TEST_F(ModifyParametersTest, WrittenParametersAreTakenOverAndStored) {
    // The callback stands in for the dialog. It gets the window and a pointer to its
    // syncCountdown, and answering true means parameters were written.
    ModifyParameters(*window, [&](MainTestWindow& w, int* out) {
        EXPECT_EQ(&w, window.get());
        EXPECT_EQ(out, &window->GetTestState().syncCountdown);
        *out = 3;
        adapter.SetBaudRate(32);                 // what the dialog did after the baud write
        w.GetConnection()->SetNodeId(0x22);
        return true;
    });
    EXPECT_EQ(window->GetTestState().transmissionType, 3);
    EXPECT_EQ(window->GetTestState().sampleTickCounter, 0);
    // Baud code 32, set on the adapter, selects the 125 kbit/sec entry in the main window's list.
    EXPECT_EQ(SelectedBaud(), "125 kbit/sec");
    EXPECT_EQ(ui.view.GetText(ctl::kNodeIdEdit), "22");
    EXPECT_EQ(window->GetNodeId(), 0x22);
    EXPECT_EQ(window->GetBaudCode(), 32);
    EXPECT_EQ(ui.settings.Get("CANSetup", "BaudRate"), "32");
    // The node ID is stored in decimal (0x22 = 34), while the edit shows it in hex as "22".
    EXPECT_EQ(ui.settings.Get("CANSetup", "NodeID"), "34");
    // Transmission type 3 puts the countdown of 3, written by the callback, into the Start
    // caption.
    EXPECT_EQ(ui.view.GetText(ctl::kStart), std::string("Start \r") + "Remaining Sync Requests: 3");
}

TEST_F(ModifyParametersTest, NothingWrittenKeepsSettingsAndShowsStartForEventTypes) {
    struct Case {
        int type;
        std::string caption;
    };
    // Types 254 and 241 show plain Start. Type 240 shows the sync countdown, which here equals the
    // type written into it.
    const Case cases[] = {{254, "Start"}, {241, "Start"}, {240, std::string("Start \r") + "Remaining Sync Requests: 240"}};
    for (const Case& c : cases) {
        const std::string nodeBefore = ui.view.GetText(ctl::kNodeIdEdit);
        ModifyParameters(*window, [&](MainTestWindow&, int* out) {
            *out = c.type;
            // False means nothing was written, so the node ID edit and every stored setting must
            // stay as they were.
            return false;
        });
        EXPECT_EQ(window->GetTestState().transmissionType, c.type);
        EXPECT_EQ(ui.view.GetText(ctl::kStart), c.caption);
        EXPECT_EQ(ui.view.GetText(ctl::kNodeIdEdit), nodeBefore);
        EXPECT_TRUE(ui.settings.writes.empty());
    }
}

}  // namespace
}  // namespace trelvin::ui
