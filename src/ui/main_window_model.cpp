// The table model behind the widget: the one writer of cells, undoable changes and the
// one refresh of features, canvas, map and measurement panel.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QItemSelectionModel>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <map>

#include "app/table_edits.h"
#include "core/coordinate_manager.h"
#include "core/exceptions.h"
#include "core/measurement_texts.h"
#include "core/row_labels.h"
#include "core/utm_zone.h"
#include "ui/command_table_change.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/main_window.h"
#include "ui/row_keys.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

}  // namespace

namespace {

// A side's length as the full measurement takes it.
double side(const core::Coord& a, const core::Coord& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// The rows a change only moves: the same rows, keys and IDs before and after, some texts
// changed. Empty when the change does more.
std::vector<core::RowKey> moved_rows(const std::vector<MainWindow::RowSplice>& splices) {
    std::vector<core::RowKey> out;
    for (const MainWindow::RowSplice& s : splices) {
        if (s.before.size() != s.after.size()) return {};
        for (std::size_t k = 0; k < s.before.size(); ++k) {
            const core::TableRow& a = s.before[k];
            const core::TableRow& b = s.after[k];
            if (a.key != b.key || a.id != b.id) return {};
            if (!(a.source == b.source)) out.push_back(a.key);
        }
    }
    return out;
}

}  // namespace

void CommandTableChange::apply(bool forward) {
    // Undo and redo run from key presses and toolbar clicks: nothing may escape.
    try {
        // Only a change to the table as last shown can be shown by patching.
        const bool shown = window_->_shown_build && window_->_shown_build->revision == window_->table_model.rows_revision();
        window_->_apply_splices(splices_, forward);
        // The push's own redo follows a typed cell: the rule for edit mode holds then.
        if (refresh_ || !first_) {
            if (shown) window_->_moved_keys = moved_rows(splices_);
            window_->_refresh();
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error applying table change: %1").arg(QString::fromUtf8(e.what())));
    }
    first_ = false;
}

core::UtmZone MainWindow::_feature_zone() {
    if (table_model.system() == utils::CoordinateSystemType::UTM && table_model.grid() == 0) {
        // The boxes are the user's: a zone text they cannot hold fails the build.
        const core::UtmZone zone = core::parse_utm_zone(cb_zona->currentText(), cb_hemisferio->currentText());
        if (!(zone == table_model.zone())) table_model.set_zone(zone);
        return zone;
    }
    // Degrees and Web Mercator say nothing of a zone: figures are measured in the zone
    // of the vertices' centre, never in one far from the parcel. The boxes stay the
    // user's: they say which zone a switch back to UTM writes.
    const auto choice = table_model.zone_choice();
    if (!choice) return table_model.zone();
    return choice->utm;
}

void MainWindow::_apply_splices(const std::vector<RowSplice>& splices, bool forward) {
    auto apply = [this](const RowSplice& s, const std::vector<core::TableRow>& out,
                        const std::vector<core::TableRow>& in) {
        table_rows->splice(s.first, static_cast<int>(out.size()), in);
    };
    if (forward) {
        for (const RowSplice& s : splices) apply(s, s.before, s.after);
    } else {
        for (auto it = splices.rbegin(); it != splices.rend(); ++it) apply(*it, it->after, it->before);
    }
}

void MainWindow::_push_table_change(const QString& text, std::vector<RowSplice> splices, bool refresh) {
    if (splices.empty()) return;
    undo_stack->push(new CommandTableChange(this, text, std::move(splices), refresh));
}

void MainWindow::_load_rows(const QList<QStringList>& rows) {
    // The rows are in the system and zone the boxes show.
    _shape_check.reset();  // another table: the last shape check says nothing of it
    const auto system = utils::coordinate_system_from_name(cb_coord_system->currentText());
    core::UtmZone zone = table_model.zone();
    try {
        zone = core::parse_utm_zone(cb_zona->currentText(), cb_hemisferio->currentText());
    } catch (const std::invalid_argument&) {
    }
    const auto shown_system = system.value_or(table_model.system());
    // A national grid's entry keeps the table in its grid.
    const int grid = system ? 0 : table_model.grid();
    if (system || grid) _prev_coord_system = cb_coord_system->currentText();
    std::vector<core::TableRow> model_rows;
    model_rows.reserve(static_cast<std::size_t>(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList& cells = rows[i];
        QString id = cells.value(0);
        if (id.isEmpty()) id = QString::number(i + 1);
        model_rows.push_back({table_model.new_key(), id, {shown_system, cells.value(1), cells.value(2), zone, grid}});
    }
    if (model_rows.empty())
        model_rows.push_back({table_model.new_key(), QStringLiteral("1"), {shown_system, {}, {}, zone, grid}});
    table_rows->reset(std::move(model_rows), shown_system, zone, grid);
}

void MainWindow::_refresh() {
    const std::vector<core::RowKey> moved = std::move(_moved_keys);
    _moved_keys.clear();
    if (_batch_depth > 0) {
        _batch_rebuild_pending = true;
        return;
    }
    try {
        // The rows are read once: features, canvas, map and panel all show the same vertices.
        const core::UtmZone zone = _feature_zone();
        if (!moved.empty() && !_is_converting && _refresh_moved(zone, moved)) return;
        _shown_build.reset();
        core::KeyedUtm rows = table_model.utm_coordinates(zone);
        core::CoordinateManager manager =
            _is_converting ? core::CoordinateManager(zone.hemisphere(), zone.zone) : _features_from_rows(rows, zone);
        _redraw_scene(&manager);
        const bool grouped = core::ids_are_grouped(rows.ids);
        _show_measurements(rows, zone, grouped);
        _shown_features = std::move(manager);
        if (!_is_converting)
            _shown_build = ShownBuild{std::move(rows), zone, chk_punto->isChecked(), chk_polilinea->isChecked(),
                                      chk_poligono->isChecked(), grouped, table_model.rows_revision()};
    } catch (const std::invalid_argument& e) {
        _shown_build.reset();
        std::cout << "Error al construir features para preview: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        // PROJ and the utilities fail with their own family: nothing may reach the event loop.
        logger().error(QStringLiteral("Error al construir features para preview: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool MainWindow::_refresh_moved(const core::UtmZone& zone, const std::vector<core::RowKey>& moved) {
    // Only a table of one feature whose rows all stay vertices is patched; anything else
    // (grouped IDs, a row that stops or starts reading, other boxes) is built again.
    if (!_shown_build || !_shown_features || !(_shown_build->zone == zone)) return false;
    ShownBuild& shown = *_shown_build;
    if (shown.points != chk_punto->isChecked() || shown.polyline != chk_polilinea->isChecked() ||
        shown.polygon != chk_poligono->isChecked())
        return false;
    const std::size_t n = shown.rows.coords.size();
    if (n == 0 || shown.grouped || shown.rows.rows.size() != n) return false;
    std::vector<std::pair<std::size_t, core::Coord>> placed;
    for (const core::RowKey key : moved) {
        const int r = table_model.index_of(key);
        const auto found = std::lower_bound(shown.rows.rows.begin(), shown.rows.rows.end(), r);
        if (r < 0 || found == shown.rows.rows.end() || *found != r) return false;
        const auto at = table_model.utm_of(r, zone);
        if (!at) return false;
        placed.emplace_back(std::size_t(found - shown.rows.rows.begin()), *at);
    }

    // The outlines share one vertex list.
    std::vector<core::Feature>& features = _shown_features->features;
    // The points, one a row, come first: the outlines are the few features after them.
    const std::size_t first_outline = shown.points ? n : 0;
    if (features.size() < first_outline ||
        (shown.points && (features.front().type != core::GeometryKind::Point ||
                          features[first_outline - 1].type != core::GeometryKind::Point)))
        return false;
    core::SharedCoords list;
    long holders = 0;
    for (std::size_t i = first_outline; i < features.size(); ++i) {
        const core::Feature& f = features[i];
        if (f.type == core::GeometryKind::Point || !f.coords || f.coords->size() != n) continue;
        if (!list) list = f.coords;
        if (f.coords != list) return false;
        ++holders;
    }
    if (shown.points)
        for (const auto& [v, c] : placed)
            if (v >= features.size() || features[v].type != core::GeometryKind::Point) return false;

    // Planar figures follow the moved vertices (their sides out and in again) instead of
    // a pass over a large table; the deferred check measures it all once the edits pause.
    const bool geodesic = chk_geodesic && chk_geodesic->isChecked();
    const core::CoordList& before = shown.rows.coords;
    const bool follow = n > kDeferredCheckVertices && !geodesic && !(n >= 3 && before.front() == before.back());
    if (follow && !shown.sums) {
        // As the full measurement does: products from a vertex of the ring, not from the
        // grid's origin millions of metres away.
        const core::Coord o = before[0];
        double length = 0, twice = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) length += side(before[i - 1], before[i]);
            const core::Coord& a = before[i];
            const core::Coord& b = before[i + 1 < n ? i + 1 : 0];
            twice += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
        }
        shown.sums = std::make_pair(length, twice);
        shown.origin = o;
    }
    if (!follow) shown.sums.reset();
    core::CoordList& coords = shown.rows.coords;
    const auto sides = [&](std::size_t v, double sign) {
        if (!shown.sums) return;
        auto& [length, twice] = *shown.sums;
        const core::Coord& c = coords[v];
        if (v > 0) length += sign * side(coords[v - 1], c);
        if (v + 1 < n) length += sign * side(c, coords[v + 1]);
        const core::Coord& o = shown.origin;
        const double cx = c.x - o.x, cy = c.y - o.y;
        const double px = coords[(v + n - 1) % n].x - o.x, py = coords[(v + n - 1) % n].y - o.y;
        const double qx = coords[(v + 1) % n].x - o.x, qy = coords[(v + 1) % n].y - o.y;
        twice += sign * ((px * cy - cx * py) + (cx * qy - qx * cy));
    };
    for (const auto& [v, c] : placed) {
        sides(v, -1);
        coords[v] = c;
        sides(v, +1);
    }
    // A ring closed by repeating its first vertex is measured without the repeat.
    if (n >= 3 && coords.front() == coords.back()) shown.sums.reset();
    // The page's reduced copy is made again below; it must not count as a holder here.
    const bool web_reduced = _web_source.has_value();
    _web_source.reset();
    // Nobody else holds the list: the moved vertices are written into it, not into a copy.
    if (list) {
        if (list.use_count() == holders + 1) {
            auto& shared = const_cast<core::CoordList&>(*list);
            for (const auto& [v, c] : placed) shared[v] = c;
        } else {
            core::SharedCoords copy = std::make_shared<const core::CoordList>(coords);
            for (std::size_t i = first_outline; i < features.size(); ++i)
                if (features[i].coords == list) features[i].coords = copy;
        }
    }
    if (shown.points)
        for (const auto& [v, c] : placed) features[v].coords = std::make_shared<const core::CoordList>(1, c);
    std::vector<std::size_t> vertices;
    for (const auto& [v, c] : placed) vertices.push_back(v);
    shown.revision = table_model.rows_revision();

    const CanvasScene::Style style{chk_punto->isChecked(), point_size * draw_scale, font_size * draw_scale};
    if (!scene->draw_moved(features, style, vertices)) scene->draw(features, style);
    bool on_page = true;
    if (web_reduced) {
        _web_source = *_shown_features;
        for (const core::RowKey key : moved)
            on_page = on_page && std::binary_search(_web_sent_keys.begin(), _web_sent_keys.end(), key);
        // A vertex the page left out for its view: the page gets the view again.
        if (!on_page && chk_mapbase->isChecked()) _send_web_detail(false);
    }
    if (chk_mapbase->isChecked() && on_page) {
        // The page moves the vertices it holds.
        QStringList moves;
        for (const core::RowKey key : moved) {
            const auto at = table_model.position(table_model.index_of(key));
            if (!at) continue;
            moves << QStringLiteral("['rk%1',%2,%3]")
                         .arg(key)
                         .arg(at->y, 0, 'g', 17)
                         .arg(at->x, 0, 'g', 17);
        }
        run_page_script(QStringLiteral("window.moveVertices && window.moveVertices([%1]);").arg(moves.join(',')));
    }
    if (shown.sums) {
        core::FeatureMeasurement measured;
        const auto& [length, twice] = *shown.sums;
        const std::optional<double> area = n >= 3 ? std::optional<double>(std::fabs(twice) / 2.0) : std::nullopt;
        const std::optional<double> perimeter =
            n >= 3 ? std::optional<double>(length + side(coords[n - 1], coords[0])) : std::nullopt;
        measured.texts.excluded = core::excluded_rows_text(shown.rows.excluded);
        core::write_figure_texts(measured.texts, length, area, perimeter, _units(), !shown.rows.excluded.empty());
        measured.figures = core::MeasuredFigures{length, perimeter, area};
        _show_measurements(shown.rows, zone, false, &measured);
    } else {
        _show_measurements(shown.rows, zone, false);
    }
    return true;
}

int MainWindow::_row_of_point(const QString& point_id) const {
    if (const auto key = parse_row_key(point_id)) {
        const int row = table_model.index_of(*key);
        if (row >= 0) return row;
    }
    for (int r = 0; r < table_model.row_count(); ++r)
        if (table_model.row(r).id == point_id) return r;
    return -1;
}

void MainWindow::_delete_selected_cells() {
    // Only the selected coordinate columns are cleared, row by row.
    std::map<int, std::pair<bool, bool>> rows;
    for (const QItemSelectionRange& range : table->selectionModel()->selection()) {
        if (range.right() < 1) continue;  // the ID column alone holds nothing to clear
        for (int r = range.top(); r <= range.bottom(); ++r) {
            auto& [clear_x, clear_y] = rows[r];
            clear_x = clear_x || (range.left() <= 1 && range.right() >= 1);
            clear_y = clear_y || (range.left() <= 2 && range.right() >= 2);
        }
    }
    std::vector<RowSplice> splices = app::cleared_cells(table_model, rows);
    _push_table_change(QStringLiteral("Borrar celdas"), std::move(splices));
}

void MainWindow::_undo() {
    if (QWidget* editor = table->indexWidget(table->currentIndex())) {
        Q_UNUSED(editor);
        return;  // the editor has its own undo
    }
    undo_stack->undo();
}

void MainWindow::_redo() {
    if (table->indexWidget(table->currentIndex())) return;
    undo_stack->redo();
}

QString MainWindow::cell_text(int row, int column) const {
    return table_rows->index(row, column).data(Qt::DisplayRole).toString();
}

void MainWindow::commit_cell(int row, int column, const QString& text) {
    table_rows->setData(table_rows->index(row, column), text, Qt::EditRole);
}

}  // namespace terravant::ui
