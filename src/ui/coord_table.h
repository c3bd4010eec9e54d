#pragma once
#include <QSignalBlocker>
#include <QTableWidget>

class QMenu;

namespace terravant::ui {

class MainWindow;

// The coordinate table: Tab and Enter move through the X and Y cells, row after row.
class CoordTable : public QTableWidget {
    Q_OBJECT
public:
    CoordTable(int rows, int columns, QWidget* parent = nullptr);

    // A value typed but not yet confirmed with Enter is the user's work too: commands that
    // read, replace or convert the table take it first, as if Enter had been pressed.
    // True when no editor is left open.
    bool commit_open_editor();

    // Inserts or removes rows at `first` so that `inserted` rows stand where `removed` did.
    void replace_rows(int first, int removed, int inserted);

    // Writing the cells of rows [first, last]: the view and the delegate hear of the whole
    // block once, when it ends, instead of once per cell. While a cell is being edited
    // they hear of each cell as it changes, so an open editor is never reset.
    class RowWrites {
    public:
        RowWrites(CoordTable& table, int first, int last);
        ~RowWrites();
        RowWrites(const RowWrites&) = delete;
        RowWrites& operator=(const RowWrites&) = delete;
        // Shows `text` in the cell; no item is made for an empty X or Y cell. `key`
        // (ID cells) is kept under kRowKeyRole.
        void cell(int row, int column, const QString& text);
        void id_cell(int row, const QString& text, const QString& key);

    private:
        CoordTable& table_;
        const QSignalBlocker table_signals_;  // the program's own writes are not typing
        int first_, last_;
        bool held_;
        bool was_blocked_ = false;
    };

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go X, Y, next row's X (and back), never to the ID column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // Rows from here down may hold items Qt has lost track of (see replace_rows).
    int stale_from_ = -1;
    void reseat_row(int row);
};

// The table's context menu ("Añadir fila", "Eliminar fila", separator, "Copiar",
// "Pegar"), built but not shown, so it can be used without running it modally. The
// caller owns it.
QMenu* build_table_menu(MainWindow& window, QWidget* parent);

}  // namespace terravant::ui
