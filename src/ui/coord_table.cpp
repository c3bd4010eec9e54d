/*
 * Overrides QTableView so typing walks the X and Y cells row by row, and so an open editor
 * survives the program rewriting its row. edit() records the editor's cell and its text when the
 * editor opens, and dataChanged() compares against that text to decide whether the editor takes
 * the model's new value or keeps what the user typed. moveCursor() sets the X, Y, next-row X order
 * that Tab, Shift+Tab and Enter (through closeEditor) all follow, while keyPressEvent covers Tab
 * when no editor is open. The ID column is widened from the last row and from rows scrolled into
 * view.
 */
#include "ui/coord_table.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace terravant::ui {

CoordTable::CoordTable(QWidget* parent) : QTableView(parent) {}

// Only column 0 gets the extra check, and only a wider last-row hint can raise the base hint,
// never lower it.
int CoordTable::sizeHintForColumn(int column) const {
    int hint = QTableView::sizeHintForColumn(column);
    if (column == 0 && model() && model()->rowCount() > 0)
        hint = std::max(hint, sizeHintForIndex(model()->index(model()->rowCount() - 1, 0)).width());
    return hint;
}

// Only vertical scrolls are checked, and the column is only ever widened here, never narrowed.
void CoordTable::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy == 0 || !model()) return;
    const int first = rowAt(0);
    // rowAt gives -1 below the last row, so when the rows end above the viewport's bottom edge the
    // scan runs to the final row instead.
    int last = rowAt(viewport()->height() - 1);
    if (first < 0) return;
    if (last < 0) last = model()->rowCount() - 1;
    int widest = 0;
    // For example, with rows 100 to 140 in view and one ID wider than column 0, the whole column
    // is resized to its contents.
    for (int r = first; r <= last; ++r) widest = std::max(widest, sizeHintForIndex(model()->index(r, 0)).width());
    if (widest > columnWidth(0)) resizeColumnToContents(0);
}

int CoordTable::rowCount() const { return model() ? model()->rowCount() : 0; }

int CoordTable::columnCount() const { return model() ? model()->columnCount() : 0; }

void CoordTable::setCurrentCell(int row, int column) {
    if (model()) setCurrentIndex(model()->index(row, column));
}

// An invalid index, such as (-1, -1), clears the current cell with NoUpdate, so the selection is
// left as it is.
void CoordTable::setCurrentCell(int row, int column, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    const QModelIndex index = model()->index(row, column);
    if (!index.isValid()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(index, command);
}

void CoordTable::select_range(int top, int left, int bottom, int right) {
    if (!selectionModel()) return;
    selectionModel()->select(QItemSelection(model()->index(top, left), model()->index(bottom, right)),
                             QItemSelectionModel::Select);
}

bool CoordTable::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opened = QTableView::edit(index, trigger, event);
    // The cell is recorded only when an editor widget really opened. The persistent index keeps
    // following that cell if rows are inserted or removed above it.
    if (opened && indexWidget(index)) {
        editing_ = index;
        editing_from_ = index.data(Qt::EditRole).toString();
    }
    return opened;
}

void CoordTable::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) {
    auto* editor = editing_.isValid() ? qobject_cast<QLineEdit*>(indexWidget(editing_)) : nullptr;
    const bool inside = editor && editing_.row() >= top_left.row() && editing_.row() <= bottom_right.row() &&
                        editing_.column() >= top_left.column() && editing_.column() <= bottom_right.column();
    // A change that misses the editor's cell, or comes while no line editor is open, takes the
    // normal path.
    if (!inside) {
        QTableView::dataChanged(top_left, bottom_right, roles);
        return;
    }
    const QString now = editing_.data(Qt::EditRole).toString();
    // The model text differs from the text at open time, so the new text becomes the baseline for
    // later comparisons.
    if (now != editing_from_) {
        // The cell itself was rewritten (an undo, a drag on the map): the editor shows it.
        editing_from_ = now;
        QTableView::dataChanged(top_left, bottom_right, roles);
        return;
    }
    // The model text is unchanged, but the base call may still reset the editor to it. The typed
    // text and cursor are saved and put back. For example, a rewrite of rows 0 to 500 that leaves
    // "450" in the cell keeps the user's "4500" with the cursor after the last digit.
    const QString typed = editor->text();
    const int cursor = editor->cursorPosition();
    QTableView::dataChanged(top_left, bottom_right, roles);
    if (editor->text() != typed) {
        editor->setText(typed);
        editor->setCursorPosition(cursor);
    }
}

void CoordTable::keyPressEvent(QKeyEvent* event) {
    // An open editor handles Tab itself (commit and move on); this only sees the table's
    // own key presses.
    if (event->key() == Qt::Key_Tab && currentColumn() == 2) {
        // On the last row nothing opens, but the key is still accepted, so Tab does not leave the
        // table.
        const int next = currentRow() + 1;
        if (next < rowCount()) {
            setCurrentCell(next, 1);
            edit(model()->index(next, 1));
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Worked cases: MoveNext from (3, 2) gives (4, 1); from (3, 0), the ID column, it gives (3, 1);
// MovePrevious from (3, 1) gives (2, 2). A step past the first or last row returns the current
// index, so the cursor stays put.
QModelIndex CoordTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || (action != MoveNext && action != MovePrevious))
        return QTableView::moveCursor(action, modifiers);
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

// The editor belongs to the current cell. The base closeEditor is called directly with NoHint, so
// the cursor does not move on as it does after Enter. The result is false if the view is still in
// editing state afterwards.
bool CoordTable::commit_open_editor() {
    if (state() != QAbstractItemView::EditingState) return true;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) return true;
    commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return state() != QAbstractItemView::EditingState;
}

void CoordTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // Enter commits and goes on to the next X or Y cell, so a surveyor types X Enter Y
    // Enter ... without reaching for the mouse; typing there opens its editor.
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        // On the last row's Y cell, moveCursor returns the current index, so nothing moves.
        const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
        if (next.isValid() && next != currentIndex()) setCurrentIndex(next);
    }
}

}  // namespace terravant::ui
