// Table editing, features from the table, and the canvas.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGraphicsScene>
#include <QMenu>
#include <QStackedLayout>
#include <QStatusBar>
#include <QWebEngineView>
#include <iostream>
#include <memory>

#include "app/table_edits.h"
#include "core/coordinate_manager.h"
#include "core/zone_text.h"
#include "core/exceptions.h"
#include "core/table_features.h"
#include "ui/canvas_scene.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "core/row_labels.h"
#include "ui/main_window.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

// The logger is looked up once, on the first call, and the function-local static keeps that
// reference for every later call.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

}  // namespace

// ---- features from the table ----

core::CoordinateManager MainWindow::_build_manager_from_table() {
    const core::UtmZone zone = _feature_zone();
    // While a conversion is running the table is not read at all, and the result is an empty
    // manager for the current zone and hemisphere.
    if (_is_converting) return core::CoordinateManager(zone.hemisphere(), zone.zone);
    return _features_from_rows(table_model.utm_coordinates(zone), zone);
}

core::CoordinateManager MainWindow::_features_from_rows(const core::KeyedUtm& rows, const core::UtmZone& zone) {
    // Parse warnings are only logged, one line per row, and do not stop the build.
    for (const auto& w : rows.warnings)
        logger().warning(QStringLiteral("Error parsing coordinate at row %1: %2").arg(w.row).arg(w.message));

    // The features now on screen, if any, are passed as a pointer; when nothing has been shown yet
    // the pointer is null.
    core::TableFeatures built =
        core::build_keyed_features(rows, chk_punto->isChecked(), chk_polilinea->isChecked(), chk_poligono->isChecked(),
                                   zone, _shown_features ? &*_shown_features : nullptr, &_feature_kinds);
    // Every problem is both logged at its own level and shown in its own dialog, so three problems
    // produce three dialogs in a row.
    for (const core::FeatureProblem& problem : built.problems) {
        logger().log(problem.level, problem.log_message);
        show_error_dialog(this, problem.error);
    }
    return std::move(built.manager);
}

// ---- table editing ----

void MainWindow::_on_cell_changed(int r, int c, const QString& text) {
    // An empty splice list means the edit changed nothing, so no undo entry is pushed.
    std::vector<RowSplice> splices = app::cell_edit(table_model, r, c, text);
    if (splices.empty()) return;
    // Column 0 holds the ID, which is why that edit gets its own undo label.
    _push_table_change(c == 0 ? QStringLiteral("Editar ID") : QStringLiteral("Editar celda"), std::move(splices),
                       !_edit_mode);
}
// A click on the ID cell selects that row's columns 1 and 2, and NoUpdate moves the current cell
// without replacing the selection just made.
void MainWindow::_on_cell_clicked(int row, int col) {
    if (col != 0) return;
    table->clearSelection();
    table->select_range(row, 1, row, 2);
    table->setCurrentCell(row, 1, QItemSelectionModel::NoUpdate);
}

// The menu's QObject parent is `parent`, but the caller deletes it. The lambdas capture the window
// by reference, and the window is the connection context, so the connections end with the window.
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
    // exec blocks until the menu closes; the unique_ptr then deletes the menu, so a fresh menu is
    // built and freed on each request. pos is in viewport coordinates, hence the mapping through
    // the viewport.
    const std::unique_ptr<QMenu> menu(build_table_menu(*this, this));
    menu->exec(table->viewport()->mapToGlobal(pos));
}

void MainWindow::_add_row() {
    // The count is read before appending, so it is the new row's index: with 5 rows the new row is
    // index 5.
    const int r = table_model.row_count();
    std::vector<RowSplice> splices;
    splices.push_back(app::appended_row(table_model));
    _push_table_change(QStringLiteral("Añadir fila"), std::move(splices), !_edit_mode);
    table->setCurrentCell(r, 1);
    // The editor opens straight on the new row's first coordinate cell.
    table->edit(table_rows->index(r, 1));
}

void MainWindow::_delete_row() {
    // When deleted_row yields nothing, no row is removed and the canvas is redrawn from the table
    // as it stands.
    if (std::optional<RowSplice> removed = app::deleted_row(table_model, table->currentRow())) {
        std::vector<RowSplice> splices;
        splices.push_back(std::move(*removed));
        _push_table_change(QStringLiteral("Eliminar fila"), std::move(splices));
        return;
    }
    _rebuild_and_redraw("Error al construir features para preview tras eliminar fila: ");
}

void MainWindow::_rebuild_and_redraw(const char* failure_prefix) {
    // Clearing first means a build that throws leaves no stale record of what is shown.
    _shown_build.reset();
    try {
        const core::UtmZone zone = _feature_zone();
        core::KeyedUtm rows;
        // During a conversion the rows stay empty and the manager is built empty.
        if (!_is_converting) rows = table_model.utm_coordinates(zone);
        core::CoordinateManager manager =
            _is_converting ? core::CoordinateManager(zone.hemisphere(), zone.zone) : _features_from_rows(rows, zone);
        // An explicit redraw (settings applied, "Eliminar fila" without a row) paints the
        // canvas afresh; edits go through _refresh and touch only what changed.
        QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
        scene->clear();
        _redraw_scene(&manager);
        _update_measurements_display();
        // What is shown now is what the next moved vertex patches.
        _shown_features = std::move(manager);
        if (!_is_converting) {
            const bool grouped = core::ids_are_grouped(rows.ids);
            // The record holds the rows, the zone, the three checkbox states, whether the IDs are
            // grouped and the table revision they were read at.
            _shown_build = ShownBuild{std::move(rows), zone, chk_punto->isChecked(), chk_polilinea->isChecked(),
                                      chk_poligono->isChecked(), grouped, table_model.rows_revision()};
        }
    } catch (const std::invalid_argument& e) {
        // invalid_argument derives from std::exception, so it must be caught first; it goes to
        // stdout while other failures go to the logger.
        std::cout << failure_prefix << e.what() << std::endl;
    } catch (const std::exception& e) {
        // PROJ and the utilities fail with their own family: nothing may reach the event loop.
        logger().error(QString::fromUtf8(failure_prefix) + QString::fromUtf8(e.what()));
    }
}

void MainWindow::_on_validation_changed(bool is_valid) {
    if (is_valid) {
        // The valid message disappears after 3000 ms, while the invalid one stays until replaced.
        statusBar()->showMessage(QStringLiteral("Datos válidos"), 3000);
        statusBar()->setStyleSheet(QStringLiteral("color: green"));
    } else {
        statusBar()->showMessage(QStringLiteral("Hay celdas con datos inválidos"));
        statusBar()->setStyleSheet(QStringLiteral("color: red"));
    }
}

// ---- canvas ----

void MainWindow::_redraw_scene(const core::CoordinateManager* manager) {
    // A null manager empties the drawing and marks the canvas empty for the next fit decision.
    if (!manager) {
        scene->clear_drawing();
        _canvas_empty = true;
        return;
    }
    // Emptiness is read before drawing because the draw below replaces it.
    const bool was_empty = _canvas_empty;
    scene->draw(manager->get_features(), {chk_punto->isChecked(), point_size * draw_scale, font_size * draw_scale});
    _canvas_empty = manager->get_features().empty();
    if (!_canvas_empty) _bring_drawing_into_view(was_empty);
    if (chk_mapbase->isChecked()) _update_web_features(manager);
}

void MainWindow::_bring_drawing_into_view(bool was_empty) {
    // As the map page does: a drawing that arrives on an empty canvas, or lands out of
    // sight (a file opened elsewhere), is fitted; one redrawn where the user looks keeps
    // the user's zoom. Survey data sit hundreds of kilometres from the scene's origin,
    // where the canvas first looks.
    // A lone vertex is centred at a scale where a parcel around it would show, and the
    // parcel is fitted once its second vertex makes it larger than that.
    constexpr double kLeastSpan = 20.0;  // metres
    // A drawing counts as a dot when both sides are under 20 m.
    const auto a_dot = [](const QRectF& r) { return r.width() < kLeastSpan && r.height() < kLeastSpan; };
    const QRectF drawn = scene->itemsBoundingRect();
    const QRectF seen = canvas->mapToScene(canvas->viewport()->rect()).boundingRect();
    const bool was_a_dot = a_dot(_drawn_bounds);
    _drawn_bounds = drawn;
    // The view is kept only for a non-empty canvas whose drawing is still in sight and has not
    // just grown from a dot. For example, bounds going from 0×0 to 150×80 are refitted.
    if (!was_empty && seen.intersects(drawn) && !(was_a_dot && !a_dot(drawn))) return;
    QRectF fitted = drawn;
    // A 5×3 drawing is widened to 20×20 about the same centre before fitting.
    if (a_dot(drawn)) {
        fitted.setSize(QSizeF(kLeastSpan, kLeastSpan));
        fitted.moveCenter(drawn.center());
    }
    canvas->fitInView(fitted, Qt::KeepAspectRatio);
}

void MainWindow::_on_simular() {
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
        _update_measurements_display();
        _update_web_features(&manager);
        stack->setCurrentWidget(web_view);
        // Unlike the redraw path, simulation always refits to everything drawn, whatever the
        // current view.
        if (!scene->items().isEmpty()) canvas->fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio);
    } catch (const std::exception& e) {
        warning(this, QStringLiteral("Error"), QStringLiteral("No se pudo simular: %1").arg(QString::fromUtf8(e.what())));
    }
}

// 1.2 and 0.8 are not inverses: zooming in and then out leaves a scale of 0.96.
void MainWindow::_on_zoom_in() { canvas->scale(1.2, 1.2); }

void MainWindow::_on_zoom_out() { canvas->scale(0.8, 0.8); }

}  // namespace terravant::ui
