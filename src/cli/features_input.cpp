/*
 * Reads coordinates for the command line, either as a vertex table with a UTM zone or as features
 * in a CoordinateManager. For CSV input, read_csv_vertices converts rows to decimal degrees, keeps
 * only those that convert and reports the rest with their line. Other files go to the
 * file_features loaders. load_vertices then picks the zone, while load_features turns the kept
 * rows into UTM and builds grouped or ungrouped features from them.
 */
#include "cli/features_input.h"

#include <cmath>

#include "cli/file_features.h"
#include "cli/input_rows.h"
#include "core/exceptions.h"
#include "core/row_labels.h"
#include "core/table_features.h"
#include "core/utm_zone.h"
#include "utils/logger.h"
#include "utils/number_text.h"

namespace terravant::cli {

namespace {

using utils::CoordinateSystemType;
using Status = utils::RowConversion::Status;

// The array follows the enum's order, so the cast index picks the name of the same system. It is
// built once, on first use.
const QString& name_of(CoordinateSystemType type) {
    static const QString names[] = {
        utils::coordinate_system_name(CoordinateSystemType::UTM),
        utils::coordinate_system_name(CoordinateSystemType::GEOGRAPHIC_DD),
        utils::coordinate_system_name(CoordinateSystemType::GEOGRAPHIC_DMS),
        utils::coordinate_system_name(CoordinateSystemType::WEB_MERCATOR),
    };
    return names[static_cast<int>(type)];
}

// CSV rows that convert from their system to longitude/latitude, the others reported.
// Returns the longitude/latitude of the rows kept.
bool read_csv_vertices(const QString& path, const QString& system, const ZoneOptions& zone, const Console& console,
                       VertexTable& table, std::vector<utils::Coord>& lonlat) {
    const RowReader reader(system, zone.utm());
    CsvTable csv;
    if (!read_csv_table(path, reader, console, csv)) return false;
    table.failures += csv.failures;
    // Standard input is named in messages by a fixed text instead of "-".
    const QString display = path == QLatin1String("-") ? QStringLiteral("<entrada estándar>") : path;
    // Zone 1 north is a placeholder: the rows only go to longitude/latitude here.
    const std::vector<utils::RowConversion> conv =
        utils::transform_rows(system, name_of(CoordinateSystemType::GEOGRAPHIC_DD), 1, QStringLiteral("Norte"), csv.rows);
    for (std::size_t i = 0; i < conv.size(); ++i) {
        // A row that converts to a non-finite longitude or latitude is refused like a failed one.
        if (conv[i].status != Status::Converted || !std::isfinite(conv[i].x) || !std::isfinite(conv[i].y)) {
            ++table.failures;
            console.warning(QStringLiteral("%1:%2: %3").arg(display).arg(csv.lines[i]).arg(reader.failure_text(csv.rows[i], conv[i])));
            continue;
        }
        // rows, lines, ids and lonlat grow together, so one index addresses the same row in all
        // four.
        table.rows.push_back(std::move(csv.rows[i]));
        table.lines.push_back(csv.lines[i]);
        table.ids.push_back(QString::fromStdString(csv.ids[i]));
        lonlat.push_back({conv[i].x, conv[i].y});
    }
    table.system = system;
    return true;
}

void resolve_zone(const ZoneOptions& zone, const std::vector<utils::Coord>& lonlat, const Console& console,
                  VertexTable& table) {
    // A zone given on the command line wins. Otherwise the zone core::utm_zone_for picks is used
    // and announced, and when it picks none the table's zone stays as it was.
    if (const std::optional<core::UtmZone> given = zone.utm()) {
        table.zone = *given;
        return;
    }
    const std::optional<core::UtmZoneChoice> choice = core::utm_zone_for(lonlat);
    if (!choice) return;
    table.zone = choice->utm;
    console.warning(QStringLiteral("zona UTM %1, la del centro de los datos (otra con --zone y --hemisphere)")
                        .arg(table.zone.text()));
}

}  // namespace

bool load_vertices(const QString& path, const QString& system, const ZoneOptions& zone, const Console& console,
                   VertexTable& table) {
    std::vector<utils::Coord> lonlat;
    if (is_csv_input(path)) {
        if (!read_csv_vertices(path, system, zone, console, table, lonlat)) return false;
        // The panel does not read DMS; the same positions as decimal degrees, unrounded.
        if (system == name_of(CoordinateSystemType::GEOGRAPHIC_DMS)) {
            // lonlat holds one entry per kept row in the same order, so each DMS row is replaced
            // by its own position in decimal degrees.
            for (std::size_t i = 0; i < table.rows.size(); ++i)
                table.rows[i] = {utils::format_shortest(lonlat[i].x), utils::format_shortest(lonlat[i].y)};
            table.system = name_of(CoordinateSystemType::GEOGRAPHIC_DD);
        }
        resolve_zone(zone, lonlat, console, table);
        return true;
    }
    return load_feature_vertices(path, system, zone, console, table);
}

bool load_features(const QString& path, const QString& system, const ZoneOptions& zone, const FeatureRequest& request,
                   const Console& console, core::CoordinateManager& manager, long& failures) {
    // Both --zone and --hemisphere are needed here, and the manager starts in that zone.
    const core::UtmZone utm = *zone.utm();
    manager = core::CoordinateManager(utm.hemisphere(), utm.zone);
    if (!is_csv_input(path)) return load_file_features(path, system, zone, request, console, manager, failures);

    VertexTable table;
    std::vector<utils::Coord> lonlat;
    if (!read_csv_vertices(path, system, zone, console, table, lonlat)) return false;
    failures += table.failures;
    // Warnings name rows by their index in table.rows and are mapped back to input lines.
    // coords.rows lists which table rows gave a coordinate, so IDs are taken through it.
    const core::TableCoordinates coords = core::table_rows_to_utm(table.rows, system, utm);
    const QString display = path == QLatin1String("-") ? QStringLiteral("<entrada estándar>") : path;
    for (const auto& warning : coords.warnings) {
        ++failures;
        console.warning(QStringLiteral("%1:%2: %3").arg(display).arg(table.lines[warning.row]).arg(warning.message));
    }
    std::vector<QString> ids;
    ids.reserve(coords.rows.size());
    for (int row : coords.rows) ids.push_back(table.ids[static_cast<std::size_t>(row)]);
    // When core::ids_are_grouped accepts the IDs, features are built per ID group; otherwise
    // build_table_features uses the coordinates alone, in order.
    core::TableFeatures built =
        core::ids_are_grouped(ids)
            ? core::build_grouped_features(coords.coords, ids, {}, request.points, request.polyline, request.polygon, utm)
            : core::build_table_features(coords.coords, request.points, request.polyline, request.polygon, utm);
    for (const core::FeatureProblem& problem : built.problems) {
        ++failures;
        // The default text comes from exception_text. A TerravantError gives its own text instead,
        // on one line.
        QString text = utils::exception_text(problem.error);
        try {
            std::rethrow_exception(problem.error);
        } catch (const core::TerravantError& e) {
            text = e.to_string().replace(QLatin1Char('\n'), QLatin1String(": "));
        } catch (...) {
        }
        console.warning(text);
    }
    // The built manager replaces the one set up at the start.
    manager = std::move(built.manager);
    return true;
}

}  // namespace terravant::cli
