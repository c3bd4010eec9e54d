// Table editing, features from the table, and the canvas.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTableWidgetItem>
#include <QWebEngineView>
#include <cmath>
#include <iostream>
#include <memory>

#include "core/coordinate_manager.h"
#include "core/zone_text.h"
#include "core/exceptions.h"
#include "core/table_features.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/editable_geometry.h"
#include "ui/error_dialog.h"
#include "ui/geometry_builder.h"
#include "ui/main_window.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

QTableWidgetItem* make_id_item(int number) {
    auto* item = new QTableWidgetItem(QString::number(number));
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QString cell_text(const QTableWidget& table, int row, int column) {
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text() : QString();
}

// Lets the cell writes of one step share a single rebuild: nested cell changes only
// mark the rebuild as due, and the step runs it once itself.
class DeferRebuild {
public:
    explicit DeferRebuild(MainWindow& window)
        : window_(window), was_pending_(window._batch_rebuild_pending) {
        ++window_._batch_depth;
    }
    ~DeferRebuild() {
        --window_._batch_depth;
        window_._batch_rebuild_pending = was_pending_;
    }
    DeferRebuild(const DeferRebuild&) = delete;
    DeferRebuild& operator=(const DeferRebuild&) = delete;

private:
    MainWindow& window_;
    bool was_pending_;
};

}  // namespace

// ---- features from the table ----

core::CoordinateManager MainWindow::_build_manager_from_table() {
    const QString hemisphere = cb_hemisferio->currentText();
    const int zone = core::parse_zone_text(cb_zona->currentText());
    if (_is_converting) return core::CoordinateManager(hemisphere, zone);

    const QString system = cb_coord_system->currentText();
    const int row_count = table->rowCount();
    std::vector<utils::RowTexts> rows(static_cast<std::size_t>(row_count));
    for (int r = 0; r < row_count; ++r) {
        rows[static_cast<std::size_t>(r)].x = cell_text(*table, r, 1);
        rows[static_cast<std::size_t>(r)].y = cell_text(*table, r, 2);
    }

    const core::TableCoordinates collected = core::table_rows_to_utm(rows, system, zone, hemisphere);
    for (const auto& w : collected.warnings)
        logger().warning(QStringLiteral("Error parsing coordinate at row %1: %2").arg(w.row).arg(w.message));

    core::TableFeatures built =
        core::build_table_features(collected.coords, chk_punto->isChecked(), chk_polilinea->isChecked(),
                                   chk_poligono->isChecked(), hemisphere, zone);
    for (const core::FeatureProblem& problem : built.problems) {
        logger().log(problem.level, problem.log_message);
        show_error_dialog(this, problem.error);
    }
    return std::move(built.manager);
}

// ---- table editing ----

void MainWindow::_on_cell_changed(QTableWidgetItem* item) {
    if (!item || item->tableWidget() != table) return;
    const int r = item->row();
    const int c = item->column();
    if (c == 1 || c == 2) _invalidate_coord_caches();

    if ((c == 1 || c == 2) && r == table->rowCount() - 1 && !cell_text(*table, r, 1).trimmed().isEmpty() &&
        !cell_text(*table, r, 2).trimmed().isEmpty()) {
        const int n = table->rowCount();
        // The ID write is a cell change of its own; its rebuild joins this one.
        const DeferRebuild defer(*this);
        table->insertRow(n);
        table->setItem(n, 0, make_id_item(n + 1));
    }

    if (_batch_depth > 0) {
        _batch_rebuild_pending = true;
        return;
    }
    if (_edit_mode) return;
    _rebuild_and_redraw("Error al construir features para preview: ");
}

void MainWindow::_on_cell_clicked(int row, int col) {
    if (col != 0) return;
    table->clearSelection();
    table->setRangeSelected(QTableWidgetSelectionRange(row, 1, row, 2), true);
    table->setCurrentCell(row, 1, QItemSelectionModel::NoUpdate);
}

QMenu* build_table_menu(MainWindow& window, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QObject::connect(menu->addAction(QStringLiteral("Añadir fila")), &QAction::triggered, &window,
                     [&window] { window._add_row(); });
    QObject::connect(menu->addAction(QStringLiteral("Eliminar fila")), &QAction::triggered, &window,
                     [&window] { window._delete_row(); });
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Copiar")), &QAction::triggered, &window,
                     [&window] { window._copy_selection(); });
    QObject::connect(menu->addAction(QStringLiteral("Pegar")), &QAction::triggered, &window,
                     [&window] { window._paste_to_table(); });
    return menu;
}

void MainWindow::_show_table_menu(const QPoint& pos) {
    const std::unique_ptr<QMenu> menu(build_table_menu(*this, this));
    menu->exec(table->viewport()->mapToGlobal(pos));
}

void MainWindow::_add_row() {
    const int r = table->rowCount();
    {
        // The ID cell and the empty X cell are one step: one rebuild, before the editor opens.
        TableBatch batch(*this);
        table->insertRow(r);
        _invalidate_coord_caches();
        table->setItem(r, 0, make_id_item(r + 1));
        table->setCurrentCell(r, 1);
        table->setItem(r, 1, new QTableWidgetItem());
    }
    table->editItem(table->item(r, 1));
}

void MainWindow::_delete_row() {
    const int r = table->currentRow();
    if (r >= 0) {
        table->removeRow(r);
        _invalidate_coord_caches();
    }
    _rebuild_and_redraw("Error al construir features para preview tras eliminar fila: ");
}

void MainWindow::_rebuild_and_redraw(const char* failure_prefix) {
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
    } catch (const std::invalid_argument& e) {
        std::cout << failure_prefix << e.what() << std::endl;
    }
}

void MainWindow::_on_validation_changed(bool is_valid) {
    if (is_valid) {
        statusBar()->showMessage(QStringLiteral("Datos válidos"), 3000);
        statusBar()->setStyleSheet(QStringLiteral("color: green"));
    } else {
        statusBar()->showMessage(QStringLiteral("Hay celdas con datos inválidos"));
        statusBar()->setStyleSheet(QStringLiteral("color: red"));
    }
}

// ---- canvas ----

void MainWindow::_redraw_scene(const core::CoordinateManager* manager) {
    _editable_geometries.clear();
    // Items added since the event loop last ran wait in a polish list that every removal
    // searches; running the scene's queued calls first keeps clearing linear when many
    // redraws follow each other without a pause (a paste, cell-by-cell writes).
    QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
    scene->clear();
    if (!manager) return;

    const auto& features = manager->get_features();
    for (auto& [path, pen] : GeometryBuilder::paths_from_features(features)) {
        QGraphicsPathItem* item = scene->addPath(path, pen);
        item->setZValue(0);
    }

    if (chk_punto->isChecked()) {
        const double size = point_size * draw_scale;
        const double label_size = font_size * draw_scale;
        QFont font;
        if (label_size > 0) font.setPointSizeF(label_size);
        const QPen dot_pen(Qt::red);
        const QBrush dot_brush(Qt::red);
        const QBrush label_brush(Qt::darkBlue);
        for (const core::Feature& feature : features) {
            if (feature.type != core::GeometryType::PUNTO || !feature.coords || feature.coords->empty()) continue;
            const core::Coord& c = feature.coords->front();
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
            QGraphicsEllipseItem* dot =
                scene->addEllipse(c.x - size / 2, c.y - size / 2, size, size, dot_pen, dot_brush);
            dot->setZValue(1);
            QGraphicsSimpleTextItem* label = scene->addSimpleText(QString::number(feature.id), font);
            label->setBrush(label_brush);
            label->setPos(c.x + size / 2 + 1, c.y + size / 2 + 1);
            label->setZValue(1);
        }
    }

    if (chk_mapbase->isChecked()) _update_web_features(manager);
}

void MainWindow::_on_simular() {
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
        _update_measurements_display();
        _update_web_features(&manager);
        stack->setCurrentWidget(web_view);
        if (!scene->items().isEmpty()) canvas->fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio);
    } catch (const std::invalid_argument& e) {
        warning(this, QStringLiteral("Error"), QStringLiteral("No se pudo simular: %1").arg(QString::fromUtf8(e.what())));
    }
}

void MainWindow::_on_zoom_in() { canvas->scale(1.2, 1.2); }

void MainWindow::_on_zoom_out() { canvas->scale(0.8, 0.8); }

}  // namespace terravant::ui
