// The table model behind the widget: the one writer of cells, undoable changes and the
// one refresh of features, canvas, map and measurement panel.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QItemSelectionModel>
#include <QUndoStack>
#include <exception>
#include <iostream>
#include <map>

#include "app/table_edits.h"
#include "core/coordinate_manager.h"
#include "core/exceptions.h"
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

void CommandTableChange::apply(bool forward) {
    // Undo and redo run from key presses and toolbar clicks: nothing may escape.
    try {
        window_->_apply_splices(splices_, forward);
        // The push's own redo follows a typed cell: the rule for edit mode holds then.
        if (refresh_ || !first_) window_->_refresh();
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
    const auto choice = core::utm_zone_for(table_model.positions());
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
    if (_batch_depth > 0) {
        _batch_rebuild_pending = true;
        return;
    }
    try {
        // The rows are read once: features, canvas, map and panel all show the same vertices.
        const core::UtmZone zone = _feature_zone();
        const core::KeyedUtm rows = table_model.utm_coordinates(zone);
        core::CoordinateManager manager =
            _is_converting ? core::CoordinateManager(zone.hemisphere(), zone.zone) : _features_from_rows(rows, zone);
        _redraw_scene(&manager);
        _show_measurements(rows, zone);
        _shown_features = std::move(manager);
    } catch (const std::invalid_argument& e) {
        std::cout << "Error al construir features para preview: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        // PROJ and the utilities fail with their own family: nothing may reach the event loop.
        logger().error(QStringLiteral("Error al construir features para preview: %1").arg(QString::fromUtf8(e.what())));
    }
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
