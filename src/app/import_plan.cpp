/*
 * Turns a file that has already been read (CSV, KML or KMZ, shapefile, or a saved project) into an
 * ImportPlan. The plan holds the rows laid out by the importers, the system, national grid or zone
 * the table should change to, the notes, and the message shown afterwards. The KML and shapefile
 * plans share choose_zone when rows are written in UTM. They ask the user only through the AskZone
 * and AskCrs callbacks they are given, and return nullopt when the user cancels. The last three
 * helpers guess a CSV's system and pick the project name after an import or an open.
 */
#include "app/import_plan.h"

#include <QRegularExpression>

#include "core/system_conversion.h"

#include <QFileInfo>
#include <cmath>

#include "core/exceptions.h"
#include "utils/logger.h"
#include "utils/number_text.h"

namespace terravant::app {

namespace {

using utils::CoordinateSystemType;

// The logger is looked up once, on the first call, and reused afterwards.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("app.import_plan");
    return instance;
}

// Fills the plan's zone fields for data in `crs` written in UTM; false when the user
// cancelled. `zone` is where the rows are written.
bool choose_zone(const std::vector<core::Feature>& features, const core::ReferenceSystem& crs,
                 const TableState& table, const AskZone& ask_zone, ImportPlan& plan, core::UtmZone& zone) {
    // `zone` starts as the boxes' zone, so every Keep path writes the rows in the zone the boxes
    // already show.
    zone = table.boxes;
    const ZoneDecision decision = zone_for_import(features, crs, table.boxes, table.has_data);
    // A zone that cannot be told from the data is only logged. The decision's action still decides
    // what happens.
    if (!decision.problem.isEmpty())
        logger().warning(QStringLiteral("Zone of the imported data unknown: %1").arg(decision.problem));
    switch (decision.action) {
    case ZoneAction::Keep: return true;
    case ZoneAction::Ask:
        // Only a UseData answer falls through to adopt the data's zone. Cancel aborts the whole
        // import, and Keep leaves the boxes' zone.
        switch (ask_zone(decision.data, table.boxes)) {
        case ZoneAnswer::Cancel: return false;
        case ZoneAnswer::Keep: return true;
        case ZoneAnswer::UseData: break;
        }
        // This leaves the outer switch so the Ask-then-UseData path reaches the zone assignment
        // below.
        break;
    case ZoneAction::UseData: plan.zone_of_the_data = true; break;
    }
    // Both the zone the rows are written in and the zone the boxes change to become the data's
    // zone.
    zone = decision.data;
    plan.zone_boxes = decision.data;
    return true;
}

}  // namespace

ImportPlan plan_csv(const io::ReadResult& read, const QString& path, CoordinateSystemType system,
                    const core::UtmZone& boxes) {
    // The CSV plan never asks the user and never switches system: rows are read in `system` and
    // the boxes' zone.
    ImportPlan plan;
    try {
        plan.layout = importers::layout_csv_rows(read.rows, system, boxes);
    } catch (const core::InsufficientDataError& e) {
        // This rethrows with the same message and adds the file path as the detail, so the user
        // sees which file had no vertex.
        throw core::InsufficientDataError(e.message, QStringLiteral("Archivo: ") + path);
    }
    // The reader's notes come first, followed by the layout's warnings.
    plan.notes = read.notes + plan.layout.warnings;
    plan.success_title = QStringLiteral("Importación CSV Exitosa");
    plan.success_text = QStringLiteral("%1 puntos importados desde %2.")
                            .arg(plan.layout.feature_count)
                            .arg(QFileInfo(path).fileName());
    return plan;
}

std::optional<ImportPlan> plan_kml(const io::ReadResult& read, const QString& path, const TableState& table,
                                   const AskZone& ask_zone) {
    // Precondition: read.crs is set. Otherwise value() throws std::bad_optional_access.
    const core::ReferenceSystem& crs = read.crs.value();  // KML always names its system
    ImportPlan plan;
    core::UtmZone zone = table.boxes;
    // Only a UTM table can need a zone question. For other systems, the data's own zone, when one
    // is found, just fills the import fields.
    if (table.system == CoordinateSystemType::UTM) {
        if (!choose_zone(read.features, crs, table, ask_zone, plan, zone)) return std::nullopt;
    } else if (const auto own = importers::zone_of_data(read.features, crs)) {
        // Degrees and Web Mercator need no zone; the import remembers the data's own.
        zone = own->utm;
    }
    // The features are laid out in the table's system, using the zone chosen above.
    plan.layout = importers::layout_kml_features(read.features, table.system, zone);
    // The import fields record the zone the rows were written in, which may differ from the boxes
    // when the user kept them.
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

std::optional<ImportPlan> plan_shapefile(const io::ReadResult& read, const QString& path, const TableState& table,
                                         const QString& current_label, const AskCrs& ask_crs,
                                         const AskZone& ask_zone) {
    ImportPlan plan;
    CoordinateSystemType target = table.system;
    core::UtmZone zone = table.boxes;
    // The file's values as they are stored: the table shows (or changes to) its grid.
    bool as_stored = false;
    // A shapefile without a reference system asks nothing. It is laid out in the table's system
    // with no crs to convert from.
    if (read.crs) {
        logger().info(QStringLiteral("Shapefile CRS: %1, Current system: %2").arg(read.crs->label(), current_label));
        const std::optional<int> code = read.crs->epsg_code();
        const std::optional<int> file_grid = core::national_grid_of(*read.crs);
        // The table shows a national grid, and the file is stored in that same EPSG. The file's
        // values are taken as stored, with no question.
        if (table.grid != 0 && code == table.grid) {
            as_stored = true;
        } else if (table.grid != 0 || importers::shapefile_needs_conversion(read.crs, table.system, zone)) {
            const CrsAnswer answer =
                ask_crs(file_grid ? core::RowSystem::epsg(*file_grid).label() : read.crs->label());
            if (answer == CrsAnswer::Cancel) return std::nullopt;
            if (answer == CrsAnswer::Switch && file_grid) {
                // A national grid: the table changes to it and shows the file's values.
                plan.switch_to_grid = *file_grid;
                // The values are taken unconverted, because the table will show the grid the file
                // is stored in.
                as_stored = true;
            } else if (answer == CrsAnswer::Convert && table.grid != 0) {
                // Into the table's grid through degrees: the rows keep the degrees, the
                // table shows them in its grid.
                target = CoordinateSystemType::GEOGRAPHIC_DD;
                // rows_system tells the caller the row texts are in degrees although the table
                // shows its grid.
                plan.rows_system = target;
            } else if (answer == CrsAnswer::Switch && code) {
                // Degrees, Web Mercator and UTM show the file's values as they are; a
                // system the table has no name for is converted as "Convertir" would.
                if (const auto own = importers::system_for_epsg(*code)) {
                    target = *own;
                    plan.switch_to = *own;
                } else if (const auto own_zone = read.crs->utm_zone()) {
                    target = CoordinateSystemType::UTM;
                    // switch_to is set only when the table is not already in UTM, but the boxes
                    // still move to the file's zone.
                    if (table.system != target) plan.switch_to = target;
                    zone = *own_zone;
                    plan.zone_boxes = *own_zone;
                }
            }
        }
        // This is true when the file's EPSG is exactly the code the table would write for `target`
        // and `zone`. For example, after switching to the file's own UTM zone, no zone question
        // follows.
        const bool written_as_stored = code && *code == importers::table_epsg(target, zone);
        // The zone question comes only for rows written in UTM that neither keep their stored
        // values nor already sit in that zone.
        if (!as_stored && target == CoordinateSystemType::UTM && !written_as_stored &&
            !choose_zone(read.features, *read.crs, table, ask_zone, plan, zone))
            return std::nullopt;
    }
    // As-stored values are laid out with no source crs and a fixed WEB_MERCATOR target, instead of
    // the table's system.
    if (as_stored)
        plan.layout = importers::layout_shapefile_features(read.features, std::nullopt,
                                                           CoordinateSystemType::WEB_MERCATOR, zone);
    else
        plan.layout = importers::layout_shapefile_features(read.features, read.crs, target, zone);
    plan.notes = read.notes;
    plan.success_title = QStringLiteral("Importación Shapefile Exitosa");
    // The count here is of features read, whereas the CSV and KML messages count the laid-out
    // features.
    plan.success_text = QStringLiteral("%1 geometrías importadas desde %2.\nLos datos se han cargado en la tabla y "
                                       "visualizado en el mapa.")
                            .arg(read.features.size())
                            .arg(QFileInfo(path).fileName());
    return plan;
}

// A degree sign in any row returns DMS at once. Rows whose X or Y does not parse are skipped. For
// example, "-74.08","4.61" stays within degrees, while "500000","1100000" gives UTM, or Web
// Mercator when the table shows it. When no row parses, the result is the projected system.
CoordinateSystemType csv_system(const std::vector<importers::CsvRow>& rows, CoordinateSystemType current) {
    bool any = false, degrees = true;
    for (const importers::CsvRow& row : rows) {
        if (row.x_text.contains(QChar(0x00B0)) || row.y_text.contains(QChar(0x00B0)))
            return CoordinateSystemType::GEOGRAPHIC_DMS;
        const auto x = utils::parse_number(row.x_text.trimmed());
        const auto y = utils::parse_number(row.y_text.trimmed());
        if (!x || !y) continue;
        any = true;
        // X is checked as a longitude (±180) and Y as a latitude (±90). A single pair outside
        // these ranges rules out degrees for the whole file.
        degrees = degrees && std::fabs(*x) <= 180.0 && std::fabs(*y) <= 90.0;
    }
    if (any && degrees) return CoordinateSystemType::GEOGRAPHIC_DD;
    return current == CoordinateSystemType::WEB_MERCATOR ? current : CoordinateSystemType::UTM;
}

ImportPlan plan_from_project(const core::ProjectData& project, const QString& path) {
    ImportPlan plan;
    // A system name the table knows is used directly. Only an unknown name is searched for a
    // national grid code.
    plan.switch_to = utils::coordinate_system_from_name(project.system);
    // A table saved in a national grid names it: "... (EPSG:9377)".
    if (!plan.switch_to) {
        // The pattern must sit at the end of the name: "... (EPSG:9377)" gives 9377. Only codes of
        // 4 to 6 digits match, and the pattern is compiled once.
        static const QRegularExpression code(QStringLiteral("\\(EPSG:(\\d{4,6})\\)\\s*$"));
        if (const QRegularExpressionMatch m = code.match(project.system); m.hasMatch())
            plan.switch_to_grid = m.captured(1).toInt();
    }
    if (!plan.switch_to && !plan.switch_to_grid)
        throw core::InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no válido"), project.system);
    const auto south = utils::parse_hemisphere_is_south(project.hemisphere);
    // The zone must be 1..60, and the hemisphere text must parse. Either failure throws with "zone
    // hemisphere" as the detail.
    if (project.zone < 1 || project.zone > 60 || !south)
        throw core::ZoneHemisphereError(QStringLiteral("Zona UTM no válida"),
                                        QStringLiteral("%1 %2").arg(project.zone).arg(project.hemisphere));
    plan.zone_boxes = core::UtmZone{project.zone, *south};
    // The first three entries of each saved row are copied, in order, into the layout row.
    for (const auto& row : project.rows) plan.layout.rows.push_back({row[0], row[1], row[2]});
    plan.layout.checks = {project.punto, project.polilinea, project.poligono};
    plan.layout.kinds = project.kinds;
    // The feature count of a project is its number of rows, and the success text says "filas".
    plan.layout.feature_count = int(project.rows.size());
    plan.import_zone = project.zone;
    plan.import_hemisphere = plan.zone_boxes->hemisphere();
    plan.success_title = QStringLiteral("Abrir Proyecto");
    plan.success_text = QStringLiteral("Proyecto abierto: %1 filas desde %2.")
                            .arg(project.rows.size())
                            .arg(QFileInfo(path).fileName());
    return plan;
}

std::optional<QString> name_after_import(const QString& path, bool name_typed, const QString& typed_name) {
    // A non-blank name typed by the user wins. A blank one is replaced. For example,
    // "C:/d/lote.kml" gives "lote", and "a.b.kml" gives "a.b".
    if (name_typed && !typed_name.trimmed().isEmpty()) return std::nullopt;
    return QFileInfo(path).completeBaseName();
}

QString name_of_opened(const QString& path, io::FormatId format) {
    const bool shapefile = format == io::FormatId::Shapefile;
    // For a shapefile, the set's stem is given a ".shp" ending, so completeBaseName drops both the
    // folder and the extension.
    return QFileInfo(shapefile ? io::shapefile_set_stem(path) + QStringLiteral(".shp") : path).completeBaseName();
}

}  // namespace terravant::app
