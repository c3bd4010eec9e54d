// The table and the canvas: features drawn from typed vertices, and a table with an
// invalid cell marked while another is being typed.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolTip>

#include "core/coordinate_manager.h"
#include "screenshots.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "ui/validation_delegate.h"

namespace screenshots {

namespace {

using terravant::ui::MainWindow;

QLineEdit* open_editor(MainWindow& w, int row, int col, const QString& text) {
    probe(w).table()->setCurrentCell(row, col);
    probe(w).table()->edit(probe(w).table()->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(probe(w).table()->indexWidget(probe(w).table()->currentIndex()));
    if (editor) {
        editor->selectAll();
        editor->insert(text);
    }
    return editor;
}

void reset(MainWindow& w) {
    probe(w).load_rows({});
    for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(false);
    probe(w).redraw(nullptr);
    probe(w).canvas()->reset_zoom();
    probe(w).coord_validator()->set_coordinate_system(QStringLiteral("UTM"));
    w.statusBar()->clearMessage();
    w.statusBar()->setStyleSheet(QString());
    probe(w).chk_mapbase()->setChecked(true);
}

}  // namespace

void shoot_table(MainWindow& w, const Capture& capture, const Settle& settle) {
    // A parcel in UTM metres: points, the line through them and the polygon.
    probe(w).chk_mapbase()->setChecked(false);
    for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(true);
    write_rows(w, {{"500000.00", "2150000.00"},
                   {"500060.00", "2150010.00"},
                   {"500085.00", "2150055.00"},
                   {"500040.00", "2150080.00"},
                   {"499995.00", "2150045.00"}});
    settle(200);
    probe(w).canvas()->fitInView(probe(w).scene()->itemsBoundingRect().adjusted(-8, -8, 8, 8), Qt::KeepAspectRatio);
    capture(QStringLiteral("10_canvas_points_line_polygon"));

    // An easting that is not a number committed (red overlay, status bar; the row drops
    // out of the drawing), and an easting out of range being typed (red editor and its
    // tool tip).
    if (QLineEdit* editor = open_editor(w, 1, 1, QStringLiteral("5OOO60"))) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        settle(100);
    }
    probe(w).canvas()->fitInView(probe(w).scene()->itemsBoundingRect().adjusted(-8, -8, 8, 8), Qt::KeepAspectRatio);
    if (QLineEdit* editor = open_editor(w, 3, 1, QStringLiteral("100000")))
        QToolTip::showText(editor->mapToGlobal(QPoint(editor->width() / 2, editor->height())), editor->toolTip(),
                           editor);
    capture(QStringLiteral("11_table_invalid_cell"));
    if (auto* editor = probe(w).table()->indexWidget(probe(w).table()->currentIndex())) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor, &escape);
    }
    settle(100);
    reset(w);
}

}  // namespace screenshots
