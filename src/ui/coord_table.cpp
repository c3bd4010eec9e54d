#include "ui/coord_table.h"

#include <QKeyEvent>

namespace terravant::ui {

CoordTable::CoordTable(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {}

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
