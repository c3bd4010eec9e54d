#pragma once
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTableView>

class QMenu;

namespace terravant::ui {

class MainWindow;

// The coordinate table's view: Tab and Enter move through the X and Y cells, row after
// row. It shows CoordTableModel and holds nothing of its own.
class CoordTable : public QTableView {
    Q_OBJECT
public:
    explicit CoordTable(QWidget* parent = nullptr);
    using QTableView::edit;

    // A value typed but not yet confirmed with Enter is the user's work too: commands that
    // read, replace or convert the table take it first, as if Enter had been pressed.
    // True when no editor is left open.
    bool commit_open_editor();

    int rowCount() const;
    int columnCount() const;
    int currentRow() const { return currentIndex().row(); }
    int currentColumn() const { return currentIndex().column(); }
    // As a click would set it; (-1, -1) clears the current cell.
    void setCurrentCell(int row, int column);
    void setCurrentCell(int row, int column, QItemSelectionModel::SelectionFlags command);
    // Selects the cells from (top, left) to (bottom, right), keeping what is selected.
    void select_range(int top, int left, int bottom, int right);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // The program rewriting rows never resets an open editor whose own cell kept its text.
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go X, Y, next row's X (and back), never to the ID column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // The header sizes the ID column from the rows in view and the first thousand; the
    // last row's ID (usually the longest) counts too, and rows scrolled into view widen it.
    int sizeHintForColumn(int column) const override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QPersistentModelIndex editing_;  // the cell of the open editor
    QString editing_from_;           // the cell's text when the editor opened
};

// The table's context menu ("Añadir fila", "Eliminar fila", separator, "Copiar",
// "Pegar"), built but not shown, so it can be used without running it modally. The
// caller owns it.
QMenu* build_table_menu(MainWindow& window, QWidget* parent);

}  // namespace terravant::ui
