/*
 * Implements WindowProbe by forwarding each call to the MainWindow it wraps, reading and writing
 * that window's private members and methods directly. The widget getters return the window's own
 * pointers unchanged. The step methods call the same handlers that the toolbar, the table keys and
 * the map page reach. state() copies the window's fields into a WindowState, and the setters
 * change single fields without running anything else.
 */
#include "ui/window_probe.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <stdexcept>

#include "ui/main_window.h"

namespace terravant::ui {

// Each getter returns the window member of the same name.
QComboBox* WindowProbe::cb_coord_system() const { return w_.cb_coord_system; }
QComboBox* WindowProbe::cb_zona() const { return w_.cb_zona; }
QComboBox* WindowProbe::cb_hemisferio() const { return w_.cb_hemisferio; }
QLabel* WindowProbe::lbl_zona() const { return w_.lbl_zona; }
QLabel* WindowProbe::lbl_hemisferio() const { return w_.lbl_hemisferio; }
QLabel* WindowProbe::lbl_zone_hint() const { return w_.lbl_zone_hint; }
QLabel* WindowProbe::lbl_system_notice() const { return w_.lbl_system_notice; }
QComboBox* WindowProbe::cb_units() const { return w_.cb_units; }
QComboBox* WindowProbe::cb_format() const { return w_.cb_format; }
QLineEdit* WindowProbe::le_nombre() const { return w_.le_nombre; }
QCheckBox* WindowProbe::chk_punto() const { return w_.chk_punto; }
QCheckBox* WindowProbe::chk_polilinea() const { return w_.chk_polilinea; }
QCheckBox* WindowProbe::chk_poligono() const { return w_.chk_poligono; }
QCheckBox* WindowProbe::chk_mapbase() const { return w_.chk_mapbase; }
QCheckBox* WindowProbe::chk_geodesic() const { return w_.chk_geodesic; }
CoordTable* WindowProbe::table() const { return w_.table; }
CoordTableModel* WindowProbe::table_rows() const { return w_.table_rows; }
CoordinateValidationDelegate* WindowProbe::coord_validator() const { return w_.coord_validator; }
CanvasView* WindowProbe::canvas() const { return w_.canvas; }
CanvasScene* WindowProbe::scene() const { return w_.scene; }
QWebEngineView* WindowProbe::web_view() const { return w_.web_view; }
TerravantWebPage* WindowProbe::web_page() const { return w_.web_page; }
QStackedLayout* WindowProbe::stack() const { return w_.stack; }
MeasurementPanel* WindowProbe::measurement_panel() const { return w_.measurement_panel; }
TechnicalTableDock* WindowProbe::technical_dock() const { return w_.technical_dock; }
QUndoStack* WindowProbe::undo_stack() const { return w_.undo_stack; }
QAction* WindowProbe::action_canvas() const { return w_.action_canvas; }
QAction* WindowProbe::action_edit() const { return w_.action_edit; }
QAction* WindowProbe::action_undo() const { return w_.action_undo; }
QAction* WindowProbe::action_redo() const { return w_.action_redo; }
QAction* WindowProbe::action_add_vertex() const { return w_.action_add_vertex; }
QAction* WindowProbe::action_accept() const { return w_.action_accept; }
QAction* WindowProbe::action_cancel() const { return w_.action_cancel; }
QAction* WindowProbe::action_google_maps() const { return w_.action_google_maps; }
QAction* WindowProbe::action_modo() const { return w_.action_modo; }

// Searches every QToolBar child of the window and triggers only the first action whose text
// matches exactly; an action on no toolbar is not found, so the call throws.
void WindowProbe::trigger(const QString& text) const {
    for (const QToolBar* bar : w_.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->text() == text) {
                action->trigger();
                return;
            }
    throw std::logic_error("no toolbar action named " + text.toStdString());
}

// The window's own model by reference, not a copy.
core::TableModel& WindowProbe::table_model() const { return w_.table_model; }

QString WindowProbe::cell_text(int row, int column) const { return w_.cell_text(row, column); }
void WindowProbe::commit_cell(int row, int column, const QString& text) const { w_.commit_cell(row, column, text); }

void WindowProbe::load_rows(const QList<QStringList>& rows) const { w_._load_rows(rows); }
void WindowProbe::new_project() const { w_._on_new(); }
void WindowProbe::copy() const { w_._copy_selection(); }
void WindowProbe::paste() const { w_._paste_to_table(); }
void WindowProbe::delete_cells() const { w_._delete_selected_cells(); }
void WindowProbe::add_row() const { w_._add_row(); }
void WindowProbe::delete_row() const { w_._delete_row(); }
void WindowProbe::undo() const { w_._undo(); }
void WindowProbe::redo() const { w_._redo(); }

// The splices are moved on, so the caller's vector is consumed.
void WindowProbe::push_change(const QString& text, std::vector<app::RowSplice> splices, bool refresh) const {
    w_._push_table_change(text, std::move(splices), refresh);
}

core::CoordinateManager WindowProbe::build_features() const { return w_._build_manager_from_table(); }
// A reference to the window's own member, so it shows later changes rather than a copy.
const std::optional<core::CoordinateManager>& WindowProbe::shown_features() const { return w_._shown_features; }
core::UtmZone WindowProbe::feature_zone() const { return w_._feature_zone(); }
void WindowProbe::redraw(const core::CoordinateManager* manager) const { w_._redraw_scene(manager); }
// Passes the empty text to _rebuild_and_redraw.
void WindowProbe::rebuild_and_redraw() const { w_._rebuild_and_redraw(""); }
void WindowProbe::refresh() const { w_._refresh(); }
void WindowProbe::update_measurements() const { w_._update_measurements_display(); }
void WindowProbe::send_features(const core::CoordinateManager* manager) const { w_._update_web_features(manager); }
void WindowProbe::run_page_script(const QString& script) const { w_.run_page_script(script); }

// The bridge and the page's scheme and console paths call these same handlers with texts, so a
// test can send the empty text the way a non-numeric page value arrives.
void WindowProbe::drag_start(const QString& id, const QString& lat, const QString& lon) const {
    w_._handle_drag_start(id, lat, lon);
}
void WindowProbe::drag_live(const QString& id, const QString& lat, const QString& lon) const {
    w_._handle_map_point_update_live(id, lat, lon);
}
void WindowProbe::drag_end(const QString& id, const QString& lat, const QString& lon) const {
    w_._handle_drag_end(id, lat, lon);
}
void WindowProbe::add_vertex_at(const QString& lat, const QString& lon) const { w_._handle_add_vertex_at(lat, lon); }
void WindowProbe::accept_changes() const { w_._on_accept_changes(); }
void WindowProbe::cancel_changes() const { w_._on_cancel_changes(); }

// Copies each field as it stands at the call; later changes in the window do not reach the
// returned struct.
WindowState WindowProbe::state() const {
    WindowState s;
    s._edit_mode = w_._edit_mode;
    s._add_vertex_mode = w_._add_vertex_mode;
    s._is_converting = w_._is_converting;
    s._has_imported_data = w_._has_imported_data;
    s._import_zone = w_._import_zone;
    s._import_hemisphere = w_._import_hemisphere;
    s._prev_coord_system = w_._prev_coord_system;
    s._modo_oscuro = w_._modo_oscuro;
    s.draw_scale = w_.draw_scale;
    s.point_size = w_.point_size;
    s.font_size = w_.font_size;
    s._drag_start_pos = w_._drag_start_pos;
    // Only whether a snapshot exists is reported, not its contents.
    s.has_original_table_state = w_._original_table_state.has_value();
    s._original_coord_system = w_._original_coord_system;
    s._feature_kinds = w_._feature_kinds;
    s.batch_rebuild_pending = w_._batch_rebuild_pending;
    // Pending only when the timer exists and is running; a null timer counts as not pending.
    s.shape_check_pending = w_._shape_check_timer && w_._shape_check_timer->isActive();
    // True only when a shown build exists and its sums member tests true.
    s.moves_patched = w_._shown_build && w_._shown_build->sums;
    return s;
}

// Only the field changes; the snapshot that has_original_table_state reports does not follow it.
void WindowProbe::set_edit_flag(bool on) const { w_._edit_mode = on; }
void WindowProbe::set_add_vertex_flag(bool on) const { w_._add_vertex_mode = on; }
void WindowProbe::set_converting(bool on) const { w_._is_converting = on; }
void WindowProbe::set_drag_start(std::optional<std::pair<double, double>> lat_lon) const {
    w_._drag_start_pos = lat_lon;
}

// Replaces the throttle's clock. restart sets the last live update time to 0.0, so the next live
// drag is measured from zero.
void WindowProbe::set_clock(std::function<double()> clock, bool restart) const {
    w_._clock = std::move(clock);
    if (restart) w_._last_live_update_time = 0.0;
}

void WindowProbe::set_drawing(double draw_scale, int point_size, int font_size) const {
    w_.draw_scale = draw_scale;
    w_.point_size = point_size;
    w_.font_size = font_size;
}

void WindowProbe::set_progress_delay_ms(int ms) const { w_._progress_delay_ms = ms; }

// All three are set together, so a nullopt clears the import zone or hemisphere.
void WindowProbe::set_import_state(std::optional<int> zone, std::optional<QString> hemisphere, bool imported) const {
    w_._import_zone = zone;
    w_._import_hemisphere = std::move(hemisphere);
    w_._has_imported_data = imported;
}

// Clears both in place; nothing else of the project, such as the table rows, is touched.
void WindowProbe::forget_project() const {
    w_._project_folder.clear();
    w_._feature_kinds.clear();
}

// Only the flag is reset; the text in le_nombre stays.
void WindowProbe::forget_typed_name() const { w_._name_typed = false; }

void WindowProbe::apply_theme(bool dark) const { w_._toggle_modo(dark); }
void WindowProbe::show_system(const QString& system) const { w_._update_ui_for_coordinate_system(system); }
QString WindowProbe::last_folder(const QString& kind) const { return w_._last_folder(kind); }
void WindowProbe::remember_folder(const QString& kind, const QString& path) const { w_._remember_folder(kind, path); }

}  // namespace terravant::ui
