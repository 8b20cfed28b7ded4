/*
 * Tests the graph setup dialog over a LiveGraph with in-memory settings, a file-dialog fake that
 * declines every file, and a message service that records boxes instead of showing them. Each test
 * builds the dialog from the fixture's graph and reaches its widgets through Control with ids from
 * ctl::graphsetup. The tests check what the dialog shows, how it rejects a bad buffer size, and
 * that only OK writes the size back into the graph and its settings. The fixture graph has no
 * chart host, so the dialog and the buffer logic run without any drawing.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

#include "tests/graph/GraphFakes.h"
#include "tests/support/TestSupport.h"
#include "ui/LiveGraph.h"
#include "ui/UiServices.h"
#include "ui/qt/GraphSetupWindow.h"

namespace trelvin::ui {
namespace {

namespace id = ctl::graphsetup;

// File dialogs that never yield a path; SaveFile counts its calls in asked, so a test can see that
// Export reached the save dialog.
class NoFiles final : public FileDialogs {
public:
    std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFile(const std::string&, const std::string&, const std::string&) override {
        ++asked;
        return std::nullopt;
    }
    int asked = 0;
};

class GraphSetupWindowTest : public ::testing::Test {
protected:
    // Looks a control up by its dialog id and casts it; qobject_cast gives nullptr when the widget
    // is of another kind.
    template <typename T>
    T* Get(GraphSetupWindow& w, int control) {
        return qobject_cast<T*>(w.Control(control));
    }
    test::MemorySettings settings;
    // No chart host: the graph keeps its buffer but draws nothing, which is all the dialog needs.
    LiveGraph graph{settings, nullptr};
    NoFiles files;
    test::RecordingMessageService messages;
};

TEST_F(GraphSetupWindowTest, ShowsItsControlsWithTheirTexts) {
    GraphSetupWindow window(nullptr, graph, files, messages);
    EXPECT_EQ("Setup Graph...", window.windowTitle().toStdString());
    EXPECT_EQ("Autoscale Y-Axis", Get<QCheckBox>(window, id::kAutoscale)->text().toStdString());
    EXPECT_EQ("Export Graph Data...", Get<QPushButton>(window, id::kExport)->text().toStdString());
    // 2500 is the size LiveGraph takes when the settings hold none.
    EXPECT_EQ("2500", Get<QLineEdit>(window, id::kBufferSize)->text().toStdString());
    EXPECT_EQ("Buffer Size", Get<QLineEdit>(window, id::kBufferSize)->accessibleName().toStdString());
    EXPECT_TRUE(Get<QCheckBox>(window, id::kAutoscale)->isChecked());
    // Autoscale starts checked, so the manual limit field stays disabled until the box is
    // unchecked; the empty-settings limit of 0 is shown with three decimals.
    EXPECT_FALSE(Get<QLineEdit>(window, id::kYMax)->isEnabled());
    Get<QCheckBox>(window, id::kAutoscale)->click();
    EXPECT_TRUE(Get<QLineEdit>(window, id::kYMax)->isEnabled());
    EXPECT_EQ("0.000", Get<QLineEdit>(window, id::kYMax)->text().toStdString());
}

TEST_F(GraphSetupWindowTest, AnInvalidSizeIsSelectedAndTheDialogStays) {
    GraphSetupWindow window(nullptr, graph, files, messages);
    window.show();
    QLineEdit* size = Get<QLineEdit>(window, id::kBufferSize);
    // A size of 0 is refused: one box is recorded, the offending text is selected, and the dialog
    // stays open.
    size->setText("0");
    Get<QPushButton>(window, id::kOk)->click();
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("The entry in the highlighted field is invalid!", messages.boxes[0].text);
    EXPECT_EQ("0", size->selectedText().toStdString());
    EXPECT_TRUE(window.isVisible());
    // The size field takes digits only.
    EXPECT_NE(nullptr, size->validator());
}

TEST_F(GraphSetupWindowTest, OkAppliesAndCancelDoesNot) {
    {
        GraphSetupWindow window(nullptr, graph, files, messages);
        window.show();
        Get<QLineEdit>(window, id::kBufferSize)->setText("40");
        // reject() is the Escape path: nothing is applied, so the graph keeps 2500.
        window.reject();  // Escape
        EXPECT_EQ(QDialog::Rejected, window.result());
        EXPECT_EQ(2500, graph.BufferSize());
    }
    // A fresh dialog, because the one above was destroyed at the closing brace.
    GraphSetupWindow window(nullptr, graph, files, messages);
    window.show();
    Get<QLineEdit>(window, id::kBufferSize)->setText("40");
    Get<QPushButton>(window, id::kOk)->click();
    EXPECT_EQ(QDialog::Accepted, window.result());
    EXPECT_EQ(40, graph.BufferSize());
    // OK resizes the graph and also persists the size under the unsuffixed key, since the fixture
    // never sets GraphChannel.
    EXPECT_EQ("40", settings.Get("GraphBufferSize"));
    // Export asks for a save path; NoFiles declines, so only its counter shows that the request
    // was made.
    Get<QPushButton>(window, id::kExport)->click();
    EXPECT_EQ(1, files.asked);
}

}  // namespace
}  // namespace trelvin::ui
