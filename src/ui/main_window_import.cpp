// Importing files into the table.
//
// Everything is read and laid out before the table is touched; the rows then replace the
// table as one undoable step, so a failure or a cancel leaves the table as it was and
// one undo takes a whole import back.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QUndoStack>
#include <cmath>

#include <exception>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/zone_text.h"
#include "importers/import_layout.h"
#include "importers/shapefile_importer.h"
#include "io/registry.h"
#include "ui/command_zone_change.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "core/table_model.h"
#include "core/system_conversion.h"
#include "core/utm_zone.h"
#include "utils/coordinate_systems.h"
#include "utils/number_text.h"
#include "utils/error_handler.h"
#include "utils/error_messages.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

using importers::ImportLayout;
using utils::CoordinateSystemType;

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

const QString kUserMessage = QStringLiteral("Error durante la importación");

struct ImportCancelled {};

// A cancellable progress dialog that appears only when the import lasts longer than the
// window's delay. The readers report no progress, so it moves between steps and a cancel
// is noticed there.
class ImportProgress {
public:
    ImportProgress(MainWindow& window, const QString& label)
        : dialog_(label, QStringLiteral("Cancelar"), 0, kSteps, &window) {
        prepare_progress_dialog(dialog_, window._progress_delay_ms);
    }

    // Marks a step done; throws ImportCancelled when the user cancelled.
    void step(int done) {
        if (done < kSteps) dialog_.setValue(done);
        if (dialog_.isVisible()) QCoreApplication::processEvents();
        if (dialog_.wasCanceled()) throw ImportCancelled{};
    }

    // The question box must not sit under a modal progress dialog.
    // reset() also stops the timer that would show the dialog again later, over a message.
    void hide() {
        dialog_.reset();
        dialog_.hide();
    }

private:
    static constexpr int kSteps = 4;
    QProgressDialog dialog_;
};

// The failure's text, naming the file when the text does not already.
QString with_file(const QString& text, const QString& path) {
    if (text.contains(path) || text.contains(QFileInfo(path).fileName())) return text;
    return text + QStringLiteral("\nArchivo: ") + path;
}

// The file through the registry's reader. Failures outside the program's family become
// import failures, so the user sees the import entry of the catalogue rather than the
// generic one.
io::ReadResult read_file(const QString& path) {
    try {
        return io::read(path);
    } catch (const core::TerravantError&) {
        throw;
    } catch (const std::exception& e) {
        throw core::FileImportError(QStringLiteral("No se pudo importar el archivo"),
                                    with_file(QString::fromUtf8(e.what()), path));
    }
}

// What a branch hands back: the rows to write and what to tell the user afterwards.
struct ImportPlan {
    ImportLayout layout;
    std::optional<CoordinateSystemType> switch_to;  // the system the table changes to first
    std::optional<int> switch_to_grid;              // ...or the national grid (EPSG code)
    // The system the rows' texts are written in when it is not the table's (degrees read
    // into a table shown in a national grid).
    std::optional<CoordinateSystemType> rows_system;
    std::optional<core::UtmZone> zone_boxes;        // the zone and hemisphere the boxes change to
    bool zone_of_the_data = false;                  // ...chosen without asking: the status bar says so
    std::optional<int> import_zone;
    std::optional<QString> import_hemisphere;
    QString success_title;
    QString success_text;
    QStringList notes;  // what the reading and the layout left out or did not keep
};

std::optional<ImportPlan> plan_csv(MainWindow& w, const QString& path, CoordinateSystemType system,
                                   ImportProgress& progress) {
    const io::ReadResult read = read_file(path);
    progress.step(1);
    ImportPlan plan;
    try {
        plan.layout = importers::layout_csv_rows(read.rows, system, w.table_model.zone());
    } catch (const core::InsufficientDataError& e) {
        throw core::InsufficientDataError(e.message, QStringLiteral("Archivo: ") + path);
    }
    plan.notes = read.notes + plan.layout.warnings;
    plan.success_title = QStringLiteral("Importación CSV Exitosa");
    plan.success_text = QStringLiteral("%1 puntos importados desde %2.")
                            .arg(plan.layout.feature_count)
                            .arg(QFileInfo(path).fileName());
    return plan;
}

// True when some row holds an X or a Y: the boxes' zone is then the user's.
bool has_filled_rows(const MainWindow& w) {
    for (const core::TableRow& row : w.table_model.rows())
        if (!row.source.x.trimmed().isEmpty() || !row.source.y.trimmed().isEmpty()) return true;
    return false;
}

// The zone the rows of data in `crs` are written in while the table shows UTM. An empty
// table takes the data's own zone; rows present keep the boxes' zone unless the user
// says otherwise, so eastings far outside the zone are never written unasked. Fills the
// plan's zone fields; false when the user cancelled.
bool choose_zone(MainWindow& w, const std::vector<core::Feature>& features, const core::ReferenceSystem& crs,
                 const core::UtmZone& boxes, ImportProgress& progress, ImportPlan& plan, core::UtmZone& zone) {
    zone = boxes;
    std::optional<core::UtmZoneChoice> choice;
    try {
        choice = importers::zone_of_data(features, crs);
    } catch (const std::exception& e) {
        // The conversion of the rows reports the failure with its vertex.
        logger().warning(QStringLiteral("Zone of the imported data unknown: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!choice) return true;
    const core::UtmZone data = choice->utm;
    if (data == boxes) return true;
    if (has_filled_rows(w)) {
        progress.hide();
        switch (w._ask_zone_question(data, boxes)) {
        case MainWindow::ZoneAnswer::Cancel: return false;
        case MainWindow::ZoneAnswer::Keep: return true;
        case MainWindow::ZoneAnswer::UseData: break;
        }
    } else {
        plan.zone_of_the_data = true;
    }
    zone = data;
    plan.zone_boxes = data;
    return true;
}

std::optional<ImportPlan> plan_kml(MainWindow& w, const QString& path, CoordinateSystemType system,
                                   ImportProgress& progress) {
    const QString zone_text = w.cb_zona->currentText();
    if (zone_text.isEmpty()) {
        progress.hide();
        warning(&w, QStringLiteral("Zona no seleccionada"),
                QStringLiteral("Por favor, seleccione una zona UTM antes de importar KML."));
        return std::nullopt;
    }
    core::UtmZone boxes;
    try {
        boxes = core::parse_utm_zone(zone_text, w.cb_hemisferio->currentText());
    } catch (const std::exception& e) {
        throw core::ZoneHemisphereError(QStringLiteral("Zona UTM no válida"), QString::fromUtf8(e.what()));
    }
    const io::ReadResult read = read_file(path);
    const core::ReferenceSystem& crs = read.crs.value();  // KML always names its system
    progress.step(1);
    if (read.features.empty()) {
        progress.hide();
        information(&w, QStringLiteral("Importación KML"),
                    QStringLiteral("No se importaron geometrías válidas desde el archivo KML."));
        return std::nullopt;
    }
    ImportPlan plan;
    core::UtmZone zone = boxes;
    if (system == CoordinateSystemType::UTM) {
        if (!choose_zone(w, read.features, crs, boxes, progress, plan, zone)) return std::nullopt;
    } else if (const auto own = importers::zone_of_data(read.features, crs)) {
        // Degrees and Web Mercator need no zone; the import remembers the data's own.
        zone = own->utm;
    }
    plan.layout = importers::layout_kml_features(read.features, system, zone);
    if (plan.layout.removed_duplicates > 0)
        std::cout << "Removed " << plan.layout.removed_duplicates
                  << " duplicate points that coincided with polygon vertices." << std::endl;
    plan.import_zone = zone.zone;
    plan.import_hemisphere = zone.hemisphere();
    plan.notes = read.notes;
    plan.success_title = QStringLiteral("Importación KML Exitosa");
    plan.success_text =
        QStringLiteral("%1 geometrías importadas desde %2.\nActive los checkboxes de tipo de geometría "
                       "(Punto, Polilínea, Polígono)\npara visualizar y procesar los datos importados.")
            .arg(plan.layout.feature_count)
            .arg(QFileInfo(path).fileName());
    return plan;
}

enum class CrsAnswer { Convert, Switch, Cancel };

CrsAnswer ask_about_crs(MainWindow& w, const QString& crs, const QString& current) {
    switch (ask_choice(&w, QStringLiteral("Sistema de Coordenadas Diferente"),
                       QStringLiteral("El shapefile usa %1.\n\nSu sistema actual es: %2").arg(crs, current),
                       QStringLiteral("¿Qué desea hacer?"),
                       {{QStringLiteral("Convertir al sistema actual")},
                        {QStringLiteral("Cambiar al sistema del shapefile"), QMessageBox::RejectRole},
                        {QStringLiteral("Cancelar"), QMessageBox::RejectRole}})) {
    case 0: return CrsAnswer::Convert;
    case 1: return CrsAnswer::Switch;
    default: return CrsAnswer::Cancel;  // closing the box cancels too
    }
}

std::optional<ImportPlan> plan_shapefile(MainWindow& w, const QString& path, CoordinateSystemType system,
                                         ImportProgress& progress) {
    logger().info(QStringLiteral("Importing shapefile: %1").arg(path));
    const io::ReadResult read = read_file(path);
    progress.step(1);
    if (read.features.empty()) {
        progress.hide();
        information(&w, QStringLiteral("Importación Shapefile"),
                    QStringLiteral("No se importaron geometrías válidas desde el shapefile."));
        return std::nullopt;
    }
    const QString current = w.cb_coord_system->currentText();
    // An empty zone box means zone 14, as features are built.
    const core::UtmZone boxes = core::parse_utm_zone(w.cb_zona->currentText(), w.cb_hemisferio->currentText());
    ImportPlan plan;
    CoordinateSystemType target = system;
    core::UtmZone zone = boxes;
    const int table_grid = w.table_model.grid();
    // The file's values as they are stored: the table shows (or changes to) its grid.
    bool as_stored = false;
    if (read.crs) {
        logger().info(QStringLiteral("Shapefile CRS: %1, Current system: %2").arg(read.crs->label(), current));
        const std::optional<int> code = read.crs->epsg_code();
        const std::optional<int> file_grid = core::national_grid_of(*read.crs);
        if (table_grid != 0 && code == table_grid) {
            as_stored = true;
        } else if (table_grid != 0 || importers::shapefile_needs_conversion(read.crs, system, zone)) {
            progress.hide();
            QString crs_text = read.crs->label();
            if (file_grid) crs_text = core::RowSystem::epsg(*file_grid).label();
            const CrsAnswer answer = ask_about_crs(w, crs_text, current);
            if (answer == CrsAnswer::Cancel) return std::nullopt;
            if (answer == CrsAnswer::Switch && file_grid) {
                // A national grid: the table changes to it and shows the file's values.
                plan.switch_to_grid = *file_grid;
                as_stored = true;
            } else if (answer == CrsAnswer::Convert && table_grid != 0) {
                // Into the table's grid through degrees: the rows keep the degrees, the
                // table shows them in its grid.
                target = CoordinateSystemType::GEOGRAPHIC_DD;
                plan.rows_system = target;
            } else if (answer == CrsAnswer::Switch && code) {
                // Degrees, Web Mercator and UTM show the file's values as they are; a
                // system the table has no name for is converted as "Convertir" would.
                if (const auto own = importers::system_for_epsg(*code)) {
                    target = *own;
                    plan.switch_to = *own;
                } else if (const auto own_zone = read.crs->utm_zone()) {
                    target = CoordinateSystemType::UTM;
                    if (system != target) plan.switch_to = target;
                    zone = *own_zone;
                    plan.zone_boxes = *own_zone;
                }
            }
        }
        const bool written_as_stored = code && *code == importers::table_epsg(target, zone);
        if (!as_stored && target == CoordinateSystemType::UTM && !written_as_stored &&
            !choose_zone(w, read.features, *read.crs, boxes, progress, plan, zone))
            return std::nullopt;
    }
    if (as_stored)
        plan.layout = importers::layout_shapefile_features(read.features, std::nullopt,
                                                           CoordinateSystemType::WEB_MERCATOR, zone);
    else
        plan.layout = importers::layout_shapefile_features(read.features, read.crs, target, zone);
    plan.notes = read.notes;
    plan.success_title = QStringLiteral("Importación Shapefile Exitosa");
    plan.success_text = QStringLiteral("%1 geometrías importadas desde %2.\nLos datos se han cargado en la tabla y "
                                       "visualizado en el mapa.")
                            .arg(read.features.size())
                            .arg(QFileInfo(path).fileName());
    return plan;
}

// The kinds of the file's features, in the same undo step as its rows. The step's
// table change draws the first time; undoing or redoing draws again.
class CommandFeatureKinds : public QUndoCommand {
public:
    CommandFeatureKinds(MainWindow& w, core::FeatureKinds from, core::FeatureKinds to)
        : window_(w), from_(std::move(from)), to_(std::move(to)) {}
    void redo() override { apply(to_); }
    void undo() override { apply(from_); }

private:
    void apply(const core::FeatureKinds& kinds) {
        window_._feature_kinds = kinds;
        if (drawn_) window_._refresh();
        drawn_ = true;
    }
    MainWindow& window_;
    core::FeatureKinds from_, to_;
    bool drawn_ = false;
};

// Replaces the whole table with the plan's rows (plus the empty row typing would add) as
// one undoable step, then sets the boxes and the import fields.
void write_plan(MainWindow& w, const ImportPlan& plan, const QString& path) {
    if (plan.switch_to_grid) {
        if (!w._switch_to_grid(*plan.switch_to_grid)) return;
    } else if (plan.switch_to) {
        const int index = w.cb_coord_system->findText(utils::coordinate_system_name(*plan.switch_to));
        if (index >= 0) w.cb_coord_system->setCurrentIndex(index);  // runs the switch of system
    }
    // The zone taken from the data and the rows are one step: undoing the import puts
    // back the rows and the zone they were typed in.
    const QString step = QStringLiteral("Importar %1").arg(QFileInfo(path).fileName());
    w.undo_stack->beginMacro(step);
    if (plan.zone_boxes) {
        core::UtmZone shown = w.table_model.zone();
        try {
            shown = core::parse_utm_zone(w.cb_zona->currentText(), w.cb_hemisferio->currentText());
        } catch (const std::invalid_argument&) {
        }
        if (!(*plan.zone_boxes == shown))
            w.undo_stack->push(
                new CommandZoneChange(&w, shown, *plan.zone_boxes, /*reproject=*/true, /*redraw_first=*/false));
    }
    // UTM texts are read in the zone the boxes show.
    try {
        w.table_model.set_zone(core::parse_utm_zone(w.cb_zona->currentText(), w.cb_hemisferio->currentText()));
    } catch (const std::invalid_argument&) {
    }
    std::vector<core::TableRow> rows;
    rows.reserve(plan.layout.rows.size() + 1);
    for (const importers::LayoutRow& r : plan.layout.rows) {
        core::TableRow row = w.table_model.make_row(w.table_model.new_key(), r.id, r.x, r.y);
        if (plan.rows_system) row.source = core::RowSource{*plan.rows_system, r.x, r.y, w.table_model.zone(), 0};
        rows.push_back(std::move(row));
    }
    rows.push_back(w.table_model.make_row(w.table_model.new_key(), QString::number(rows.size() + 1), {}, {}));

    {
        // The boxes describe the rows about to be written: the step's own refresh draws
        // them, not a refresh of the old table per box.
        const QSignalBlocker a(w.chk_punto), b(w.chk_polilinea), c(w.chk_poligono);
        w.chk_punto->setChecked(plan.layout.checks.punto);
        w.chk_polilinea->setChecked(plan.layout.checks.polilinea);
        w.chk_poligono->setChecked(plan.layout.checks.poligono);
    }
    w._import_zone = plan.import_zone;
    w._import_hemisphere = plan.import_hemisphere;
    w._has_imported_data = true;
    // The data are the file's now; a name the user typed since "Nuevo" is theirs to keep.
    if (!w._name_typed || w.le_nombre->text().trimmed().isEmpty()) {
        w.le_nombre->setText(QFileInfo(path).completeBaseName());
        w._name_typed = false;
    }

    if (plan.layout.kinds != w._feature_kinds)
        w.undo_stack->push(new CommandFeatureKinds(w, w._feature_kinds, plan.layout.kinds));
    std::vector<MainWindow::RowSplice> splices;
    splices.push_back({0, w.table_model.rows(), std::move(rows)});
    w._push_table_change(step, std::move(splices));
    w.undo_stack->endMacro();
}

void import_file(MainWindow& w) {
    const QString path = dialogs().open_file(&w, QStringLiteral("Importar Coordenadas o Geometrías"),
                                             w._last_folder(QStringLiteral("import")), io::open_filter());
    if (path.isEmpty()) return;
    w._remember_folder(QStringLiteral("import"), path);

    const io::Format* format = io::format_of(path);
    if (!format || !format->readable) {
        warning(&w, QStringLiteral("Formato no Soportado"),
                QStringLiteral("La importación del formato de archivo '%1' aún no está implementada.")
                    .arg(io::extension_of(path)));
        return;
    }
    using Planner = std::optional<ImportPlan> (*)(MainWindow&, const QString&, CoordinateSystemType, ImportProgress&);
    Planner planner = nullptr;
    switch (format->id) {
    case io::FormatId::Csv: planner = plan_csv; break;
    case io::FormatId::Kml:
    case io::FormatId::Kmz: planner = plan_kml; break;
    case io::FormatId::Shapefile: planner = plan_shapefile; break;
    case io::FormatId::Dxf:
    case io::FormatId::GeoJson:
    case io::FormatId::Gpx: return;  // written only: not `readable`
    }
    auto system = utils::coordinate_system_from_name(w.cb_coord_system->currentText());
    // A table in a national grid reads a CSV's numbers in its grid and a KML's degrees as degrees.
    const int grid = w.table_model.grid();
    if (grid != 0)
        system = format->id == io::FormatId::Csv ? CoordinateSystemType::WEB_MERCATOR
                                                 : CoordinateSystemType::GEOGRAPHIC_DD;
    if (!system)
        throw core::InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no válido"),
                                                 w.cb_coord_system->currentText());

    try {
        ImportProgress progress(w, QStringLiteral("Importando %1…").arg(QFileInfo(path).fileName()));
        std::optional<ImportPlan> plan = planner(w, path, *system, progress);
        if (plan && grid != 0 && format->id != io::FormatId::Csv && format->id != io::FormatId::Shapefile)
            plan->rows_system = CoordinateSystemType::GEOGRAPHIC_DD;
        if (!plan) return;
        progress.step(2);
        for (const QString& line : plan->layout.warnings) logger().warning(line);
        progress.step(3);
        write_plan(w, *plan, path);
        progress.hide();
        if (plan->zone_of_the_data)
            w.statusBar()->showMessage(QStringLiteral("Zona UTM %1 %2, la de los datos importados.")
                                           .arg(plan->zone_boxes->zone)
                                           .arg(plan->zone_boxes->hemisphere()),
                                       10000);
        information(&w, plan->success_title,
                    plan->success_text +
                        notes_paragraph(plan->notes, QStringLiteral("Avisos al leer %1:").arg(QFileInfo(path).fileName())));
    } catch (const ImportCancelled&) {
        logger().info(QStringLiteral("Import of %1 cancelled by the user").arg(path));
        w.statusBar()->showMessage(QStringLiteral("Importación cancelada: la tabla no cambió."), 5000);
    }
}

// The system a CSV's texts are written in: DMS when they hold degree signs, decimal
// degrees when every pair lies within ±180° and ±90°, else the table's own projected
// system (UTM unless it shows Web Mercator).
CoordinateSystemType csv_system(const std::vector<importers::CsvRow>& rows, CoordinateSystemType current) {
    bool any = false, degrees = true;
    for (const importers::CsvRow& row : rows) {
        if (row.x_text.contains(QChar(0x00B0)) || row.y_text.contains(QChar(0x00B0)))
            return CoordinateSystemType::GEOGRAPHIC_DMS;
        const auto x = utils::parse_number(row.x_text.trimmed());
        const auto y = utils::parse_number(row.y_text.trimmed());
        if (!x || !y) continue;
        any = true;
        degrees = degrees && std::fabs(*x) <= 180.0 && std::fabs(*y) <= 90.0;
    }
    if (any && degrees) return CoordinateSystemType::GEOGRAPHIC_DD;
    return current == CoordinateSystemType::WEB_MERCATOR ? current : CoordinateSystemType::UTM;
}

// The table a file saved by this program carries, as a plan: its system, zone, boxes and rows.
ImportPlan plan_from_project(const core::ProjectData& project, const QString& path) {
    ImportPlan plan;
    plan.switch_to = utils::coordinate_system_from_name(project.system);
    // A table saved in a national grid names it: "... (EPSG:9377)".
    if (!plan.switch_to) plan.switch_to_grid = MainWindow::grid_of_entry_text(project.system);
    if (!plan.switch_to && !plan.switch_to_grid)
        throw core::InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no válido"), project.system);
    const auto south = utils::parse_hemisphere_is_south(project.hemisphere);
    if (project.zone < 1 || project.zone > 60 || !south)
        throw core::ZoneHemisphereError(QStringLiteral("Zona UTM no válida"),
                                        QStringLiteral("%1 %2").arg(project.zone).arg(project.hemisphere));
    plan.zone_boxes = core::UtmZone{project.zone, *south};
    for (const auto& row : project.rows) plan.layout.rows.push_back({row[0], row[1], row[2]});
    plan.layout.checks = {project.punto, project.polilinea, project.poligono};
    plan.layout.kinds = project.kinds;
    plan.layout.feature_count = int(project.rows.size());
    plan.import_zone = project.zone;
    plan.import_hemisphere = plan.zone_boxes->hemisphere();
    plan.success_title = QStringLiteral("Abrir Proyecto");
    plan.success_text = QStringLiteral("Proyecto abierto: %1 filas desde %2.")
                            .arg(project.rows.size())
                            .arg(QFileInfo(path).fileName());
    return plan;
}

void open_project(MainWindow& w) {
    const QString path = dialogs().open_file(&w, QStringLiteral("Abrir Proyecto"), w._last_folder(QStringLiteral("import")),
                                             io::open_filter());
    if (path.isEmpty()) return;
    w._remember_folder(QStringLiteral("import"), path);
    const io::Format* format = io::format_of(path);
    if (!format || !format->readable) {
        warning(&w, QStringLiteral("Formato no Soportado"),
                QStringLiteral("La apertura del formato de archivo '%1' no está disponible.").arg(io::extension_of(path)));
        return;
    }
    auto current = utils::coordinate_system_from_name(w.cb_coord_system->currentText());
    if (!current && w.table_model.grid() != 0) current = CoordinateSystemType::WEB_MERCATOR;
    if (!current)
        throw core::InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no válido"),
                                                 w.cb_coord_system->currentText());
    try {
        ImportProgress progress(w, QStringLiteral("Abriendo %1…").arg(QFileInfo(path).fileName()));
        std::optional<ImportPlan> plan;
        const io::ReadResult read = read_file(path);
        if (read.project) {
            plan = plan_from_project(*read.project, path);
        } else {
            // A file another program wrote opens as "Importar" reads it, into a new project.
            switch (format->id) {
            case io::FormatId::Csv: {
                const CoordinateSystemType system = csv_system(read.rows, *current);
                plan = plan_csv(w, path, system, progress);
                if (plan && system != *current) plan->switch_to = system;
                break;
            }
            case io::FormatId::Kml:
            case io::FormatId::Kmz:
                // A table in a national grid keeps the file's degrees as they are and shows them in its grid.
                plan = plan_kml(w, path, w.table_model.grid() ? CoordinateSystemType::GEOGRAPHIC_DD : *current, progress);
                if (plan && w.table_model.grid()) plan->rows_system = CoordinateSystemType::GEOGRAPHIC_DD;
                break;
            case io::FormatId::Shapefile: plan = plan_shapefile(w, path, *current, progress); break;
            case io::FormatId::Dxf:
            case io::FormatId::GeoJson:
            case io::FormatId::Gpx: break;  // written only: refused as unreadable above
            }
        }
        if (!plan) return;
        progress.step(2);
        for (const QString& line : plan->layout.warnings) logger().warning(line);
        w._on_new();
        write_plan(w, *plan, path);
        // The file is the project now: its name, folder and format; nothing to undo.
        const bool shapefile = format->id == io::FormatId::Shapefile;
        w.le_nombre->setText(
            QFileInfo(shapefile ? io::shapefile_set_stem(path) + QStringLiteral(".shp") : path).completeBaseName());
        w._name_typed = false;
        w._project_folder = QFileInfo(path).absolutePath();
        const int format_index = w.cb_format->findText(format->extensions.front());
        if (format_index >= 0) w.cb_format->setCurrentIndex(format_index);
        w.undo_stack->clear();
        w.undo_stack->setClean();
        progress.hide();
        w.statusBar()->showMessage(plan->success_text, 10000);
    } catch (const ImportCancelled&) {
        logger().info(QStringLiteral("Opening %1 cancelled by the user").arg(path));
        w.statusBar()->showMessage(QStringLiteral("Apertura cancelada: la tabla no cambió."), 5000);
    }
}

}  // namespace

void MainWindow::_on_open() {
    if (!_confirm_discard()) return;
    auto command = utils::handle_errors(QStringLiteral("_on_open"), [this] { open_project(*this); },
                                        {.user_message = QStringLiteral("Error al abrir el proyecto"), .reraise = true});
    try {
        command();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        QVariantMap info = utils::get_error_message(failure);
        info.insert(QStringLiteral("message"), QStringLiteral("Error al abrir el proyecto"));
        const QString details = utils::exception_text(failure);
        if (!details.isEmpty()) info.insert(QStringLiteral("details"), details);
        show_error_dialog(this, failure, info);
    }
}

void MainWindow::_on_import() {
    // An import replaces the table: unsaved work is offered a save first.
    if (!_confirm_discard()) return;
    auto command = utils::handle_errors(QStringLiteral("_on_import"), [this] { import_file(*this); },
                                        {.user_message = kUserMessage, .reraise = true});
    try {
        command();
    } catch (...) {
        // Logged with its trace by handle_errors; the user sees the catalogue entry of its
        // kind with the failure's text as details.
        const std::exception_ptr failure = std::current_exception();
        QVariantMap info = utils::get_error_message(failure);
        info.insert(QStringLiteral("message"), kUserMessage);
        const QString details = utils::exception_text(failure);
        if (!details.isEmpty()) info.insert(QStringLiteral("details"), details);
        show_error_dialog(this, failure, info);
    }
}

}  // namespace terravant::ui
