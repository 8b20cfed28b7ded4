/*
 * Tests the list model and view that show a communication log. ShowLog takes a snapshot of the
 * first lines, AddLine keeps added rows below it, and FollowLog inserts the lines logged since.
 * Selection made from code is checked against selection made by a mouse click. The last test
 * appends from a worker thread while the UI thread shows, follows and paints the same log.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <string>
#include <thread>

#include "QtTestSupport.h"
#include "can/CommLog.h"
#include "ui/qt/LineListModel.h"
#include "ui/qt/LineListView.h"

namespace trelvin::ui::qt {
namespace {

using test::Drain;

// Line counts in the tests straddle multiples of kBlock, so rows just before and just after each
// multiple are both checked.
constexpr std::size_t kBlock = commlog_detail::kBlockLines;

// Each line carries its index, so any row can be checked against the text it should show.
std::string LineNo(std::size_t i) { return "RX<-ID:" + std::to_string(i); }

void Fill(CommLog& log, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) log.Append(LineNo(i));
}

QString Display(const LineListModel& model, int row) {
    return model.data(model.index(row), Qt::DisplayRole).toString();
}

// The log as it stood when shown, then the lines added below it.
TEST(LineListModel, ShowsTheLogAsItWasThenAddedLines) {
    CommLog log;
    Fill(log, 0, 2 * kBlock + 3);
    LineListModel model;
    // The second argument is how many lines to show; lines appended after this call stay out of
    // the model until FollowLog.
    model.ShowLog(log, log.Size());
    Fill(log, 2 * kBlock + 3, 2 * kBlock + 10);  // logged after: not shown
    const int logRows = static_cast<int>(2 * kBlock + 3);
    ASSERT_EQ(model.rowCount(), logRows);
    for (int row : {0, static_cast<int>(kBlock) - 1, static_cast<int>(kBlock), logRows - 1}) {
        EXPECT_EQ(model.Text(row), LineNo(static_cast<std::size_t>(row)));
        EXPECT_EQ(Display(model, row).toStdString(), LineNo(static_cast<std::size_t>(row)));
        EXPECT_EQ(model.data(model.index(row), Qt::AccessibleTextRole), Display(model, row));
    }
    // AddLine answers the new row's index, here the row just after the log lines.
    EXPECT_EQ(model.AddLine("Sensor data stream ended", 7), logRows);
    EXPECT_EQ(model.Count(), logRows + 1);
    EXPECT_EQ(model.Text(logRows), "Sensor data stream ended");
    EXPECT_EQ(model.ItemData(logRows), 7);
    EXPECT_EQ(model.ItemData(0), 0);
    EXPECT_EQ(model.Text(logRows + 1), "");
    EXPECT_EQ(model.Text(-1), "");
    EXPECT_FALSE(model.data(model.index(logRows + 1), Qt::DisplayRole).isValid());

    // Showing again replaces the rows: 5 lines remain, and the added line is gone.
    model.ShowLog(log, 5);  // only the first lines asked for
    EXPECT_EQ(model.Count(), 5);
    EXPECT_EQ(model.Text(4), LineNo(4));
    model.Clear();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.AddLine("first", 0), 0);
}

// FollowLog brings in only the new lines, as inserted rows.
TEST(LineListModel, FollowLogInsertsOnlyTheNewRows) {
    CommLog log;
    Fill(log, 0, kBlock - 1);
    LineListModel model;
    model.ShowLog(log, log.Size());
    // Adds 5 lines with indices kBlock - 1 to kBlock + 3.
    Fill(log, kBlock - 1, kBlock + 4);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    EXPECT_EQ(model.FollowLog(log), 5);
    ASSERT_EQ(inserted.count(), 1);
    // rowsInserted carries the first and last row, both inclusive: kBlock - 1 and kBlock + 3,
    // which are the 5 new rows.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), static_cast<int>(kBlock) - 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), static_cast<int>(kBlock) + 3);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.Text(static_cast<int>(kBlock) + 3), LineNo(kBlock + 3));
    EXPECT_EQ(model.FollowLog(log), 0) << "nothing new";
    model.AddLine("message", 0);
    log.Append("later");
    // With a line added below the log, FollowLog returns 0 here even though the log grew, so the
    // added line is not pushed up.
    EXPECT_EQ(model.FollowLog(log), 0) << "lines added below the log part stay last";
}

// The list box: selections from the program scroll and select without
// reporting back; the operator's clicks are reported.
TEST(LineListView, SelectionFromProgramAndFromOperator) {
    CommLog log;
    Fill(log, 0, 100000);
    LineListView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy byUser(&view, &LineListView::selectedByUser);

    view.ShowLog(log, log.Size());
    EXPECT_EQ(view.Selection(), -1);
    view.SetSelection(view.Count() - 1);
    Drain();
    EXPECT_EQ(view.Selection(), 99999);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(view.Model().index(99999))))
        << "the last line is not scrolled into view";
    EXPECT_EQ(byUser.count(), 0);

    const QRect row = view.visualRect(view.Model().index(99998));
    // A real mouse click is the operator's path; only this one emits selectedByUser.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(view.Selection(), 99998);
    ASSERT_EQ(byUser.count(), 1);
    EXPECT_EQ(byUser.at(0).at(0).toInt(), 99998);

    view.SetSelection(-1);
    EXPECT_EQ(view.Selection(), -1);
    view.Clear();
    EXPECT_EQ(view.Count(), 0);
    EXPECT_EQ(view.AddLine("a", 3), 0);
    EXPECT_EQ(view.ItemData(0), 3);
    EXPECT_EQ(view.Text(0), "a");
    EXPECT_EQ(byUser.count(), 1);
}

// A worker appends nonstop while the list shows, follows and paints the log
// (ThreadSanitizer watches the shared lines).
TEST(LineListView, ShowsTheLogWhileAWorkerAppends) {
    CommLog log;
    Fill(log, 0, kBlock / 2);
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> appended{kBlock / 2};
    std::thread worker([&] {
        for (std::size_t i = kBlock / 2; !stop.load() && i < 4 * kBlock; ++i) {
            log.Append(LineNo(i));
            // This is set after each append, so after join it equals the log's size.
            appended = i + 1;
        }
    });
    LineListView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    bool intact = true;
    for (int round = 0; round < 20; ++round) {
        // Each round takes a new snapshot while the worker keeps appending; FollowLog then adds
        // what came in between.
        view.ShowLog(log, log.Size());
        view.Model().FollowLog(log);
        view.SetSelection(view.Count() - 1);
        view.grab();  // paints the visible rows
        for (int row = std::max(0, view.Count() - 50); row < view.Count(); ++row)
            intact = intact && view.Text(row) == LineNo(static_cast<std::size_t>(row));
    }
    stop = true;
    worker.join();
    EXPECT_TRUE(intact) << "a row showed a line other than its own";
    // After join the log no longer grows, so one FollowLog brings the count to the final total.
    view.Model().FollowLog(log);
    EXPECT_EQ(static_cast<std::size_t>(view.Count()), appended.load());
}

}  // namespace
}  // namespace trelvin::ui::qt
