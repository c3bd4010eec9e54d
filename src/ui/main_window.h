#pragma once
// The program's only top-level window. It owns every widget, the undo stack and all
// working state; the coordinate table is the single source of truth for features.
// Its fields and handlers are private: the classes of the program that the window
// creates to serve it (page, bridge, table commands, technical dock) are its friends,
// and tests reach it through WindowProbe (ui/window_probe.h). The implementation is
// split by concern into main_window_*.cpp.
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedLayout;
class QUndoStack;
class QWebChannel;
class QWebEngineView;
class QTimer;

#include "app/table_edits.h"
#include "app/zone_choice.h"
#include "core/geometry_check.h"
#include "core/table_model.h"
#include "core/web_detail.h"
#include "ui/canvas_scene.h"

namespace terravant::core {
class CoordinateManager;
struct MeasurementTexts;
struct FeatureMeasurement;
}

namespace terravant::ui {

class CanvasView;
class CoordTable;
class CoordTableModel;
class CoordinateValidationDelegate;
class TechnicalTableDock;
class MeasurementPanel;
class TerravantWebPage;
class WebBridge;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // One step of a table change: rows [first, first + before.size()) become `after`.
    using RowSplice = app::RowSplice;

    // While alive, cell writes still grow the table and keep IDs right, but the rebuild
    // and redraw run once, when the outermost guard ends.
    class TableBatch {
    public:
        explicit TableBatch(MainWindow& window);
        ~TableBatch();
        TableBatch(const TableBatch&) = delete;
        TableBatch& operator=(const TableBatch&) = delete;

    private:
        MainWindow& window_;
    };

    // Tables of at least this many vertices have their shape checked once edits pause.
    static constexpr std::size_t kDeferredCheckVertices = 50000;
    // The coordinate-system box's entry that opens the national-grid chooser.
    static QString national_entry_text() { return QStringLiteral("Sistema nacional (EPSG)…"); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class WindowProbe;
    friend class WebBridge;
    friend class TerravantWebPage;
    friend class TechnicalTableDock;
    friend class CommandTableChange;
    friend class CommandZoneChange;
    friend QMenu* build_table_menu(MainWindow& window, QWidget* parent);
    // Steps of the commands, beside the handlers that run them (main_window_*.cpp).
    struct FileSteps;
    struct ImportSteps;
    struct MapSteps;

    // ---- state fields, in the order the constructor creates them ----
    std::optional<int> _import_zone;
    std::optional<QString> _import_hemisphere;
    bool _has_imported_data = false;
    // The kind of each line and polygon the open file held, by the key of its rows' IDs.
    core::FeatureKinds _feature_kinds;
    QString _prev_coord_system;
    // The table's data; `table_rows` hands it to the view `table`, which only shows it.
    core::TableModel table_model;
    bool _is_converting = false;
    bool _edit_mode = false;
    std::optional<std::vector<core::TableRow>> _original_table_state;
    std::optional<QString> _original_coord_system;
    std::optional<QString> _original_zone;
    std::optional<QString> _original_hemisphere;
    bool _add_vertex_mode = false;
    bool _modo_oscuro = false;
    double draw_scale = 0.35;
    int point_size = 6;
    int font_size = 8;
    QUndoStack* undo_stack = nullptr;
    std::optional<std::pair<double, double>> _drag_start_pos;  // (lat, lon)
    QString _drag_start_id;  // the vertex whose drag started
    std::optional<core::TableRow> _drag_start_row;  // its row as it was
    double _last_live_update_time = 0.0;

    // Wall clock in seconds for the live-drag throttle; tests replace it.
    std::function<double()> _clock;

    // ---- widgets ----
    QComboBox* cb_coord_system = nullptr;
    QHBoxLayout* hz_layout = nullptr;
    QLabel* lbl_hemisferio = nullptr;
    QComboBox* cb_hemisferio = nullptr;
    QLabel* lbl_zona = nullptr;
    QComboBox* cb_zona = nullptr;
    QLabel* lbl_zone_hint = nullptr;  // first run only, until a zone is chosen
    CoordTableModel* table_rows = nullptr;
    CoordTable* table = nullptr;
    CoordinateValidationDelegate* coord_validator = nullptr;
    QComboBox* cb_units = nullptr;
    QCheckBox* chk_geodesic = nullptr;  // "Medidas geodésicas"
    QCheckBox* chk_punto = nullptr;
    QCheckBox* chk_polilinea = nullptr;
    QCheckBox* chk_poligono = nullptr;
    QCheckBox* chk_mapbase = nullptr;
    QLineEdit* le_nombre = nullptr;
    QComboBox* cb_format = nullptr;
    CanvasView* canvas = nullptr;
    CanvasScene* scene = nullptr;
    QWebEngineView* web_view = nullptr;
    TerravantWebPage* web_page = nullptr;
    WebBridge* web_bridge = nullptr;
    QWebChannel* web_channel = nullptr;
    QStackedLayout* stack = nullptr;
    // Under the canvas and the map page alike.
    MeasurementPanel* measurement_panel = nullptr;

    QAction* action_canvas = nullptr;  // "Mostrar/Ocultar lienzo"
    QAction* action_edit = nullptr;
    QAction* action_undo = nullptr;
    QAction* action_redo = nullptr;
    QAction* action_add_vertex = nullptr;
    QAction* action_accept = nullptr;
    QAction* action_cancel = nullptr;
    QAction* action_google_maps = nullptr;
    QAction* action_modo = nullptr;
    // The technical data table, its CSV, the plan as PDF and printed.
    TechnicalTableDock* technical_dock = nullptr;

    // ---- shell (main_window_shell.cpp) ----
    void _build_ui();
    void _create_toolbar();
    void _on_new();
    // With unsaved changes, asks "Guardar / Descartar / Cancelar"; true when the caller
    // may go on (saved, discarded, or nothing to lose).
    bool _confirm_discard();
    // Opens a KML, KMZ, shapefile set or CSV as the project (main_window_import.cpp).
    void _on_open();
    // Deshacer and Rehacer follow the undo stack, naming the step they would take.
    void _update_undo_actions();
    // The zone and hemisphere were chosen once (by the user, or from imported data): the
    // first-run hint goes for good.
    void _mark_zone_chosen();
    void _update_zone_hint();
    bool _zone_chosen = false;

    // ---- themes and icons ----
    void _toggle_modo(bool activado);
    QIcon _icono(const QString& nombre, const QSize& size = QSize(24, 24)) const;
    void _update_icons();

    // ---- table, features and canvas (main_window_table.cpp) ----
    core::CoordinateManager _build_manager_from_table();
    // Features of rows already read in `zone`.
    core::CoordinateManager _features_from_rows(const core::KeyedUtm& rows, const core::UtmZone& zone);
    // A cell committed by its editor (or by the test interface, the same way).
    void _on_cell_changed(int row, int column, const QString& text);
    void _on_cell_clicked(int row, int col);
    void _show_table_menu(const QPoint& pos);
    void _add_row();
    void _delete_row();
    void _on_validation_changed(bool is_valid);
    void _redraw_scene(const core::CoordinateManager* manager);
    void _bring_drawing_into_view(bool was_empty);
    bool _canvas_empty = true;
    QRectF _drawn_bounds;  // of the last drawing brought into view
    // Rebuilds the features and redraws; a value or type error goes to standard output
    // after `failure_prefix`.
    void _rebuild_and_redraw(const char* failure_prefix);
    void _on_simular();
    void _on_zoom_in();
    void _on_zoom_out();

    // ---- coordinate systems, clipboard, settings (main_window_coords.cpp) ----
    void _on_coord_system_changed();
    void _update_ui_for_coordinate_system(const QString& cs_text);
    void _on_zone_hemisphere_changed();
    // "Los datos están en la zona 19 Sur. ¿Usar la zona 19 Sur / Mantener la zona 18 Sur /
    // Cancelar?", with those three buttons; closing the box cancels.
    using ZoneAnswer = app::ZoneAnswer;
    ZoneAnswer _ask_zone_question(const core::UtmZone& data, const core::UtmZone& boxes);
    // Before UTM texts are written for positions `lonlat`: when they lie in another
    // hemisphere than the boxes' or beyond the eastings the boxes' zone holds (100 to
    // 900 km), asks whether to use the data's zone. nullopt: the user cancelled; an
    // empty zone: keep the boxes; a zone: the one chosen, already shown in the boxes.
    std::optional<std::optional<core::UtmZone>> _ask_zone_of_data(const std::vector<core::Coord>& lonlat);
    // Shows `zone` in the zone and hemisphere boxes without running their handlers.
    void _show_zone(const core::UtmZone& zone);
    // ---- national grids (main_window_national.cpp) ----
    // The box's entry that opens the chooser, and the data of its entries: a national
    // system's entry holds its EPSG code, the chooser's entry kChooseNational.
    static constexpr int kChooseNational = -1;
    // Opens NationalSystemDialog; a system chosen becomes the table's, cancelling leaves
    // the box and the table as they were.
    void _choose_national_system();
    // Shows the table in the grid of EPSG `code`: the box names it, the rows are written
    // through system_step(code), the status bar carries its accuracy notice. False when
    // PROJ cannot step the code to WGS 84 (the user is told; nothing changes).
    bool _switch_to_grid(int code);
    // The box holds an entry for `code` (its name, "... (EPSG:9377)") and shows it,
    // without running the box's handlers.
    void _show_grid_entry(int code);
    // The box back on the entry whose text is `text`, without running its handlers.
    void _show_system_entry(const QString& text);
    // The accuracy notice of the table's grid (empty for none, or for one of the four).
    QString _grid_notice() const;
    // The status bar's lasting line for the table's grid: its accuracy notice while the
    // table shows a grid whose step is not exact to 0.1 m, empty otherwise.
    QLabel* lbl_system_notice = nullptr;
    void _update_system_notice();
    // The EPSG code an entry text names: "... (EPSG:9377)" -> 9377; no value otherwise.
    static std::optional<int> grid_of_entry_text(const QString& text);
    void _copy_selection();
    void _paste_to_table();
    void _on_settings();
    void _on_help();

    // ---- reports (main_window_reports.cpp) ----
    void _on_export_html();
    void _on_open_google_maps();

    // ---- map page, measurements and editing (main_window_map.cpp) ----
    void _on_webpage_loaded(bool ok);
    void _update_web_features(const core::CoordinateManager* manager);
    // Up to this many vertices the page gets the features whole; more are kept here and
    // the page gets what its view shows, in full detail once at most kWebDetailVertices
    // lie near the view.
    static constexpr std::size_t kWebWholeVertices = 50000;
    static constexpr std::size_t kWebDetailVertices = 20000;
    std::optional<core::CoordinateManager> _web_source;
    // The rows whose vertices the page holds, while it holds `_web_source` reduced.
    std::vector<core::RowKey> _web_sent_keys;
    // The page's view as it last reported it.
    std::optional<core::PageView> _page_view;
    // A view report from the page: a reduced data set is sent again for that view.
    void _on_page_view(const core::PageView& view);
    // Sends `_web_source` reduced for the page's view: as new features (the page may fit
    // its view to them) or as more or less detail of the features it shows.
    void _send_web_detail(bool as_new);
    void _toggle_mapbase(bool checked);
    // The page reports once when base-map tiles stop arriving, and once when they come back.
    void _on_base_map_reachable(bool reachable);
    void _update_measurements_display();
    // The panel for vertices already read in `zone`.
    // `rows`: what the features are built from, with the filled rows they leave out.
    // `grouped`: whether the IDs group the rows into features, when the caller knows.
    // `measured`: the figures when the caller has them already (a few vertices moved).
    void _show_measurements(const core::KeyedUtm& rows, const core::UtmZone& zone,
                            std::optional<bool> grouped = std::nullopt,
                            const core::FeatureMeasurement* measured = nullptr);
    void _show_measurement_texts(const core::MeasurementTexts& texts, const QString& basis);
    // The shape check for the panel: at once for a small table, deferred until the edits
    // pause for a large one (the last result stands meanwhile).
    // `input`: a digest of what is checked, when the caller has one: the same vertices and
    // IDs as the last check (a switch of system, a redraw) need no check again.
    core::GeometryCheck _checked_shape(const std::function<core::GeometryCheck()>& check, std::size_t vertices,
                                       std::optional<std::size_t> input = std::nullopt);
    std::optional<std::size_t> _shape_check_input;
    static constexpr int kDeferredCheckDelayMs = 300;
    QTimer* _shape_check_timer = nullptr;
    std::optional<core::GeometryCheck> _shape_check;
    bool _shape_check_now = false;
    void _on_unit_changed();
    void _toggle_edit_mode(bool enabled);
    void _handle_drag_start(const QString& point_id, const QString& lat, const QString& lon);
    void _handle_map_point_update_live(const QString& point_id, const QString& lat,
                                       const QString& lon);
    void _handle_map_point_update(const QString& point_id, const QString& lat,
                                  const QString& lon);
    void _handle_drag_end(const QString& point_id, const QString& lat, const QString& lon);
    void _apply_point_update(const QString& point_id, double lat, double lon);
    void _save_table_state();
    void _restore_table_state();
    void _on_accept_changes();
    void _on_cancel_changes();
    void _on_add_vertex(bool checked);
    void _handle_add_vertex_at(const QString& lat, const QString& lon);

    // ---- the table model and the one refresh (main_window_model.cpp) ----
    // The zone and hemisphere the features are built in.
    core::UtmZone _feature_zone();
    // The units box, read.
    core::Units _units() const;
    // Applies (forward) or reverts a change made of splices, and shows it.
    void _apply_splices(const std::vector<RowSplice>& splices, bool forward);
    // One undoable step; `refresh` false leaves canvas and map alone (typing in edit mode).
    void _push_table_change(const QString& text, std::vector<RowSplice> splices, bool refresh = true);
    // Replaces every row by (ID, X, Y) texts of the current system, without an undo step
    // (a new project); IDs of empty texts are numbered.
    void _load_rows(const QList<QStringList>& rows);
    // Features built once from the model, then canvas, map and measurement panel.
    void _refresh();
    // Row index of a page report's vertex name (a row key, or an ID text); -1 when none.
    int _row_of_point(const QString& point_id) const;
    void _delete_selected_cells();
    void _undo();
    void _redo();

    // ---- files (main_window_files.cpp, main_window_import.cpp) ----
    void _on_guardar();
    void _export_csv();
    void _on_import();
    void _on_export();
    // Saving or exporting that lasts longer than this shows a cancellable progress dialog.
    int _progress_delay_ms = 500;
    // The user typed the project name since the last "Nuevo": an import keeps it.
    bool _name_typed = false;
    // The folder of the file opened with "Abrir": "Guardar" writes back there without
    // asking for a folder. Empty for a new project.
    QString _project_folder;

    // ---- remembered between runs (main_window_settings.cpp) ----
    // Sets the boxes, theme, base map and geometry from the last run; values that are
    // missing, unreadable or out of range keep the start-up defaults.
    void _restore_settings();
    void _apply_stored_settings();
    // Writes the current choices; nothing before `_restore_settings` has run.
    void _save_settings();
    // The folder last used for `kind` ("save", "import"), or "" when none still exists.
    QString _last_folder(const QString& kind) const;
    // Remembers the folder of `path` (a folder, or a file in it) for `kind`.
    void _remember_folder(const QString& kind, const QString& path);
    bool _settings_restored = false;

    // ---- the table as a user reads and types it ----
    // The text cell (row, column) shows, "" beyond the table.
    QString cell_text(int row, int column) const;
    // Commits `text` into the cell as its editor would on Enter.
    void commit_cell(int row, int column, const QString& text);

    // Runs a script in the map page (fire and forget).
    void run_page_script(const QString& script);

    // The features shown now; the next build shares their unchanged points.
    std::optional<core::CoordinateManager> _shown_features;
    // What the shown features, canvas and map were built from, at which revision of the
    // rows: a change that only moves vertices patches them instead of building them again.
    struct ShownBuild {
        core::KeyedUtm rows;
        core::UtmZone zone;
        bool points = false, polyline = false, polygon = false;
        bool grouped = false;  // the IDs group rows into features
        std::uint64_t revision = 0;
        // Planar sums over the vertices as the panel measures them (open path, twice the
        // signed area), kept up to date as vertices move; made at the first move.
        std::optional<std::pair<double, double>> sums;
        core::Coord origin{};  // the area's products are taken from here
    };
    std::optional<ShownBuild> _shown_build;
    // Keys of the rows the change being applied moved, the rest of the table as shown.
    std::vector<core::RowKey> _moved_keys;
    bool _refresh_moved(const core::UtmZone& zone, const std::vector<core::RowKey>& moved);

    // Batch guard bookkeeping (see TableBatch).
    int _batch_depth = 0;
    bool _batch_rebuild_pending = false;
};

}  // namespace terravant::ui
