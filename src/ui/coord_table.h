#pragma once
#include <QTableWidget>

class QMenu;

namespace terravant::ui {

class MainWindow;

// The coordinate table: Tab and Enter move through the X and Y cells, row after row.
class CoordTable : public QTableWidget {
    Q_OBJECT
public:
    CoordTable(int rows, int columns, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go X, Y, next row's X (and back), never to the ID column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

// The table's context menu ("Añadir fila", "Eliminar fila", separator, "Copiar",
// "Pegar"), built but not shown, so it can be used without running it modally. The
// caller owns it.
QMenu* build_table_menu(MainWindow& window, QWidget* parent);

}  // namespace terravant::ui
