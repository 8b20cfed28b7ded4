/*
 * Serves a list view's rows from two parts laid end to end: rows 0 up to LogRows() come from the
 * held CommLogLines run, and each row after them comes from added_, so row r past the log is
 * added_[r - LogRows()]. ShowLog and Clear reset the whole model and drop the added lines.
 * FollowLog grows only the log part, and only while added_ is empty, because appended rows sit
 * where new log rows would have to go. AddLine appends at the end, and every count is capped at
 * INT_MAX.
 */
#include "ui/qt/LineListModel.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace trelvin::ui::qt {

LineListModel::LineListModel(QObject* parent) : QAbstractListModel(parent) {}

int LineListModel::LogRows() const {
    // Item views count rows in int; a log beyond that shows its first 2^31-1.
    return static_cast<int>(std::min<std::size_t>(log_.size(), INT_MAX));
}

int LineListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The sum is taken in long long so it cannot overflow int before the cap; e.g. INT_MAX log
    // rows plus 3 added lines still answers INT_MAX.
    const long long rows = static_cast<long long>(LogRows()) + added_.size();
    return static_cast<int>(std::min<long long>(rows, INT_MAX));
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const int row = index.row();
    const int logRows = LogRows();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            // A log line becomes a QString only when a role asks for that row.
            if (row < logRows) return QString::fromStdString(log_[static_cast<std::size_t>(row)]);
            return added_[row - logRows].text;
        case Qt::UserRole:
            // Log rows carry no item data, so they answer 0.
            return row < logRows ? 0 : added_[row - logRows].itemData;
        default: return {};
    }
}

void LineListModel::Clear() {
    beginResetModel();
    log_ = CommLogLines();
    added_.clear();
    endResetModel();
}

void LineListModel::ShowLog(const CommLog& log, std::size_t lineCount) {
    ShowLog(log.Lines(0, lineCount));
}

void LineListModel::ShowLog(CommLogLines lines) {
    beginResetModel();
    log_ = std::move(lines);
    added_.clear();
    endResetModel();
}

int LineListModel::FollowLog(const CommLog& log) {
    if (!added_.isEmpty()) return 0;
    // Reads again from the held run's first line, so existing rows keep their positions and only
    // the tail is new; e.g. 100 rows before and 130 after inserts rows 100..129 and answers 30.
    CommLogLines grown = log.Lines(log_.First());
    const int before = LogRows();
    const int after = static_cast<int>(std::min<std::size_t>(grown.size(), INT_MAX));
    // A log that has not grown, or has shrunk, leaves the model untouched.
    if (after <= before) return 0;
    beginInsertRows(QModelIndex(), before, after - 1);
    log_ = std::move(grown);
    endInsertRows();
    return after - before;
}

int LineListModel::AddLine(const std::string& text, int itemData) {
    const int row = rowCount();
    // A full model takes no more lines, and -1 tells the caller nothing was added.
    if (row == INT_MAX) return -1;
    beginInsertRows(QModelIndex(), row, row);
    added_.push_back(Line{QString::fromStdString(text), itemData});
    endInsertRows();
    return row;
}

std::string LineListModel::Text(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    const int logRows = LogRows();
    // Log rows come back as stored, with no round trip through QString.
    if (row < logRows) return log_[static_cast<std::size_t>(row)];
    return added_[row - logRows].text.toStdString();
}

int LineListModel::ItemData(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    const int logRows = LogRows();
    return row < logRows ? 0 : added_[row - logRows].itemData;
}

}  // namespace trelvin::ui::qt
