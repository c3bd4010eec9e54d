// Map page, live measurements, vertex editing and adding on the map.
#include <QAction>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCheckBox>
#include <QComboBox>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStatusBar>
#include <QUndoStack>
#include <QWebEngineView>
#include <cmath>
#include <exception>
#include <iostream>
#include <vector>

#include "app/map_edit.h"
#include "app/table_edits.h"
#include "core/coordinate_manager.h"
#include "core/exceptions.h"
#include "core/geojson.h"
#include "core/geometry_check.h"
#include "core/measurement_texts.h"
#include "core/table_features.h"
#include "core/table_position.h"
#include "core/utm_zone.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/technical_table_view.h"
#include "ui/measurement_panel.h"
#include "ui/row_keys.h"
#include "core/row_labels.h"
#include "core/table_features.h"
#include "ui/command_table_change.h"
#include "ui/web_page.h"
#include "utils/coordinate_systems.h"
#include "utils/logger.h"
#include "utils/resources.h"
#include "utils/number_text.h"

namespace terravant::ui {

namespace {

// Obtained once, on the first call, and kept as a static reference; it writes to the same log
// channel as the window's other files.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

// The exception's text as UTF-8, for log lines and message boxes.
QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A JavaScript boolean literal for the page scripts below.
QString js_flag(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// ---- page and bridge ----

void MainWindow::_on_webpage_loaded(bool ok) {
    // A navigation the engine blocks without asking (a report URL of megabytes) replaces
    // the map page by a blank one; scripts sent there would be lost. Load the map again:
    // its load sends the window's state anew.
    if (web_page && web_view && !web_page->is_map_page(web_view->url())) {
        // Only the first 200 characters of the address are logged, since the blocked URL can be
        // very long.
        logger().warning(QStringLiteral("The map page was replaced by %1; loading it again")
                             .arg(web_view->url().toString().left(200)));
        // The reload comes back here with ok set, and that pass sends the basemap flag, the
        // features and the modes again.
        web_view->load(QUrl::fromLocalFile(utils::resource_dir() + QStringLiteral("/map_base.html")));
        return;
    }
    if (!ok) {
        // A refused navigation also reports a failed load while the map page is still shown, so
        // nothing is reloaded or sent.
        if (web_page && web_page->take_refused_navigation()) {
            logger().debug(QStringLiteral("Navigation refused; the map page stays"));
            return;
        }
        logger().error(QStringLiteral("Failed to load web page"));
        return;
    }
    logger().info(QStringLiteral("Web page loaded, injecting pyBridge"));
    // Defines window.pyBridge with three handlers that only write their arguments to the page
    // console.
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
    // Features go to the page only while the base map is on. A failure to build them is logged,
    // not shown, because the user did not ask for a page load.
    if (chk_mapbase->isChecked()) {
        try {
            const core::CoordinateManager manager = _build_manager_from_table();
            _update_web_features(&manager);
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Error sending features to the loaded page: %1").arg(what(e)));
        }
    }
    // The edit state and add-vertex mode are sent again for the same reason as the basemap flag: a
    // page that loaded late missed the first calls.
    run_page_script(QStringLiteral("if (typeof setEditable === 'function') { setEditable(%1); }").arg(js_flag(_edit_mode)));
    // The window's own panel shows the figures under the map as under the canvas.
    run_page_script(QStringLiteral("window.showMeasurementPanel && window.showMeasurementPanel(false);"));
    if (_add_vertex_mode)
        run_page_script(QStringLiteral("if (typeof enableAddVertexMode === 'function') { enableAddVertexMode(true); }"));
}

void MainWindow::_update_web_features(const core::CoordinateManager* manager) {
    if (!chk_mapbase->isChecked() || !manager) return;
    // Above kWebWholeVertices the manager is copied into _web_source and only what the current
    // view needs is sent. Each later view change then goes through _on_page_view to
    // _send_web_detail.
    if (core::web_vertex_count(*manager) > kWebWholeVertices) {
        // Megabytes of GeoJSON take the page seconds to read and draw: it gets what its view shows.
        _web_source = *manager;
        _send_web_detail(true);
        return;
    }
    // A table small enough to send whole drops any earlier copy. Later view changes then send
    // nothing, and _send_web_detail returns at once.
    _web_source.reset();
    _web_sent_keys.clear();
    // The features carry their rows' keys; the page names a dragged vertex by its key.
    const core::WebFeatureSet set = core::web_features(*manager, manager->utm_zone());
    if (set.dropped_vertices)
        logger().warning(QStringLiteral("%1 vertices could not be placed in WGS 84 and are not shown on the map")
                             .arg(set.dropped_vertices));
    run_page_script(core::feature_collection_script(core::feature_collection_json(set.features)));
}

void MainWindow::_send_web_detail(bool as_new) {
    // Without a stored source there is nothing to thin; this holds for any table sent whole.
    if (!_web_source) return;
    // The detail is chosen for the last view the page reported, capped at kWebDetailVertices
    // vertices.
    const core::ViewDetail detail =
        core::web_features_for_view(*_web_source, _web_source->utm_zone(), _page_view, kWebDetailVertices);
    // Dropped vertices are logged only when the set is new, not again on every pan or zoom.
    if (as_new && detail.set.dropped_vertices)
        logger().warning(QStringLiteral("%1 vertices could not be placed in WGS 84 and are not shown on the map")
                             .arg(detail.set.dropped_vertices));
    // The keys sent are recorded, so the window knows which vertices the page holds now.
    _web_sent_keys = detail.sent_keys;
    const QByteArray json = core::feature_detail_json(detail);
    // A new source replaces the page's whole collection. A view change only hands the page its new
    // detail through showFeatureDetail.
    if (as_new)
        run_page_script(core::feature_collection_script(json));
    else
        run_page_script(QStringLiteral("window.showFeatureDetail && window.showFeatureDetail(") +
                        QString::fromUtf8(json) + QLatin1Char(')'));
}

void MainWindow::_on_page_view(const core::PageView& view) {
    // The view is kept even when no detail is sent, so a table that later grows large is thinned
    // for the view the page shows then.
    _page_view = view;
    if (!_web_source || !chk_mapbase->isChecked()) return;
    try {
        // Failures are logged rather than shown, since view changes arrive on every pan and zoom.
        _send_web_detail(false);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error sending the map detail for the view: %1").arg(what(e)));
    }
}

void MainWindow::_toggle_mapbase(bool checked) {
    // The web view is raised before the script is sent; turning the map off then switches back to
    // the canvas.
    stack->setCurrentWidget(web_view);
    run_page_script(QStringLiteral("if (typeof toggleBasemap === 'function') { toggleBasemap(%1); }").arg(js_flag(checked)));
    if (!checked) {
        // Dropping the source stops _on_page_view from sending detail while the map is off.
        _web_source.reset();
        stack->setCurrentWidget(canvas);
        return;
    }
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _update_web_features(&manager);
    } catch (const std::exception& e) {
        // Here the user asked for the map, so unlike on page load the failure is shown in a box.
        warning(this, QStringLiteral("Mapa base"), QStringLiteral("No se pudo cargar el mapa: %1").arg(what(e)));
    }
}

// Only logged: when tiles cannot load, the features are still drawn without them.
void MainWindow::_on_base_map_reachable(bool reachable) {
    if (reachable)
        logger().info(QStringLiteral("Base map tiles are loading again"));
    else
        logger().warning(QStringLiteral("Base map tiles cannot be loaded (no connection?): only the features are shown"));
}

// ---- measurements ----

namespace {

// A digest of the vertices and IDs a shape check reads; a few milliseconds for a million.
std::size_t shape_input(const core::KeyedUtm& rows) {
    // Seeded with the vertex count, so tables that differ only in length give different digests.
    std::size_t h = std::hash<std::size_t>()(rows.coords.size());
    // Each value is folded in together with shifted copies of the running digest, so the order of
    // the vertices changes the result.
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const core::Coord& c : rows.coords) {
        mix(std::hash<double>()(c.x));
        mix(std::hash<double>()(c.y));
    }
    // The IDs are mixed in too, since the checks read them as well as the coordinates.
    for (const QString& id : rows.ids) mix(qHash(id));
    return h;
}

}  // namespace

void MainWindow::_update_measurements_display() {
    try {
        // The very coordinates the features are built from, in the features' zone.
        const core::UtmZone zone = _feature_zone();
        // Measured in the zone the features are built in, not the zone the boxes show, so the
        // panel and the drawing agree.
        _show_measurements(table_model.utm_coordinates(zone), zone);
    } catch (const std::exception& e) {
        // Any failure of the zone or the coordinates leaves the panel with the error texts and an
        // empty basis.
        _show_measurement_texts(core::measurement_error_texts(what(e)), {});
    }
}

struct MainWindow::MapSteps {
// The figures of a table shown in a national grid, measured in that grid (or on the
// ellipsoid after its step), the grid named in the basis with its accuracy notice.
static void grid_measurements(MainWindow& w, int code, core::MeasurementTexts& texts, QString& basis) {
    // The grid's coordinates are read here; the UTM rows the caller passed are not used on this
    // path.
    const core::KeyedUtm rows = w.table_model.grid_coordinates(code);
    // chk_geodesic may be null; the figures are then planar, as when the box is unchecked.
    const bool geodesic = w.chk_geodesic && w.chk_geodesic->isChecked();
    core::FeatureMeasurement measured;
    // Grouped IDs mean several features: each is built and measured on its own, and the panel
    // shows the totals.
    if (core::ids_are_grouped(rows.ids)) {
        const core::TableFeatures built =
            core::build_grouped_features(rows.coords, rows.ids, rows.keys, false, w.chk_polilinea->isChecked(),
                                         w.chk_poligono->isChecked(), w.table_model.zone(), 1, &w._feature_kinds);
        const core::FeaturesMeasurement totals =
            core::measure_grid_features(built.manager.features, code, w._units(), geodesic, rows.excluded);
        measured.texts = totals.texts;
        // Figures are filled in only when the totals carry an area. Without one, the area log line
        // below is skipped.
        if (totals.area) measured.figures = core::MeasuredFigures{totals.length, totals.perimeter, totals.area};
        // No digest is passed here, so for a large table this check is never taken from the cache
        // and is scheduled again on every call.
        core::apply_geometry_check(measured.texts, w._checked_shape([&] {
                                       return core::check_features(built.manager.features, rows.keys, rows.ids);
                                   }, rows.coords.size()));
    } else {
        // One ring of vertices; rows listed in excluded are left out of the figures.
        measured = core::measure_grid_vertices(rows.coords, code, w._units(), geodesic, rows.excluded);
        // As in UTM: a large table is checked once the edits pause.
        core::apply_geometry_check(measured.texts, w._checked_shape([&] {
                                       // The ring is checked as closed only from three vertices
                                       // up, since fewer cannot enclose an area.
                                       return core::check_vertices(rows.coords, rows.ids, rows.coords.size() >= 3);
                                   }, rows.coords.size(), shape_input(rows)));
    }
    texts = measured.texts;
    basis = core::measurement_basis_text(code, geodesic);
    // Never metre-level silently: the grid's step to WGS 84 is named wherever it is used.
    const QString notice = w._grid_notice();
    // The notice is added once, in parentheses, and skipped when the basis already contains it.
    if (!notice.isEmpty() && !basis.contains(notice)) basis += QStringLiteral(" (%1)").arg(notice);
    texts.log.append({utils::LogLevel::Info, QStringLiteral("Measurement calculation - Number of points: %1; %2")
                                                 .arg(rows.coords.size())
                                                 .arg(basis)});
    if (measured.figures && measured.figures->area)
        texts.log.append({utils::LogLevel::Info,
                          QStringLiteral("Calculated area: %1 m²").arg(utils::format_fixed(*measured.figures->area, 2))});
}

};

// grouped, when given, takes the place of detection from the IDs. measured_already reuses figures
// a caller has already computed, and is used only in the single-ring case.
void MainWindow::_show_measurements(const core::KeyedUtm& rows, const core::UtmZone& zone, std::optional<bool> grouped,
                                    const core::FeatureMeasurement* measured_already) {
    const core::CoordList& utm = rows.coords;
    core::MeasurementTexts texts;
    QString basis;
    try {
        // A table shown in a national grid is measured entirely by grid_measurements, which reads
        // the table itself.
        if (const int code = table_model.grid(); code != 0) {
            MapSteps::grid_measurements(*this, code, texts, basis);
        } else {
            const bool geodesic = chk_geodesic && chk_geodesic->isChecked();
            core::FeatureMeasurement measured;
            if (grouped ? *grouped : core::ids_are_grouped(rows.ids)) {
                // Several features: each is measured on its own rings, and the panel gives the totals.
                const core::TableFeatures built = core::build_grouped_features(
                    utm, rows.ids, rows.keys, false, chk_polilinea->isChecked(), chk_poligono->isChecked(), zone, 1,
                    &_feature_kinds);
                const core::FeaturesMeasurement totals =
                    core::measure_features(built.manager.features, zone, _units(), geodesic, rows.excluded);
                measured.texts = totals.texts;
                if (totals.area) measured.figures = core::MeasuredFigures{totals.length, totals.perimeter, totals.area};
                core::apply_geometry_check(measured.texts, _checked_shape([&] {
                                               return core::check_features(built.manager.features, rows.keys, rows.ids);
                                           }, utm.size()));
            } else {
                // Reused figures skip the measuring, and their check records no digest, so the
                // cached result cannot be matched on the next call.
                measured = measured_already ? *measured_already
                                            : core::measure_utm_vertices(utm, zone, _units(), geodesic, rows.excluded);
                // The panel gives an area whatever the boxes say, so the ring is checked as a polygon.
                core::apply_geometry_check(measured.texts, _checked_shape([&] {
                                               return core::check_vertices(utm, rows.ids, utm.size() >= 3);
                                           }, utm.size(), measured_already ? std::optional<std::size_t>() : std::optional<std::size_t>(shape_input(rows))));
            }
            texts = measured.texts;
            // The basis names the zone and the method. The centre of the figures follows after a
            // dot when it can be given.
            basis = core::measurement_basis_text(zone, geodesic);
            // Where the figures are, so a parcel in the wrong zone or hemisphere shows at once.
            if (const QString centre = core::utm_centre_text(utm, zone.epsg()); !centre.isEmpty())
                basis += QStringLiteral(" · ") + centre;
            texts.log.append({utils::LogLevel::Info, QStringLiteral("Measurement calculation - Coordinate system: %1")
                                                         .arg(utils::coordinate_system_name(table_model.system()))});
            texts.log.append({utils::LogLevel::Info, QStringLiteral("Measurement calculation - Number of points: %1; %2")
                                                         .arg(utm.size())
                                                         .arg(core::measurement_basis_text(zone, geodesic))});
            // The perimeter is read only when an area exists, since both come from the same
            // figures.
            if (measured.figures && measured.figures->area) {
                texts.log.append({utils::LogLevel::Info,
                                  QStringLiteral("Calculated area: %1 m²").arg(utils::format_fixed(*measured.figures->area, 2))});
                texts.log.append({utils::LogLevel::Info, QStringLiteral("Calculated perimeter: %1 m")
                                                             .arg(utils::format_fixed(*measured.figures->perimeter, 2))});
            }
        }
    } catch (const std::exception& e) {
        // On failure the panel shows the error texts, still lists the excluded rows, and shows no
        // basis.
        texts = core::measurement_error_texts(what(e));
        texts.excluded = core::excluded_rows_text(rows.excluded);
        basis.clear();
    }
    _show_measurement_texts(texts, basis);
    // The technical dock, when present, is refreshed with each display, so both views show the
    // same measurement.
    if (technical_dock) technical_dock->refresh();
}

// With kDeferredCheckVertices as N: a table of N vertices or fewer, or any call during the timer's
// run, is checked at once and the result is cached with its digest. For a larger table, a matching
// digest with no run pending returns the cached result; otherwise the check is scheduled and the
// last result is returned.
core::GeometryCheck MainWindow::_checked_shape(const std::function<core::GeometryCheck()>& check,
                                               std::size_t vertices, std::optional<std::size_t> input) {
    if (vertices <= kDeferredCheckVertices || _shape_check_now) {
        // A check run now makes a pending deferred run pointless, so the timer is stopped.
        if (_shape_check_timer) _shape_check_timer->stop();
        _shape_check = check();
        _shape_check_input = input;
        return *_shape_check;
    }
    // Nothing the check reads has changed since it last ran, and none is pending.
    if (input && _shape_check && _shape_check_input == input && !(_shape_check_timer && _shape_check_timer->isActive()))
        return *_shape_check;
    // Forgetting the digest keeps an old result from passing as current until the deferred run
    // records a new one.
    _shape_check_input.reset();
    // A large table is checked once the edits pause: every side is binned and sorted,
    // far longer than a frame. Until then the panel keeps the last result.
    if (!_shape_check_timer) {
        // Created once and kept. Later calls restart the same single-shot timer, so a burst of
        // edits delays the check until the edits pause.
        _shape_check_timer = new QTimer(this);
        _shape_check_timer->setSingleShot(true);
        _shape_check_timer->setInterval(kDeferredCheckDelayMs);
        connect(_shape_check_timer, &QTimer::timeout, this, [this] {
            // The flag makes the measurement below run the check at once instead of scheduling
            // itself again.
            _shape_check_now = true;
            // The rows the shown features were built from (moved vertices patched in) are
            // the table's own while no change of rows came after: a million are not read again.
            bool measured = false;
            try {
                const core::UtmZone zone = _feature_zone();
                // The build is reused only when no row change, zone change or conversion came
                // after it.
                if (_shown_build && !_is_converting && _shown_build->revision == table_model.rows_revision() &&
                    _shown_build->zone == zone) {
                    _show_measurements(_shown_build->rows, zone, _shown_build->grouped);
                    measured = true;
                }
            } catch (const std::exception&) {
            }
            // Otherwise the table is read again through the usual path.
            if (!measured) _update_measurements_display();
            // Cleared after either path, so the next call that comes from an edit defers again.
            _shape_check_now = false;
        });
    }
    _shape_check_timer->start();
    // Before any check has run, the panel gets an empty check.
    return _shape_check.value_or(core::GeometryCheck{});
}

void MainWindow::_show_measurement_texts(const core::MeasurementTexts& texts, const QString& basis) {
    // Each log line keeps the level the measurement gave it.
    for (const auto& [level, line] : texts.log) logger().log(level, line);
    if (!texts.stdout_line.isEmpty()) std::cout << texts.stdout_line.toStdString() << std::endl;
    measurement_panel->show_texts(texts, basis);
    // The page's own panel gets the same figures, basis and notices as the window's panel.
    run_page_script(core::measurement_script(texts.distance, texts.area, texts.perimeter));
    const auto js_string = [](const QString& text) {
        // Encodes a one-element JSON array and strips the brackets, which leaves a quoted and
        // escaped JavaScript string. For example, the text a"b becomes "a\"b".
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    };
    run_page_script(QStringLiteral("window.setMeasurementBasis && window.setMeasurementBasis(%1);").arg(js_string(basis)));
    // Rows left out and faults of shape share the panel's warning line.
    QStringList notices;
    // Empty notices are skipped so the page gets no blank lines; the rest are joined with a
    // newline.
    for (const QString& notice : {texts.excluded, texts.geometry})
        if (!notice.isEmpty()) notices << notice;
    run_page_script(QStringLiteral("window.setExcludedRows && window.setExcludedRows(%1);")
                        .arg(js_string(notices.join(QLatin1Char('\n')))));
}

// A new unit redoes the whole display, because the texts carry the unit.
void MainWindow::_on_unit_changed() { _update_measurements_display(); }

// ---- edit mode ----

void MainWindow::_toggle_edit_mode(bool enabled) {
    _edit_mode = enabled;
    logger().info(QStringLiteral("Edit mode %1").arg(enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    // Undo and redo follow the undo stack (_update_undo_actions), in and out of edit mode.
    QAction* editing[] = {action_add_vertex, action_accept, action_cancel};
    if (enabled) {
        action_edit->setText(QStringLiteral("Editar Geometrías (Activo)"));
        logger().info(QStringLiteral("Modo de edición activado - Arrastre los puntos para editar"));
        // The rows and box texts at the moment editing starts are what cancel restores.
        _save_table_state();
        for (QAction* action : editing) action->setEnabled(true);
        action_add_vertex->setToolTip(QStringLiteral("Click para activar modo añadir vértice por clic en mapa"));
        action_accept->setToolTip(QStringLiteral("Aceptar todos los cambios realizados"));
        action_cancel->setToolTip(QStringLiteral("Cancelar todos los cambios y restaurar estado original"));
    } else {
        action_edit->setText(QStringLiteral("Editar Geometrías"));
        logger().info(QStringLiteral("Modo de edición desactivado"));
        for (QAction* action : editing) action->setEnabled(false);
        // Leaving edit mode also ends add-vertex mode, clearing both the action's check and the
        // flag.
        action_add_vertex->setChecked(false);
        for (QAction* action : editing)
            action->setToolTip(QStringLiteral("Presione el botón de edición para habilitar"));
        _add_vertex_mode = false;
        // Leaving by any route drops the snapshot, so a later restore finds nothing and only logs
        // a warning.
        _original_table_state.reset();
    }
    try {
        // The scene and the page are redrawn so vertices appear, or stop appearing, as draggable.
        // A failure is logged, and _edit_mode keeps its new value.
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
        if (chk_mapbase->isChecked()) _update_web_features(&manager);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error toggling edit mode: %1").arg(what(e)));
    }
    // Sent even when the redraw failed, so the page's editable state follows the flag.
    run_page_script(QStringLiteral("if (typeof setEditable === 'function') { setEditable(%1); }").arg(js_flag(enabled)));
}

void MainWindow::_handle_drag_start(const QString& point_id, const QString& lat, const QString& lon) {
    // The previous drag's start is cleared first, so after a refused start the drag end has
    // nothing to apply.
    _drag_start_pos.reset();
    _drag_start_id.clear();
    if (!_edit_mode) {
        logger().warning(QStringLiteral("Drag start of point %1 ignored: edit mode is off").arg(point_id));
        return;
    }
    // Unreadable texts give no position and an unknown point gives row -1; either way the drag is
    // ignored.
    const std::optional<app::LatLon> at = app::page_position(lat, lon);
    if (!at || _row_of_point(point_id) < 0) {
        logger().warning(QStringLiteral("Drag start of point %1 ignored: (%2, %3)").arg(point_id, lat, lon));
        return;
    }
    _drag_start_pos = std::make_pair(at->lat, at->lon);
    _drag_start_id = point_id;
    // A copy of the row taken before any live update, used to undo or restore the row when the
    // drag ends.
    _drag_start_row = table_model.row(_row_of_point(point_id));
}

void MainWindow::_handle_map_point_update_live(const QString& point_id, const QString& lat, const QString& lon) {
    if (!_edit_mode) {
        logger().warning(QStringLiteral("Live update of point %1 ignored: edit mode is off").arg(point_id));
        return;
    }
    // Without a clock every call reads 0.
    const double now = _clock ? _clock() : 0.0;
    // For example, with the last accepted update at 1.000, a call at 1.010 is dropped and one at
    // 1.020 is applied.
    if (now - _last_live_update_time < 0.0167) return;
    _last_live_update_time = now;
    try {
        // Unlike page_position, this throws on bad text; the message is logged and the table is
        // not touched.
        const app::LatLon at = app::checked_page_position(lat, lon, /*say_latitude=*/true);
        _apply_point_update(point_id, at.lat, at.lon);
        // The measurements follow the vertex while it moves, but no undo step is made yet.
        _update_measurements_display();
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error in live update: %1").arg(what(e)));
    }
}

void MainWindow::_handle_map_point_update(const QString& point_id, const QString& lat, const QString& lon) {
    // The final update is treated like a live one, throttling included.
    _handle_map_point_update_live(point_id, lat, lon);
}

void MainWindow::_handle_drag_end(const QString& point_id, const QString& lat, const QString& lon) {
    if (!_edit_mode) {
        logger().warning(QStringLiteral("Drag end of point %1 ignored: edit mode is off").arg(point_id));
        return;
    }
    // No recorded start means the start was refused, or this end was already handled.
    if (!_drag_start_pos) return;
    const auto [start_lat, start_lon] = *_drag_start_pos;
    const QString start_id = _drag_start_id;
    std::optional<core::TableRow> start_row = _drag_start_row;
    // The start is cleared before anything can fail, so a second end for the same drag is ignored.
    _drag_start_pos.reset();
    _drag_start_id.clear();
    _drag_start_row.reset();

    const int row = _row_of_point(point_id);
    // The decision is also told whether the row now found for the point still has the start row's
    // key, which tells whether the table was reordered during the drag.
    const app::DragEndDecision decision = app::decide_drag_end(
        {point_id, lat, lon, start_id, {start_lat, start_lon}, start_row.has_value(), row,
         row >= 0 && start_row && table_model.row(row).key == start_row->key});
    QString refusal = decision.refusal;
    std::optional<core::TableRow> end_row;
    if (refusal.isEmpty()) {
        try {
            // A position the table cannot take throws, and its message becomes the refusal.
            end_row = app::moved_row(table_model, row, decision.position.lat, decision.position.lon);
        } catch (const std::exception& e) {
            refusal = what(e);
        }
    }
    if (refusal.isEmpty()) {
        // An unmoved drag adds no step. Rows changed by live updates are written back directly,
        // and only when they actually differ.
        if (decision.kind == app::DragEndDecision::Kind::Unmoved) {
            // Live updates may have written the row; the drag ends where it began.
            if (table_model.row(row) != *start_row) {
                table_rows->set_row(row, *start_row);
                _refresh();
            }
            return;
        }
        // Live updates wrote the row without a step; the step goes from the start to the end.
        table_rows->set_row(row, *start_row);
        std::vector<RowSplice> splices;
        // With the row back at its start, the command records the move from start to end, so one
        // undo returns the vertex to where the drag began.
        splices.push_back({row, {*start_row}, {*end_row}});
        auto* command = new CommandTableChange(this, QStringLiteral("Mover punto %1").arg(table_model.row(row).id),
                                               std::move(splices), true);
        undo_stack->push(command);
        return;
    }
    logger().warning(QStringLiteral("Drag of point %1 not applied: %2").arg(point_id, refusal));
    // The page has already drawn the vertex where it was dropped; show the table again.
    // Live updates may have moved the vertex whose drag started: put its row back.
    const int start_index = start_row ? table_model.index_of(start_row->key) : -1;
    if (start_index >= 0 && table_model.row(start_index) != *start_row) {
        table_rows->set_row(start_index, *start_row);
    }
    // Redrawing from the table moves the page's vertex back, whatever the refusal was.
    _refresh();
}

void MainWindow::_apply_point_update(const QString& point_id, double lat, double lon) {
    const int row = _row_of_point(point_id);
    if (row < 0) return;
    const utils::RowTexts old = table_model.texts(row);
    // Written straight into the rows, with no undo step; the drag end makes the step.
    table_rows->set_row(row, app::moved_row(table_model, row, lat, lon));
    const utils::RowTexts& now = table_model.texts(row);
    logger().debug(QStringLiteral("Updated point %1 in table row %2: (%3, %4) → (%5, %6)")
                       .arg(point_id, QString::number(row), old.x, old.y, now.x, now.y));
}

void MainWindow::_save_table_state() {
    // The rows are saved together with the three boxes' texts, so cancel can show them again in
    // their system.
    _original_table_state = table_model.rows();
    _original_coord_system = cb_coord_system->currentText();
    _original_zone = cb_zona->currentText();
    _original_hemisphere = cb_hemisferio->currentText();
    logger().info(QStringLiteral("Saved table state: %1 rows, system=%2")
                      .arg(table_model.row_count())
                      .arg(*_original_coord_system));
}

void MainWindow::_restore_table_state() {
    // An empty snapshot counts as none: there is nothing to restore.
    if (!_original_table_state || _original_table_state->empty()) {
        logger().warning(QStringLiteral("No saved state to restore"));
        return;
    }
    // The selectors first: the rows must be shown in the system they were saved in.
    auto select = [](QComboBox* box, const std::optional<QString>& text) {
        // A missing text, or one the box no longer lists, leaves the box as it is.
        if (!text) return;
        const int index = box->findText(*text);
        if (index >= 0) box->setCurrentIndex(index);
    };
    select(cb_zona, _original_zone);
    select(cb_hemisferio, _original_hemisphere);
    select(cb_coord_system, _original_coord_system);

    // One undoable step back to the saved rows.
    std::vector<RowSplice> splices;
    // One splice from row 0 replaces every current row with the saved ones. It is pushed as a
    // single step, so the cancel itself can be undone.
    splices.push_back({0, table_model.rows(), *_original_table_state});
    _push_table_change(QStringLiteral("Cancelar cambios"), std::move(splices));
    logger().info(QStringLiteral("Restored table state: %1 rows").arg(_original_table_state->size()));
}

void MainWindow::_on_accept_changes() {
    if (!_edit_mode) return;
    const auto answer = question(this, QStringLiteral("Aceptar Cambios"),
                                 QStringLiteral("¿Confirmar todos los cambios realizados?\n\n"
                                                "Esto saldrá del modo de edición y dejará los cambios en "
                                                "la tabla; para conservarlos en un archivo, use \"Guardar\"."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return;
    // The snapshot is dropped before edit mode is left, so nothing can restore the old rows
    // afterwards.
    _original_table_state.reset();
    _original_coord_system.reset();
    _original_zone.reset();
    _original_hemisphere.reset();
    action_edit->setChecked(false);
    // Nothing was written: the table keeps its unsaved mark until a save.
    logger().info(QStringLiteral("Changes accepted, exited edit mode"));
    statusBar()->showMessage(QStringLiteral("Cambios aceptados"), 3000);
}

void MainWindow::_on_cancel_changes() {
    if (!_edit_mode) return;
    // No is the default button here, so pressing Enter keeps the edits.
    const auto answer = question(this, QStringLiteral("Cancelar Cambios"),
                                 QStringLiteral("¿Descartar todos los cambios realizados en modo edición?\n\n"
                                                "Esto restaurará el estado original de la tabla."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Warning);
    if (answer != QMessageBox::Yes) return;
    // The rows are restored before the edit action is unchecked, while the snapshot still exists.
    _restore_table_state();
    action_edit->setChecked(false);
    logger().info(QStringLiteral("Changes canceled, restored original state"));
    statusBar()->showMessage(QStringLiteral("Cambios cancelados, estado restaurado"), 3000);
}

// ---- adding vertices ----

void MainWindow::_on_add_vertex(bool checked) {
    if (!_edit_mode) {
        warning(this, QStringLiteral("Modo de edición desactivado"),
                QStringLiteral("Active el modo de edición para añadir vértices."));
        // The action is unchecked again, so its state matches the refusal.
        action_add_vertex->setChecked(false);
        return;
    }
    // The page is told to take clicks as new vertices only while this flag is set.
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
    // Both flags are needed; a click that arrives after either was turned off is ignored.
    if (!_add_vertex_mode || !_edit_mode) {
        logger().warning(QStringLiteral("Received add_vertex_at but mode is not active"));
        return;
    }
    try {
        const app::LatLon at = app::checked_page_position(lat, lon, /*say_latitude=*/false);
        // The longitude is wrapped before conversion, so a click beyond the date line lands in
        // range.
        const utils::RowTexts texts =
            app::table_texts_for_position(table_model, at.lat, core::wrap_longitude(at.lon));
        // Where the vertex goes depends on the table's current row, the row the status message
        // asks the user to select.
        const app::InsertedVertex inserted = app::inserted_vertex(table_model, table->currentRow(), texts.x, texts.y);
        const int row = inserted.row;
        std::vector<RowSplice> splices;
        splices.push_back(inserted.splice);
        // The step and the messages use one-based row numbers, as the user sees them.
        _push_table_change(QStringLiteral("Añadir vértice %1").arg(row + 1), std::move(splices));
        logger().info(QStringLiteral("Added vertex at row %1: (%2, %3)").arg(QString::number(row + 1), texts.x, texts.y));
        statusBar()->showMessage(QStringLiteral("Vértice añadido en fila %1").arg(row + 1), 2000);
        table->setCurrentCell(row, 1);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error adding vertex from map click: %1").arg(what(e)));
        warning(this, QStringLiteral("Error"), QStringLiteral("No se pudo añadir el vértice:\n%1").arg(what(e)));
    }
}

// The units are read from the unit box's text each time they are needed.
core::Units MainWindow::_units() const { return core::units_from_name(cb_units->currentText()); }

}  // namespace terravant::ui
