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

}  // namespace terravant::ui
