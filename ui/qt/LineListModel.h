#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <string>
#include <vector>

namespace trelvin {
class CommLog;
}

namespace trelvin::ui::qt {

// The lines of a list box, each with an integer item datum: optionally the
// first lines of a communications log, then lines added one by one.
class LineListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void Clear();
    int Append(const std::string& text, int itemData);
    // Replaces the contents with the first `lineCount` lines of `log`.
    void ShowLog(const CommLog& log, std::size_t lineCount);
    std::string Text(int row) const;
    int ItemData(int row) const;

private:
    struct Line {
        std::string text;
        int data = 0;
    };
    std::vector<Line> lines_;
};

}  // namespace trelvin::ui::qt
