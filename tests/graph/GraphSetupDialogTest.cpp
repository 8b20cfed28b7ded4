/*
 * Drives GraphSetupDialog against fakes. FakeSetupView stores control texts, checks, disabled
 * controls and focus requests, FakeFileDialogs returns a canned save answer, and a real LiveGraph
 * built on MemorySettings and RecordingChartHost shows what OK applies. Each test seeds settings,
 * opens the dialog through OnInit, edits the fake controls and then calls one handler before
 * inspecting the view, the settings, the graph and the chart record. The export tests check the
 * CSV text and check that each failure reports its errno value and leaves any existing file as it
 * was.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/graph/GraphFakes.h"
#include "tests/support/TestSupport.h"
#include "ui/GraphSetupDialog.h"
#include "ui/LiveGraph.h"
#include "ui/UiServices.h"

namespace trelvin::ui {
namespace {

namespace id = ctl::graphsetup;
using test::MemorySettings;
using test::RecordingChartHost;
using test::RecordingMessageService;

// Controls that were never set read as empty text and unchecked, which matches a freshly shown
// dialog.
class FakeSetupView final : public GraphSetupView {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    void SetText(int control, const std::string& text) override { texts[control] = text; }
    std::string GetText(int control) const override {
        auto it = texts.find(control);
        return it == texts.end() ? "" : it->second;
    }
    void SetChecked(int control, bool on) override { checked[control] = on; }
    bool IsChecked(int control) const override {
        auto it = checked.find(control);
        return it != checked.end() && it->second;
    }
    void SetEnabled(int control, bool on) override {
        // Controls start enabled, so the fake tracks only the disabled ones.
        if (on) disabled.erase(control); else disabled.insert(control);
    }
    // Each request is appended, so a test can tell a single focus request from repeated ones.
    void FocusAndSelectAll(int control) override { focused.push_back(control); }
    void Close(bool accepted) override { closed = accepted ? 1 : 0; }

    std::string caption;
    std::map<int, std::string> texts;
    std::map<int, bool> checked;
    std::set<int> disabled;
    std::vector<int> focused;
    int closed = -1;  // -1 open, 0 cancelled, 1 OK
};

class FakeFileDialogs final : public FileDialogs {
public:
    // No test here opens a file, so this always acts as a cancelled prompt.
    std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                        const std::string& proposed) override {
        // Every save prompt is logged; leaving answer empty acts as the operator cancelling.
        asked.push_back({title, filter, proposed});
        return answer;
    }
    struct Ask {
        std::string title, filter, proposed;
    };
    std::vector<Ask> asked;
    std::optional<std::string> answer;
};

class GraphSetupDialogTest : public ::testing::Test {
protected:
    // The fixture's graph gets its chart during construction, before any test body runs, so
    // host.record is filled from the start.
    GraphSetupDialogTest() { graph.CreateChart(Rect{0, 0, 400, 200}); }

    // The dialog as the operator opens it.
    GraphSetupDialog& Open() {
        // OnInit fills the view from the graph and settings, so a test must seed settings before
        // calling Open.
        dialog.OnInit();
        return dialog;
    }
    // The box changes first and the handler runs afterwards, in the same order a real click would
    // deliver them.
    void Check(bool on) {
        view.SetChecked(id::kAutoscale, on);
        dialog.OnAutoscaleClicked();
    }

    MemorySettings settings;
    RecordingChartHost host;
    // Members are built in the order they are declared, so settings and host already exist when
    // the graph is made, and the dialog comes after every member it refers to.
    LiveGraph graph{settings, &host};
    FakeSetupView view;
    FakeFileDialogs files;
    RecordingMessageService messages;
    GraphSetupDialog dialog{view, graph, files, messages};
};

TEST_F(GraphSetupDialogTest, OpensWithItsTextsTheSizeAndTheStoredScaling) {
    settings.Set("AutoScaleY", "0");
    settings.Set("YMax", "12.5");
    settings.Set("YMin", "-3");
    Open();
    EXPECT_EQ("Setup Graph...", view.caption);
    EXPECT_EQ("Autoscale Y-Axis", view.texts[id::kAutoscale]);
    EXPECT_EQ("Y-Axis Maximum", view.texts[id::kYMaxLabel]);
    EXPECT_EQ("Y-Axis Minimum", view.texts[id::kYMinLabel]);
    EXPECT_EQ("Buffer Size", view.texts[id::kBufferSizeLabel]);
    EXPECT_EQ("OK", view.texts[id::kOk]);
    EXPECT_EQ("Cancel", view.texts[id::kCancel]);
    EXPECT_EQ("Export Graph Data...", view.texts[id::kExport]);
    // No GraphBufferSize is stored, so the default of 2500 shows.
    EXPECT_EQ("2500", view.texts[id::kBufferSize]);
    EXPECT_FALSE(view.IsChecked(id::kAutoscale));
    // The limits show with three decimals: 12.5 becomes 12.500 and -3 becomes -3.000.
    EXPECT_EQ("12.500", view.texts[id::kYMax]);
    EXPECT_EQ("-3.000", view.texts[id::kYMin]);
    EXPECT_EQ(0u, view.disabled.count(id::kYMax));
}

TEST_F(GraphSetupDialogTest, AutoscaleEmptiesAndDisablesTheLimits) {
    // AutoScaleY is not stored, so the box starts checked.
    Open();  // autoscale by default
    EXPECT_TRUE(view.IsChecked(id::kAutoscale));
    EXPECT_EQ("", view.texts[id::kYMax]);
    EXPECT_EQ("", view.texts[id::kYMin]);
    EXPECT_EQ(1u, view.disabled.count(id::kYMax));
    EXPECT_EQ(1u, view.disabled.count(id::kYMin));
}

TEST_F(GraphSetupDialogTest, ClearingAutoscaleShowsTheStoredLimits) {
    settings.Set("YMax", "4.25");
    settings.Set("YMin", "junk");
    Open();
    Check(false);
    EXPECT_EQ("4.250", view.texts[id::kYMax]);
    // "junk" has no leading number, so it reads as 0 and shows as 0.000.
    EXPECT_EQ("0.000", view.texts[id::kYMin]);
    EXPECT_EQ(0u, view.disabled.count(id::kYMax));
    EXPECT_EQ(0u, view.disabled.count(id::kYMin));
}

TEST_F(GraphSetupDialogTest, AutoscaleSavesZeroLimitsThatShowLater) {
    settings.Set("AutoScaleY", "0");
    settings.Set("YMax", "50");
    settings.Set("YMin", "10");
    Open();
    // Saving with autoscale on writes both limits as 0.000, so the 50 and 10 stored earlier are
    // gone.
    Check(true);
    dialog.OnOk();
    EXPECT_EQ(1, view.closed);
    EXPECT_EQ("1", settings.Get("AutoScaleY"));
    EXPECT_EQ("0.000", settings.Get("YMax"));
    EXPECT_EQ("0.000", settings.Get("YMin"));
    EXPECT_TRUE(host.record.automatic);

    // A fresh view and dialog on the same graph stand for the operator opening the dialog again;
    // clearing autoscale then shows the zeros that were saved.
    FakeSetupView again;
    GraphSetupDialog second(again, graph, files, messages);
    second.OnInit();
    again.SetChecked(id::kAutoscale, false);
    second.OnAutoscaleClicked();
    EXPECT_EQ("0.000", again.texts[id::kYMax]);
    EXPECT_EQ("0.000", again.texts[id::kYMin]);
}

// Each invalid entry: its message, the focus on its field, the dialog open
// and nothing applied. The first failure in the order size, maximum,
// minimum wins.
TEST_F(GraphSetupDialogTest, RefusesInvalidEntriesInOrder) {
    // message 32 selects the required-entry text and any other value selects the invalid-entry
    // text, while field is the control that must get focus. An empty size field, or an empty limit
    // while autoscale is off, needs an entry. Sizes of 0, -5, "abc", 2000000000 or beyond int
    // range count as invalid.
    const struct {
        const char* size;
        bool automatic;
        const char* yMax;
        const char* yMin;
        int message;
        int field;
    } cases[] = {
        {"", true, "", "", 32, id::kBufferSize},
        {"", false, "", "", 32, id::kBufferSize},
        {"0", true, "", "", 74, id::kBufferSize},
        {"-5", true, "", "", 74, id::kBufferSize},
        {"abc", false, "", "", 74, id::kBufferSize},
        {"2000000000", true, "", "", 74, id::kBufferSize},
        {"99999999999999999999999", true, "", "", 74, id::kBufferSize},
        {"10", false, "", "", 32, id::kYMax},
        {"10", false, "", "1", 32, id::kYMax},
        {"10", false, "5", "", 32, id::kYMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("size '") + c.size + "' max '" + c.yMax + "' min '" + c.yMin + "'");
        // Each case builds its own settings, a graph without a chart host, a view and a dialog, so
        // one case's writes or resize cannot reach the next case.
        MemorySettings local;
        LiveGraph g(local, nullptr);
        g.CreateChart(Rect{});
        // One stored sample lets the checks below prove that a refused OK neither resized nor
        // emptied the buffer.
        g.AddPoint(1.0);
        FakeSetupView v;
        RecordingMessageService m;
        GraphSetupDialog d(v, g, files, m);
        d.OnInit();
        // Autoscale is set before any text is typed, because the click handler rewrites the limit
        // fields.
        v.SetChecked(id::kAutoscale, c.automatic);
        d.OnAutoscaleClicked();
        v.texts[id::kBufferSize] = c.size;
        // With autoscale on, the limit fields keep the empty text that the click left in them.
        if (!c.automatic) {
            v.texts[id::kYMax] = c.yMax;
            v.texts[id::kYMin] = c.yMin;
        }
        // Drops any writes made so far, so only writes made by OK are counted.
        local.writes.clear();
        d.OnOk();
        ASSERT_EQ(1u, m.boxes.size());
        EXPECT_EQ(c.message == 32 ? "An entry is required in the highlighted field!"
                                  : "The entry in the highlighted field is invalid!",
                  m.boxes[0].text);
        // Exactly one focus request, on the first failing field in the order size, maximum,
        // minimum.
        EXPECT_EQ((std::vector<int>{c.field}), v.focused);
        EXPECT_EQ(-1, v.closed);
        EXPECT_TRUE(local.writes.empty());
        EXPECT_EQ(1, g.Count());
        EXPECT_EQ(2500, g.BufferSize());
    }
}

TEST_F(GraphSetupDialogTest, ChangingOnlyTheLimitsKeepsTheSamples) {
    for (int i = 0; i < 5; ++i) graph.AddPoint(i);
    Open();
    Check(false);
    view.texts[id::kYMax] = "100";
    view.texts[id::kYMin] = "200";  // not compared with the maximum
    dialog.OnOk();
    EXPECT_EQ(1, view.closed);
    EXPECT_TRUE(messages.boxes.empty());
    // All five samples survive because the buffer size did not change.
    EXPECT_EQ(5, graph.Count());
    EXPECT_EQ("0", settings.Get("AutoScaleY"));
    EXPECT_EQ("100.000", settings.Get("YMax"));
    EXPECT_EQ("200.000", settings.Get("YMin"));
    EXPECT_FALSE(host.record.automatic);
    // The manual limits reached the chart, not just the settings.
    EXPECT_EQ(100.0, host.record.yMax);
}

TEST_F(GraphSetupDialogTest, ChangingTheSizeEmptiesTheBuffer) {
    for (int i = 0; i < 5; ++i) graph.AddPoint(i);
    Open();
    view.texts[id::kBufferSize] = "25000";
    dialog.OnOk();
    EXPECT_EQ(1, view.closed);
    // A new size drops every sample and gives the series that capacity.
    EXPECT_EQ(0, graph.Count());
    EXPECT_EQ(25000, graph.Series().Capacity());
    EXPECT_EQ("25000", settings.Get("GraphBufferSize"));
}

TEST_F(GraphSetupDialogTest, TheSameSizeTypedDifferentlyIsNoChange) {
    for (int i = 0; i < 5; ++i) graph.AddPoint(i);
    Open();
    // "02500" parses to 2500, the current size, so the buffer is kept; sizes are compared as
    // numbers, not as text.
    view.texts[id::kBufferSize] = "02500";
    dialog.OnOk();
    EXPECT_EQ(5, graph.Count());
}

TEST_F(GraphSetupDialogTest, CancelChangesNothing) {
    for (int i = 0; i < 5; ++i) graph.AddPoint(i);
    Open();
    Check(false);
    view.texts[id::kBufferSize] = "10";
    view.texts[id::kYMax] = "1";
    // Writes made while opening are cleared, so the check covers Cancel alone.
    settings.writes.clear();
    dialog.OnCancel();
    EXPECT_EQ(0, view.closed);
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_EQ(5, graph.Count());
    EXPECT_EQ(2500, graph.BufferSize());
    // The chart is still autoscaling: the cleared box and the typed values were never applied.
    EXPECT_TRUE(host.record.automatic);
}

class ExportTest : public GraphSetupDialogTest {
protected:
    test::TempDir dir;
};

TEST_F(ExportTest, WritesOneSixDecimalLinePerSampleOldestFirst) {
    // With room for 3, four points leave 12.5, -0.25 and 3.1415926. They are written with six
    // decimals, so 3.1415926 rounds to 3.141593, and each line ends in CRLF.
    graph.Resize(3);
    for (double v : {1.0, 12.5, -0.25, 3.1415926}) graph.AddPoint(v);
    files.answer = dir.File("data.csv");
    Open();
    dialog.OnExport();
    ASSERT_EQ(1u, files.asked.size());
    // The filter lists description and pattern pairs separated by '|' and ends with "||".
    EXPECT_EQ("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||", files.asked[0].filter);
    EXPECT_EQ("", files.asked[0].proposed);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ("12.500000\r\n-0.250000\r\n3.141593\r\n", test::ReadFile(dir.File("data.csv")));
    EXPECT_EQ(-1, view.closed);  // the dialog stays open
}

TEST_F(ExportTest, AnEmptyBufferMakesAnEmptyFileOverAnOldOne) {
    test::WriteFile(dir.File("old.csv"), "old contents\r\n");
    // Exporting an empty buffer truncates the file the operator chose to nothing.
    files.answer = dir.File("old.csv");
    Open();
    dialog.OnExport();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ("", test::ReadFile(dir.File("old.csv")));
}

TEST_F(ExportTest, CancelledSaveWritesNothing) {
    Open();
    // answer is empty, so the prompt counts as cancelled: no file is written and no message
    // appears.
    dialog.OnExport();
    EXPECT_EQ(1u, files.asked.size());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ExportTest, AFileThatCannotBeCreatedIsReportedWithItsErrorNumber) {
    graph.AddPoint(1.0);
    const std::string missing = dir.File("no-such-folder/data.csv");
    files.answer = missing;
    Open();
    dialog.OnExport();
    ASSERT_EQ(1u, messages.boxes.size());
    // The parent folder does not exist, so the message carries ENOENT.
    EXPECT_EQ("Error opening file '" + missing + "'. Error = " + std::to_string(ENOENT), messages.boxes[0].text);

    // A folder where the file should be is refused, and left alone.
    ASSERT_EQ(0, ::mkdir(dir.File("folder.csv").c_str(), 0700));
    // The same dialog is reused, so the EISDIR report for a folder in the file's place is the
    // second message box.
    files.answer = dir.File("folder.csv");
    dialog.OnExport();
    ASSERT_EQ(2u, messages.boxes.size());
    EXPECT_EQ("Error opening file '" + dir.File("folder.csv") + "'. Error = " + std::to_string(EISDIR),
              messages.boxes[1].text);
}

TEST_F(ExportTest, AFailedExportLeavesTheOldFileWhole) {
    // root ignores folder permissions, so the failure cannot be produced under root.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    graph.AddPoint(1.0);
    const std::string sub = dir.File("ro");
    ASSERT_EQ(0, ::mkdir(sub.c_str(), 0700));
    test::WriteFile(sub + "/data.csv", "keep\r\n");
    // Mode 0500 lets the folder be read and entered but not written to; the test expects EACCES
    // and data.csv unchanged.
    ASSERT_EQ(0, ::chmod(sub.c_str(), 0500));
    files.answer = sub + "/data.csv";
    Open();
    dialog.OnExport();
    ::chmod(sub.c_str(), 0700);
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("Error opening file '" + sub + "/data.csv'. Error = " + std::to_string(EACCES),
              messages.boxes[0].text);
    EXPECT_EQ("keep\r\n", test::ReadFile(sub + "/data.csv"));
}

// A write that fails halfway (the file-size limit stands in for a full
// disk) leaves the old file whole and no temporary file behind.
TEST_F(ExportTest, AnExportFailingHalfwayLeavesTheOldFileWhole) {
    test::WriteFile(dir.File("data.csv"), "keep\r\n");
    // 5000 lines of about a dozen bytes each add up to far more than 4096 bytes, so the write
    // passes the limit partway through.
    for (int i = 0; i < 5000; ++i) graph.AddPoint(i);
    files.answer = dir.File("data.csv");
    Open();
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    // Passing the limit would otherwise raise SIGXFSZ and kill the test process; with the signal
    // ignored, the write fails with EFBIG instead.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    dialog.OnExport();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("Error opening file '" + dir.File("data.csv") + "'. Error = " + std::to_string(EFBIG),
              messages.boxes[0].text);
    EXPECT_EQ("keep\r\n", test::ReadFile(dir.File("data.csv")));
    // Counts the folder's entries, skipping any name that starts with a dot and is at most two
    // characters long, which covers . and ..
    DIR* folder = ::opendir(dir.Path().c_str());
    ASSERT_NE(nullptr, folder);
    int entries = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.' || std::string(entry->d_name).size() > 2) ++entries;
    }
    ::closedir(folder);
    EXPECT_EQ(1, entries);  // data.csv alone
}

TEST_F(ExportTest, WritesThroughASymbolicLink) {
    graph.AddPoint(2.0);
    test::WriteFile(dir.File("real.csv"), "");
    // The link target is relative, so it resolves inside dir.
    ASSERT_EQ(0, ::symlink("real.csv", dir.File("link.csv").c_str()));
    files.answer = dir.File("link.csv");
    Open();
    dialog.OnExport();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ("2.000000\r\n", test::ReadFile(dir.File("real.csv")));
    struct stat info {};
    ASSERT_EQ(0, ::lstat(dir.File("link.csv").c_str(), &info));
    // The link itself is still a link; it was not replaced by a regular file.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ExportTest, VelocityBufferExportsTheWholeBuffer) {
    settings.Set("GraphBufferSizeVel", "5000");
    settings.Set("GraphChannel", "1");
    graph.Reset();
    // Reset and then SetScale with kScaleFromSettings pick up the new size; the assert confirms
    // that channel 1 takes its capacity from GraphBufferSizeVel.
    graph.SetScale(Graph::kScaleFromSettings);
    ASSERT_EQ(5000, graph.Series().Capacity());
    // 5001 points in 5000 slots push out the first point, 0, so the file starts at 1 and ends at
    // 5000.
    for (int i = 0; i < 5001; ++i) graph.AddPoint(i);
    files.answer = dir.File("vel.csv");
    Open();
    EXPECT_EQ("5000", view.texts[id::kBufferSize]);
    dialog.OnExport();
    const std::string text = test::ReadFile(dir.File("vel.csv"));
    EXPECT_EQ(0u, text.find("1.000000\r\n2.000000\r\n"));
    // Exactly 5000 lines: the whole velocity buffer, not the default size.
    EXPECT_EQ(5000u, static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    EXPECT_NE(std::string::npos, text.rfind("5000.000000\r\n"));
}

}  // namespace
}  // namespace trelvin::ui
