#include "ui/coord_table.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "ui/row_keys.h"

namespace terravant::ui {

CoordTable::CoordTable(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {}

void CoordTable::replace_rows(int first, int removed, int inserted) {
    if (inserted > removed) model()->insertRows(first + removed, inserted - removed);
    else if (removed > inserted) model()->removeRows(first + inserted, removed - inserted);
    // An item remembers its place in the table, and Qt does not update that when rows
    // are inserted or removed above it. Every later write to such an item makes Qt
    // search the whole table for it: a switch of 100,000 rows after deleting the first
    // row took seconds. Those rows are re-seated the next time they are written.
    if (inserted != removed && first + inserted < rowCount())
        stale_from_ = stale_from_ < 0 ? first + inserted : std::min(stale_from_, first + inserted);
}

void CoordTable::reseat_row(int row) {
    for (int column = 0; column < columnCount(); ++column) {
        if (QTableWidgetItem* it = takeItem(row, column)) setItem(row, column, it);
    }
}

CoordTable::RowWrites::RowWrites(CoordTable& table, int first, int last)
    : table_(table),
      table_signals_(&table),
      first_(first),
      last_(last),
      held_(table.state() != QAbstractItemView::EditingState) {
    if (!held_) return;  // re-seating would pass an open editor an empty cell for a moment
    was_blocked_ = table_.model()->blockSignals(true);
    if (table_.stale_from_ >= 0 && last_ >= table_.stale_from_) {
        for (int row = std::max(first_, table_.stale_from_); row <= last_; ++row) table_.reseat_row(row);
        // Re-seated down to the last row: nothing is stale any more.
        if (first_ <= table_.stale_from_ && last_ >= table_.rowCount() - 1) table_.stale_from_ = -1;
    }
}

CoordTable::RowWrites::~RowWrites() {
    if (!held_) return;
    QAbstractItemModel* model = table_.model();
    model->blockSignals(was_blocked_);
    if (first_ <= last_ && !was_blocked_)
        emit model->dataChanged(model->index(first_, 0), model->index(last_, table_.columnCount() - 1));
}

void CoordTable::RowWrites::cell(int row, int column, const QString& text) {
    QTableWidgetItem* it = table_.item(row, column);
    if (!it) {
        if (text.isEmpty()) return;
        table_.setItem(row, column, new QTableWidgetItem(text));
        return;
    }
    if (it->text() != text) it->setText(text);
}

void CoordTable::RowWrites::id_cell(int row, const QString& text, const QString& key) {
    QTableWidgetItem* it = table_.item(row, 0);
    if (!it) {
        it = new QTableWidgetItem(text);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);  // the ID says which feature the row is in
        it->setData(kRowKeyRole, key);
        table_.setItem(row, 0, it);
        return;
    }
    if (it->text() != text) it->setText(text);
    it->setData(kRowKeyRole, key);
}

void CoordTable::keyPressEvent(QKeyEvent* event) {
    // An open editor handles Tab itself (commit and move on); this only sees the table's
    // own key presses.
    if (event->key() == Qt::Key_Tab && currentColumn() == 2) {
        const int next = currentRow() + 1;
        if (next < rowCount()) {
            setCurrentCell(next, 1);
            if (!item(next, 1)) setItem(next, 1, new QTableWidgetItem());
            editItem(item(next, 1));
        }
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

QModelIndex CoordTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || (action != MoveNext && action != MovePrevious))
        return QTableWidget::moveCursor(action, modifiers);
    int row = current.row();
    int col = current.column();
    if (action == MoveNext) {
        if (col < 1) col = 1;
        else if (col == 1) col = 2;
        else { ++row; col = 1; }
    } else {
        if (col == 2) col = 1;
        else { --row; col = 2; }
    }
    if (row < 0 || row >= rowCount()) return current;
    return model()->index(row, col);
}

bool CoordTable::commit_open_editor() {
    if (state() != QAbstractItemView::EditingState) return true;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) return true;
    commitData(editor);
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return state() != QAbstractItemView::EditingState;
}

void CoordTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableWidget::closeEditor(editor, hint);
    // Enter commits and goes on to the next X or Y cell, so a surveyor types X Enter Y
    // Enter ... without reaching for the mouse; typing there opens its editor.
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
        if (next.isValid() && next != currentIndex()) setCurrentIndex(next);
    }
}

}  // namespace terravant::ui
