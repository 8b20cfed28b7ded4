#pragma once

#include <QListView>

#include <cstddef>
#include <string>

#include "ui/qt/LineListModel.h"

namespace trelvin::ui::qt {

// The main window's list box (the Messages and Communications Log tabs)
// over a LineListModel: one row per line, all rows the same height, so a
// view of a million lines lays out and scrolls in constant time. The calls
// mirror WindowView's list operations for a list box:
//
//   ClearList        -> Clear()
//   AddListEntry     -> AddLine(text, data)
//   ListCount/Text/ItemData -> Count()/Text(i)/ItemData(i)
//   GetSelection     -> Selection()
//   SetSelection     -> SetSelection(i)
//   ShowLogLines     -> ShowLog(log, lineCount)
//
// Selections made by the program never emit selectedByUser; the
// operator's do.
class LineListView final : public QListView {
    Q_OBJECT
public:
    explicit LineListView(QWidget* parent = nullptr);

    LineListModel& Model() { return model_; }

    void Clear();
    int AddLine(const std::string& text, int itemData = 0);
    void ShowLog(const CommLog& log, std::size_t lineCount);
    int Count() const { return model_.Count(); }
    std::string Text(int row) const { return model_.Text(row); }
    int ItemData(int row) const { return model_.ItemData(row); }

    // The selected row, -1 for none.
    int Selection() const;
    // Selects `row` (-1: none) and scrolls it into view.
    void SetSelection(int row);

signals:
    void selectedByUser(int row);

private:
    LineListModel model_;
    bool selectingFromProgram_ = false;
};

}  // namespace trelvin::ui::qt
