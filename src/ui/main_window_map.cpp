// Map page, live measurements, vertex editing and adding on the map.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTableWidgetItem>
#include <QUndoStack>
#include <QWebEngineView>
#include <exception>
#include <iostream>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/exceptions.h"
#include "core/geojson.h"
#include "core/measurement_texts.h"
#include "core/table_features.h"
#include "core/table_position.h"
#include "ui/canvas_view.h"
#include "ui/command_move_point.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/web_page.h"
#include "utils/coordinate_systems.h"
#include "utils/logger.h"
#include "utils/number_text.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString js_flag(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

QString cell_text(const QTableWidget* table, int row, int col) {
    const QTableWidgetItem* item = table->item(row, col);
    return item ? item->text() : QString();
}

QTableWidgetItem* make_id_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// ---- row keys ----
//
// The page names a dragged vertex by the key of its table row. A key lives in the
// row's ID item (or its X item when the row has no ID item), so it moves with the row
// when rows are inserted or deleted and survives renumbering; rows get one the first
// time their vertex is sent to the page.

constexpr int kRowKeyRole = Qt::UserRole + 0x5256;
const QString kRowKeyPrefix = QStringLiteral("rk");

quint64 next_row_key_number() {
    static quint64 counter = 0;
    return ++counter;
}

QTableWidgetItem* key_holder(const QTableWidget* table, int row) {
    if (QTableWidgetItem* id = table->item(row, 0)) return id;
    return table->item(row, 1);
}

bool is_row_key(const QString& text) {
    if (!text.startsWith(kRowKeyPrefix) || text.size() == kRowKeyPrefix.size()) return false;
    for (qsizetype i = kRowKeyPrefix.size(); i < text.size(); ++i)
        if (!text[i].isDigit()) return false;
    return true;
}

// The key of every row (empty where the row has no item to hold one), handing out new
// keys to rows without one and to any row whose key a copied item repeats.
std::vector<QString> ensure_row_keys(QTableWidget* table) {
    const int rows = table->rowCount();
    std::vector<QString> keys(static_cast<std::size_t>(rows));
    QSet<QString> seen;
    seen.reserve(rows);
    const QSignalBlocker block(table);
    for (int r = 0; r < rows; ++r) {
        QTableWidgetItem* holder = key_holder(table, r);
        if (!holder) continue;
        QString key = holder->data(kRowKeyRole).toString();
        if (key.isEmpty() || seen.contains(key)) {
            key = kRowKeyPrefix + QString::number(next_row_key_number());
            holder->setData(kRowKeyRole, key);
        }
        seen.insert(key);
        keys[static_cast<std::size_t>(r)] = key;
    }
    return keys;
}

// The row a report names: the row holding that key, else the first row whose ID text
// is exactly `point_id`; -1 when none.
int find_row(const QTableWidget* table, const QString& point_id) {
    const int rows = table->rowCount();
    if (is_row_key(point_id)) {
        // A drag reports the same key many times: look where it was found last first.
        static int last_found = -1;
        auto holds = [&](int r) {
            const QTableWidgetItem* holder = key_holder(table, r);
            return holder && holder->data(kRowKeyRole).toString() == point_id;
        };
        if (last_found >= 0 && last_found < rows && holds(last_found)) return last_found;
        for (int r = 0; r < rows; ++r)
            if (holds(r)) return last_found = r;
    }
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem* id = table->item(r, 0);
        if (id && id->text() == point_id) return r;
    }
    return -1;
}

// The texts of every row whose X and Y items both exist.
std::vector<utils::RowTexts> table_row_texts(const QTableWidget* table) {
    std::vector<utils::RowTexts> rows;
    const int count = table->rowCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        const QTableWidgetItem* x = table->item(r, 1);
        const QTableWidgetItem* y = table->item(r, 2);
        if (x && y) rows.push_back({x->text(), y->text()});
    }
    return rows;
}

// The UTM position of every row the feature builder uses, read the way it reads them,
// with the row's key, for matching the manager's vertices back to their rows.
std::vector<core::KeyedPosition> keyed_positions(QTableWidget* table, const QString& system, int zone,
                                                 const QString& hemisphere) {
    const std::vector<QString> keys = ensure_row_keys(table);
    const int count = table->rowCount();
    std::vector<utils::RowTexts> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) texts.push_back({cell_text(table, r, 1), cell_text(table, r, 2)});
    const core::TableCoordinates read = core::table_rows_to_utm(texts, system, zone, hemisphere);
    std::vector<core::KeyedPosition> out;
    out.reserve(read.coords.size());
    for (std::size_t i = 0; i < read.coords.size(); ++i)
        out.push_back({read.coords[i], keys[static_cast<std::size_t>(read.rows[i])]});
    return out;
}

double parse_coordinate(const QString& text) {
    const auto value = utils::parse_number(text);
    if (!value) throw core::ValueError(utils::not_a_number_message(text));
    return *value;
}

}  // namespace

// ---- page and bridge ----

void MainWindow::_on_webpage_loaded(bool ok) {
    if (!ok) {
        if (web_page && web_page->take_refused_navigation()) {
            logger().debug(QStringLiteral("Navigation refused; the map page stays"));
            return;
        }
        logger().error(QStringLiteral("Failed to load web page"));
        return;
    }
    logger().info(QStringLiteral("Web page loaded, injecting pyBridge"));
    const QString script = QStringLiteral(
        "window.pyBridge = {"
        "onDragStart: function (id, lat, lng) { console.log('pyBridge.onDragStart(' + id + ', ' + lat + ', ' + lng + ')'); },"
        "onDragEnd: function (id, lat, lng) { console.log('pyBridge.onDragEnd(' + id + ', ' + lat + ', ' + lng + ')'); },"
        "onAddVertex: function (lat, lng) { console.log('pyBridge.onAddVertex(' + lat + ', ' + lng + ')'); }"
        "};"
        "console.log('pyBridge injected');");
    if (web_view && web_view->page())
        web_view->page()->runJavaScript(script, [](const QVariant&) {
            logger().info(QStringLiteral("Bridge injection complete"));
        });

    // What was sent before the page could take it (the first _toggle_mapbase runs while
    // the page is still loading) is sent again, so the page shows the window's state.
    run_page_script(QStringLiteral("if (typeof toggleBasemap === 'function') { toggleBasemap(%1); }")
                        .arg(js_flag(chk_mapbase->isChecked())));
    if (chk_mapbase->isChecked()) {
        try {
            const core::CoordinateManager manager = _build_manager_from_table();
            _update_web_features(&manager);
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Error sending features to the loaded page: %1").arg(what(e)));
        }
    }
    run_page_script(QStringLiteral("if (typeof setEditable === 'function') { setEditable(%1); }").arg(js_flag(_edit_mode)));
    if (_add_vertex_mode)
        run_page_script(QStringLiteral("if (typeof enableAddVertexMode === 'function') { enableAddVertexMode(true); }"));
}

void MainWindow::_update_web_features(const core::CoordinateManager* manager) {
    if (!chk_mapbase->isChecked() || !manager) return;
    const int zone = cb_zona->currentText().toInt();
    const QString hemisphere = cb_hemisferio->currentText();
    const QString system = cb_coord_system->currentText();

    std::vector<core::KeyedPosition> rows;
    if (!manager->get_features().empty()) {
        try {
            rows = keyed_positions(table, system, zone, hemisphere);
        } catch (const std::exception& e) {
            // Without keys the map still shows the features; only dragging is lost.
            logger().warning(QStringLiteral("Vertices not linked to table rows: %1").arg(what(e)));
        }
    }
    const core::WebFeatureSet set = core::web_features(*manager, zone, hemisphere, rows);
    if (set.dropped_vertices)
        logger().warning(QStringLiteral("%1 vertices could not be placed in WGS 84 and are not shown on the map")
                             .arg(set.dropped_vertices));
    run_page_script(core::feature_collection_script(core::feature_collection_json(set.features)));
}

void MainWindow::_toggle_mapbase(bool checked) {
    stack->setCurrentWidget(web_view);
    run_page_script(QStringLiteral("if (typeof toggleBasemap === 'function') { toggleBasemap(%1); }").arg(js_flag(checked)));
    if (!checked) {
        stack->setCurrentWidget(canvas);
        return;
    }
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _update_web_features(&manager);
    } catch (const std::exception& e) {
        warning(this, QStringLiteral("Mapa base"), QStringLiteral("No se pudo cargar el mapa: %1").arg(what(e)));
    }
}

// ---- measurements ----

void MainWindow::_update_measurements_display() {
    const std::vector<utils::RowTexts> rows = table_row_texts(table);
    const core::MeasurementTexts texts =
        core::measurement_texts(rows, cb_coord_system->currentText(), cb_units->currentText(),
                                cb_zona->currentText(), cb_hemisferio->currentText());
    for (const auto& [level, line] : texts.log) logger().log(level, line);
    if (!texts.stdout_line.isEmpty()) std::cout << texts.stdout_line.toStdString() << std::endl;
    run_page_script(core::measurement_script(texts.distance, texts.area, texts.perimeter));
}

void MainWindow::_on_unit_changed() { _update_measurements_display(); }

// ---- edit mode ----

void MainWindow::_toggle_edit_mode(bool enabled) {
    _edit_mode = enabled;
    logger().info(QStringLiteral("Edit mode %1").arg(enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    QAction* editing[] = {action_undo, action_redo, action_add_vertex, action_accept, action_cancel};
    if (enabled) {
        action_edit->setText(QStringLiteral("Editar Geometrías (Activo)"));
        logger().info(QStringLiteral("Modo de edición activado - Arrastre los puntos para editar"));
        _save_table_state();
        undo_stack->clear();
        for (QAction* action : editing) action->setEnabled(true);
        action_undo->setToolTip(QStringLiteral("Deshacer último cambio"));
        action_redo->setToolTip(QStringLiteral("Rehacer último cambio"));
        action_add_vertex->setToolTip(QStringLiteral("Click para activar modo añadir vértice por clic en mapa"));
        action_accept->setToolTip(QStringLiteral("Aceptar todos los cambios realizados"));
        action_cancel->setToolTip(QStringLiteral("Cancelar todos los cambios y restaurar estado original"));
    } else {
        action_edit->setText(QStringLiteral("Editar Geometrías"));
        logger().info(QStringLiteral("Modo de edición desactivado"));
        for (QAction* action : editing) action->setEnabled(false);
        action_add_vertex->setChecked(false);
        for (QAction* action : editing)
            action->setToolTip(QStringLiteral("Presione el botón de edición para habilitar"));
        _add_vertex_mode = false;
        _original_table_state.reset();
    }
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
        if (chk_mapbase->isChecked()) _update_web_features(&manager);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error toggling edit mode: %1").arg(what(e)));
    }
    run_page_script(QStringLiteral("if (typeof setEditable === 'function') { setEditable(%1); }").arg(js_flag(enabled)));
}

void MainWindow::_handle_drag_start(const QString& point_id, const QString& lat, const QString& lon) {
    _drag_start_pos.reset();
    const auto la = utils::parse_number(lat);
    const auto lo = utils::parse_number(lon);
    if (!la || !lo) return;
    try {
        // A start the table could not hold would make the drag impossible to undo.
        core::cell_texts_for_position(*la, *lo, cb_coord_system->currentText(), cb_zona->currentText().toInt(),
                                      cb_hemisferio->currentText());
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("Drag start of point %1 ignored: %2").arg(point_id, what(e)));
        return;
    }
    _drag_start_pos = std::make_pair(*la, *lo);
}

void MainWindow::_handle_map_point_update_live(const QString& point_id, const QString& lat, const QString& lon) {
    const double now = _clock ? _clock() : 0.0;
    if (now - _last_live_update_time < 0.0167) return;
    _last_live_update_time = now;
    try {
        const double la = parse_coordinate(lat);
        const double lo = parse_coordinate(lon);
        _apply_point_update(point_id, la, lo);
        _update_measurements_display();
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error in live update: %1").arg(what(e)));
    }
}

void MainWindow::_handle_map_point_update(const QString& point_id, const QString& lat, const QString& lon) {
    _handle_map_point_update_live(point_id, lat, lon);
}

void MainWindow::_handle_drag_end(const QString& point_id, const QString& lat, const QString& lon) {
    if (!_drag_start_pos) return;
    const auto [start_lat, start_lon] = *_drag_start_pos;
    _drag_start_pos.reset();

    const auto la = utils::parse_number(lat);
    const auto lo = utils::parse_number(lon);
    QString refusal;
    if (!la || !lo) {
        refusal = QStringLiteral("position (%1, %2) is not a number").arg(lat, lon);
    } else if (*la == start_lat && *lo == start_lon) {
        return;
    } else if (find_row(table, point_id) < 0) {
        refusal = QStringLiteral("no table row for point %1").arg(point_id);
    } else {
        try {
            core::cell_texts_for_position(*la, *lo, cb_coord_system->currentText(), cb_zona->currentText().toInt(),
                                          cb_hemisferio->currentText());
        } catch (const std::exception& e) {
            refusal = what(e);
        }
    }
    if (refusal.isEmpty()) {
        auto* command = new CommandMovePoint(this, point_id, start_lat, start_lon, *la, *lo);
        // The page names the vertex by its row key; the history names it as the table does.
        command->setText(QStringLiteral("Mover punto %1").arg(cell_text(table, find_row(table, point_id), 0)));
        undo_stack->push(command);
        return;
    }
    logger().warning(QStringLiteral("Drag of point %1 not applied: %2").arg(point_id, refusal));
    // The page has already drawn the vertex where it was dropped; show the table again.
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _update_web_features(&manager);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error redrawing the map after a refused drag: %1").arg(what(e)));
    }
}

void MainWindow::_apply_point_update(const QString& point_id, double lat, double lon) {
    const int row = find_row(table, point_id);
    if (row < 0) return;
    const utils::RowTexts texts = core::cell_texts_for_position(
        lat, lon, cb_coord_system->currentText(), cb_zona->currentText().toInt(), cb_hemisferio->currentText());
    QTableWidgetItem* x_item = table->item(row, 1);
    QTableWidgetItem* y_item = table->item(row, 2);
    if (!x_item || !y_item)
        throw core::RuntimeError(QStringLiteral("La fila %1 no tiene celdas X e Y").arg(row + 1));
    const QString old_x = x_item->text();
    const QString old_y = y_item->text();
    {
        const QSignalBlocker block(table);
        x_item->setText(texts.x);
        y_item->setText(texts.y);
    }
    _invalidate_coord_caches();
    logger().debug(QStringLiteral("Updated point %1 in table row %2: (%3, %4) → (%5, %6)")
                       .arg(point_id, QString::number(row), old_x, old_y, texts.x, texts.y));
}

void MainWindow::_save_table_state() {
    const int rows = table->rowCount();
    const int cols = table->columnCount();
    QList<QStringList> state;
    state.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(cols);
        for (int c = 0; c < cols; ++c) cells.append(cell_text(table, r, c));
        state.append(cells);
    }
    _original_table_state = state;
    _original_coord_system = cb_coord_system->currentText();
    _original_zone = cb_zona->currentText();
    _original_hemisphere = cb_hemisferio->currentText();
    logger().info(QStringLiteral("Saved table state: %1 rows, system=%2").arg(rows).arg(*_original_coord_system));
}

void MainWindow::_restore_table_state() {
    if (!_original_table_state || _original_table_state->isEmpty()) {
        logger().warning(QStringLiteral("No saved state to restore"));
        return;
    }
    const QList<QStringList> state = *_original_table_state;

    // The selectors first: their handlers may convert or clear the table, and the saved
    // cells must be what is left at the end.
    auto select = [](QComboBox* box, const std::optional<QString>& text) {
        if (!text) return;
        const int index = box->findText(*text);
        if (index >= 0) box->setCurrentIndex(index);
    };
    select(cb_zona, _original_zone);
    select(cb_hemisferio, _original_hemisphere);
    select(cb_coord_system, _original_coord_system);

    {
        const QSignalBlocker block(table);
        table->setRowCount(0);
        table->setRowCount(static_cast<int>(state.size()));
        for (int r = 0; r < state.size(); ++r) {
            const QStringList& cells = state[r];
            for (int c = 0; c < cells.size() && c < table->columnCount(); ++c)
                table->setItem(r, c, c == 0 ? make_id_item(cells[c]) : new QTableWidgetItem(cells[c]));
        }
        logger().info(QStringLiteral("Restored table state: %1 rows").arg(state.size()));
    }
    _invalidate_coord_caches();

    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
        _update_web_features(&manager);
        // Live drags changed the panel; it must describe the restored table again.
        _update_measurements_display();
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error redrawing after restore: %1").arg(what(e)));
    }
}

void MainWindow::_on_accept_changes() {
    if (!_edit_mode) return;
    const auto answer = question(this, QStringLiteral("Aceptar Cambios"),
                                 QStringLiteral("¿Confirmar todos los cambios realizados?\n\n"
                                                "Esto saldrá del modo de edición y guardará los cambios "
                                                "permanentemente."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return;

    std::optional<core::CoordinateManager> manager;
    try {
        manager = _build_manager_from_table();
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error building manager before accepting changes: %1").arg(what(e)));
    }
    _original_table_state.reset();
    _original_coord_system.reset();
    _original_zone.reset();
    _original_hemisphere.reset();
    undo_stack->clear();
    if (manager) {
        try {
            _redraw_scene(&*manager);
            if (chk_mapbase->isChecked()) _update_web_features(&*manager);
            logger().info(QStringLiteral("Redrawn scene and map with accepted changes"));
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Error redrawing after accepting changes: %1").arg(what(e)));
        }
    }
    action_edit->setChecked(false);
    logger().info(QStringLiteral("Changes accepted and saved, exited edit mode"));
    statusBar()->showMessage(QStringLiteral("Cambios aceptados y guardados exitosamente"), 3000);
}

void MainWindow::_on_cancel_changes() {
    if (!_edit_mode) return;
    const auto answer = question(this, QStringLiteral("Cancelar Cambios"),
                                 QStringLiteral("¿Descartar todos los cambios realizados en modo edición?\n\n"
                                                "Esto restaurará el estado original de la tabla."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Warning);
    if (answer != QMessageBox::Yes) return;
    _restore_table_state();
    undo_stack->clear();
    action_edit->setChecked(false);
    logger().info(QStringLiteral("Changes canceled, restored original state"));
    statusBar()->showMessage(QStringLiteral("Cambios cancelados, estado restaurado"), 3000);
}

// ---- adding vertices ----

void MainWindow::_on_add_vertex(bool checked) {
    if (!_edit_mode) {
        warning(this, QStringLiteral("Modo de edición desactivado"),
                QStringLiteral("Active el modo de edición para añadir vértices."));
        action_add_vertex->setChecked(false);
        return;
    }
    _add_vertex_mode = checked;
    if (checked) {
        statusBar()->showMessage(QStringLiteral("Modo Añadir Vértice: Haga clic en el mapa para añadir un nuevo punto. "
                                                "Seleccione una fila para insertar después de ella."),
                                 5000);
        action_add_vertex->setToolTip(QStringLiteral("Click para desactivar modo añadir vértice"));
        run_page_script(QStringLiteral("if (typeof enableAddVertexMode === 'function') { enableAddVertexMode(true); }"));
        logger().info(QStringLiteral("Add vertex mode activated - Click on map to add vertex"));
    } else {
        statusBar()->showMessage(QStringLiteral("Modo Añadir Vértice desactivado"), 2000);
        action_add_vertex->setToolTip(QStringLiteral("Click para activar modo añadir vértice por clic en mapa"));
        run_page_script(QStringLiteral("if (typeof enableAddVertexMode === 'function') { enableAddVertexMode(false); }"));
        logger().info(QStringLiteral("Add vertex mode deactivated"));
    }
}

void MainWindow::_handle_add_vertex_at(const QString& lat, const QString& lon) {
    if (!_add_vertex_mode) {
        logger().warning(QStringLiteral("Received add_vertex_at but mode is not active"));
        return;
    }
    try {
        const double la = parse_coordinate(lat);
        const double lo = parse_coordinate(lon);
        const utils::RowTexts texts = core::cell_texts_for_position(
            la, lo, cb_coord_system->currentText(), cb_zona->currentText().toInt(), cb_hemisferio->currentText());
        const int current = table->currentRow();
        const int row = current >= 0 ? current + 1 : table->rowCount();
        {
            const QSignalBlocker block(table);
            table->insertRow(row);
            table->setItem(row, 1, new QTableWidgetItem(texts.x));
            table->setItem(row, 2, new QTableWidgetItem(texts.y));
            // The existing ID items are kept (they hold the rows' keys); only their text changes.
            for (int r = 0; r < table->rowCount(); ++r) {
                const QString id = QString::number(r + 1);
                if (QTableWidgetItem* item = table->item(r, 0)) {
                    item->setText(id);
                    item->setFlags(Qt::ItemIsEnabled);
                } else {
                    table->setItem(r, 0, make_id_item(id));
                }
            }
        }
        _invalidate_coord_caches();
        logger().info(QStringLiteral("Added vertex at row %1: (%2, %3)").arg(QString::number(row + 1), texts.x, texts.y));
        statusBar()->showMessage(QStringLiteral("Vértice añadido en fila %1").arg(row + 1), 2000);
        table->setCurrentCell(row, 1);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error adding vertex from map click: %1").arg(what(e)));
        warning(this, QStringLiteral("Error"), QStringLiteral("No se pudo añadir el vértice:\n%1").arg(what(e)));
        return;
    }
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
        _update_web_features(&manager);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("Geometry not yet complete: %1").arg(what(e)));
    }
}

}  // namespace terravant::ui
