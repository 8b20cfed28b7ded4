#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

#include <cstddef>
#include <string>

#include "can/CommLog.h"

namespace trelvin::ui::qt {

// The lines of the main window's list box: the Messages tab's lines, or the
// Communications Log as it stood when its tab was selected, followed by
// whatever is added after it. The log part is a CommLogLines run: taking it
// costs a few microseconds whatever the size of the log, and its lines are
// read (and turned into display text) only for the rows a view draws, so a
// million-line log neither stalls the window nor holds the log's lock.
class LineListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LineListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void Clear();
    // Replaces the content with the first `lineCount` lines of `log`.
    void ShowLog(const CommLog& log, std::size_t lineCount);
    void ShowLog(CommLogLines lines);
    // Brings in the lines the log has gained since ShowLog, when nothing has
    // been added below the log part (else does nothing). Answers the number
    // of rows added.
    int FollowLog(const CommLog& log);
    // Appends a line below the others; answers its row.
    int AddLine(const std::string& text, int itemData = 0);
    int Append(const std::string& text, int itemData) { return AddLine(text, itemData); }

    int Count() const { return rowCount(); }
    std::string Text(int row) const;   // "" outside the rows
    int ItemData(int row) const;       // 0 outside the rows

private:
    int LogRows() const;

    CommLogLines log_;
    struct Line {
        QString text;
        int itemData;
    };
    QVector<Line> added_;
};

}  // namespace trelvin::ui::qt
