#pragma once
#include <QTableWidget>

class QMenu;

namespace terravant::ui {

class MainWindow;

// The coordinate table: Tab in the Y column jumps to the next row's X cell.
class CoordTable : public QTableWidget {
    Q_OBJECT
public:
    CoordTable(int rows, int columns, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The table's context menu ("Añadir fila", "Eliminar fila", separator, "Copiar",
// "Pegar"), built but not shown, so it can be used without running it modally. The
// caller owns it.
QMenu* build_table_menu(MainWindow& window, QWidget* parent);

}  // namespace terravant::ui
