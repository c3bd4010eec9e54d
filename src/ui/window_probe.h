#pragma once
// What tests, benchmarks and the screenshot tool reach of a MainWindow: the widgets a
// user drives, the table's data, and the few steps a user cannot take through widgets
// from a test (page reports, a fixed clock for the drag throttle, keys bound to the
// table, loading rows as a project). Everything else of the window stays private.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/table_edits.h"
#include "core/coordinate_manager.h"
#include "core/table_features.h"
#include "core/table_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QUndoStack;
class QWebEngineView;

namespace terravant::ui {

class CanvasScene;
class CanvasView;
class CoordTable;
class CoordTableModel;
class CoordinateValidationDelegate;
class MainWindow;
class MeasurementPanel;
class TechnicalTableDock;
class TerravantWebPage;

// The window's state fields as they stand, by their names in the window.
struct WindowState {
    bool _edit_mode = false;
    bool _add_vertex_mode = false;
    bool _is_converting = false;
    bool _has_imported_data = false;
    std::optional<int> _import_zone;
    std::optional<QString> _import_hemisphere;
    QString _prev_coord_system;
    bool _modo_oscuro = false;
    double draw_scale = 0.0;
    int point_size = 0;
    int font_size = 0;
    std::optional<std::pair<double, double>> _drag_start_pos;  // (lat, lon)
    bool has_original_table_state = false;  // edit mode holds a snapshot
    std::optional<QString> _original_coord_system;
    core::FeatureKinds _feature_kinds;
    bool batch_rebuild_pending = false;
    bool shape_check_pending = false;  // a deferred shape check waits for edits to pause
    bool moves_patched = false;  // the shown features were last patched, not rebuilt
};

class WindowProbe {
public:
    explicit WindowProbe(MainWindow& window) : w_(window) {}

    // ---- widgets a user drives ----
    QComboBox* cb_coord_system() const;
    QComboBox* cb_zona() const;
    QComboBox* cb_hemisferio() const;
    QLabel* lbl_zona() const;
    QLabel* lbl_hemisferio() const;
    QLabel* lbl_zone_hint() const;
    QLabel* lbl_system_notice() const;
    QComboBox* cb_units() const;
    QComboBox* cb_format() const;
    QLineEdit* le_nombre() const;
    QCheckBox* chk_punto() const;
    QCheckBox* chk_polilinea() const;
    QCheckBox* chk_poligono() const;
    QCheckBox* chk_mapbase() const;
    QCheckBox* chk_geodesic() const;
    CoordTable* table() const;
    CoordTableModel* table_rows() const;  // the view's model
    CoordinateValidationDelegate* coord_validator() const;
    CanvasView* canvas() const;
    CanvasScene* scene() const;
    QWebEngineView* web_view() const;
    TerravantWebPage* web_page() const;
    QStackedLayout* stack() const;
    MeasurementPanel* measurement_panel() const;
    TechnicalTableDock* technical_dock() const;
    QUndoStack* undo_stack() const;
    QAction* action_canvas() const;
    QAction* action_edit() const;
    QAction* action_undo() const;
    QAction* action_redo() const;
    QAction* action_add_vertex() const;
    QAction* action_accept() const;
    QAction* action_cancel() const;
    QAction* action_google_maps() const;
    QAction* action_modo() const;

    // Triggers the toolbar action whose text is `text` ("Guardar", "Importar", "HTML",
    // …), as a click does. Throws std::logic_error when the toolbar has none.
    void trigger(const QString& text) const;

    // ---- the table ----
    core::TableModel& table_model() const;
    // The text cell (row, column) shows, "" beyond the table.
    QString cell_text(int row, int column) const;
    // Commits `text` into the cell as its editor would on Enter.
    void commit_cell(int row, int column, const QString& text) const;
    // Replaces every row by (ID, X, Y) texts of the current system, as a new project
    // (no undo step).
    void load_rows(const QList<QStringList>& rows) const;
    // "Nuevo" once the unsaved-changes question is answered.
    void new_project() const;
    // The keys and the context menu bound to the table.
    void copy() const;
    void paste() const;
    void delete_cells() const;
    void add_row() const;
    void delete_row() const;
    void undo() const;
    void redo() const;
    // One undoable step of splices; `refresh` false leaves canvas and map alone.
    void push_change(const QString& text, std::vector<app::RowSplice> splices, bool refresh = true) const;

    // ---- features, canvas, map and panel ----
    core::CoordinateManager build_features() const;  // from the table, as a redraw does
    const std::optional<core::CoordinateManager>& shown_features() const;
    core::UtmZone feature_zone() const;
    void redraw(const core::CoordinateManager* manager) const;
    void rebuild_and_redraw() const;
    void refresh() const;
    void update_measurements() const;
    void send_features(const core::CoordinateManager* manager) const;
    void run_page_script(const QString& script) const;

    // ---- reports of the map page, as the bridge hands them on ----
    void drag_start(const QString& id, const QString& lat, const QString& lon) const;
    void drag_live(const QString& id, const QString& lat, const QString& lon) const;
    void drag_end(const QString& id, const QString& lat, const QString& lon) const;
    void add_vertex_at(const QString& lat, const QString& lon) const;
    // "Aceptar Cambios" and "Cancelar Cambios" as handled, also outside edit mode (where
    // their actions are disabled).
    void accept_changes() const;
    void cancel_changes() const;

    // ---- state ----
    WindowState state() const;
    // Edit mode's flag alone, without the toolbar's snapshot and handles.
    void set_edit_flag(bool on) const;
    void set_add_vertex_flag(bool on) const;
    void set_converting(bool on) const;
    void set_drag_start(std::optional<std::pair<double, double>> lat_lon) const;
    // The live-drag throttle's clock (seconds); `restart` forgets the last update.
    void set_clock(std::function<double()> clock, bool restart = false) const;
    void set_drawing(double draw_scale, int point_size, int font_size) const;
    void set_progress_delay_ms(int ms) const;
    void set_import_state(std::optional<int> zone, std::optional<QString> hemisphere, bool imported) const;
    // The folder "Guardar" writes back to and the kinds of the opened file's features, gone.
    void forget_project() const;
    // As if the project name had not been typed since "Nuevo".
    void forget_typed_name() const;
    void apply_theme(bool dark) const;
    void show_system(const QString& system) const;  // labels and validator, no conversion
    QString last_folder(const QString& kind) const;
    void remember_folder(const QString& kind, const QString& path) const;

private:
    MainWindow& w_;
};

}  // namespace terravant::ui

namespace terravant::ui {

// The probe of `window`: probe(w).cb_zona(), probe(w).commit_cell(0, 1, "500000").
inline WindowProbe probe(MainWindow& window) { return WindowProbe(window); }
inline WindowProbe probe(MainWindow* window) { return WindowProbe(*window); }
inline WindowProbe probe(const std::unique_ptr<MainWindow>& window) { return WindowProbe(*window); }

}  // namespace terravant::ui
