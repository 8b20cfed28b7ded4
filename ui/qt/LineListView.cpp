/*
 * Wraps a LineListModel in a list view that never edits and selects one whole row at a time; the
 * list calls pass straight through to the model. SetSelection raises selectingFromProgram_ around
 * its changes, so the currentChanged handler can tell program selections from the operator's and
 * emits selectedByUser only for the operator's.
 */
#include "ui/qt/LineListView.h"

#include <QItemSelectionModel>

namespace trelvin::ui::qt {

LineListView::LineListView(QWidget* parent) : QListView(parent) {
    setModel(&model_);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // A change to no current row is reported as -1.
                if (!selectingFromProgram_) emit selectedByUser(current.isValid() ? current.row() : -1);
            });
}

void LineListView::Clear() { model_.Clear(); }

int LineListView::AddLine(const std::string& text, int itemData) {
    return model_.AddLine(text, itemData);
}

void LineListView::ShowLog(const CommLog& log, std::size_t lineCount) {
    model_.ShowLog(log, lineCount);
}

int LineListView::Selection() const {
    const QModelIndex current = selectionModel()->currentIndex();
    // A current row that is not also selected counts as no selection.
    if (!current.isValid() || !selectionModel()->isSelected(current)) return -1;
    return current.row();
}

void LineListView::SetSelection(int row) {
    selectingFromProgram_ = true;
    if (row < 0 || row >= model_.Count()) {
        selectionModel()->clearSelection();
        // The current index is cleared as well as the selection so that no row stays current;
        // NoUpdate keeps this step from selecting anything.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        const QModelIndex index = model_.index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        // Brings the selected row into view, even in a long log.
        scrollTo(index);
    }
    selectingFromProgram_ = false;
}

}  // namespace trelvin::ui::qt
