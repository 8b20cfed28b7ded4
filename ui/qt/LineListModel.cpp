#include "ui/qt/LineListModel.h"

#include "can/CommLog.h"

namespace trelvin::ui::qt {

int LineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Line& line = lines_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(line.text);
    case Qt::UserRole:
        return line.data;
    default:
        return {};
    }
}

void LineListModel::Clear() {
    beginResetModel();
    lines_.clear();
    endResetModel();
}

int LineListModel::Append(const std::string& text, int itemData) {
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    lines_.push_back({text, itemData});
    endInsertRows();
    return row;
}

void LineListModel::ShowLog(const CommLog& log, std::size_t lineCount) {
    beginResetModel();
    lines_.clear();
    std::vector<std::string> snapshot = log.SnapshotFrom(0);
    if (snapshot.size() > lineCount) {
        snapshot.resize(lineCount);
    }
    lines_.reserve(snapshot.size());
    for (std::string& text : snapshot) {
        lines_.push_back({std::move(text), 0});
    }
    endResetModel();
}

std::string LineListModel::Text(int row) const {
    return row >= 0 && row < rowCount() ? lines_[static_cast<std::size_t>(row)].text : std::string();
}

int LineListModel::ItemData(int row) const {
    return row >= 0 && row < rowCount() ? lines_[static_cast<std::size_t>(row)].data : 0;
}

}  // namespace trelvin::ui::qt
