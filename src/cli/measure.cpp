// measure: the three texts of the window's measurement panel for the vertices of a file;
// for several features (grouped IDs, or a file's placemarks and records) the totals and
// each polygon's net area and perimeter, as the panel and the summary give them; then
// what is wrong with the shape (crossing sides, repeated vertices), named by the IDs.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "cli/cli.h"
#include "cli/features_input.h"
#include "core/feature_rings.h"
#include "core/geometry_check.h"
#include "core/measurement_texts.h"
#include "core/system_conversion.h"
#include "core/row_labels.h"
#include "core/table_features.h"
#include "utils/number_text.h"

namespace terravant::cli {

namespace {

// "Polígono {name}: Área …; Perímetro …", with no area for a polygon whose sides cross.
QString polygon_line(const core::PolygonMeasure& p, const core::GeometryCheck& check, core::Units units) {
    return QStringLiteral("Polígono %1: Área %2; Perímetro %3")
        .arg(p.name,
             check.crossing_names.contains(p.name) ? QStringLiteral("-- (el polígono se cruza a sí mismo)")
                                                   : core::area_figure_text(p.area, units),
             core::distance_figure_text(p.perimeter, units));
}

// The panel's three texts after the shape check, the grid they were measured on (when
// given), each polygon's line and the faults of shape. Exit status 1 when a row was left
// out or a figure could not be given (a failure, or no area for a crossing polygon).
int print_measurement(const Console& console, core::MeasurementTexts texts, const core::GeometryCheck& check,
                      const QStringList& polygons, const QString& basis, long failures) {
    core::apply_geometry_check(texts, check);
    QString out = texts.distance + QLatin1Char('\n') + texts.area + QLatin1Char('\n') + texts.perimeter + QLatin1Char('\n');
    if (!basis.isEmpty()) out += basis + QLatin1Char('\n');
    for (const QString& line : polygons) out += line + QLatin1Char('\n');
    if (!texts.geometry.isEmpty()) out += texts.geometry + QLatin1Char('\n');
    console.print(out);
    if (!texts.stdout_line.isEmpty()) {
        console.error(texts.stdout_line);
        return EXIT_FAILED;
    }
    return failures > 0 || check.crossing ? EXIT_FAILED : EXIT_OK;
}

// The vertices in the grid of EPSG system `code`, measured there as the UTM rows are (one
// ring, or feature by feature when the IDs group them), the basis named.
int measure_in_grid(int code, const VertexTable& table, const MeasureOptions& options, const Console& console) {
    const core::RowSystem rows_system = row_system(table.system, table.zone);
    const std::vector<utils::RowConversion> grid =
        core::transform_rows(rows_system, core::RowSystem::epsg(code), table.rows);
    std::vector<utils::Coord> vertices;
    std::vector<QString> ids;
    long failures = table.failures;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (grid[i].status == utils::RowConversion::Status::Converted) {
            vertices.push_back({grid[i].x, grid[i].y});
            ids.push_back(i < table.ids.size() ? table.ids[i] : QString());
        } else if (grid[i].status == utils::RowConversion::Status::Failed) {
            ++failures;
            console.warning(grid[i].error);
        }
    }
    QStringList polygons;
    core::GeometryCheck check;
    core::MeasurementTexts texts;
    std::vector<core::RowKey> keys(ids.size());
    std::iota(keys.begin(), keys.end(), core::RowKey{1});
    std::optional<core::TableFeatures> built;
    if (table.ids.size() == table.rows.size() && core::ids_are_grouped(ids)) {
        built = core::build_grouped_features(vertices, ids, keys, false, true, true, core::UtmZone{}, 1, &table.kinds);
        const auto& features = built->manager.features;
        if (features.size() == 1 && core::ring_count(features.front()) == 1) built.reset();
    }
    if (built) {
        check = core::check_features(built->manager.features, keys, ids);
        const core::FeaturesMeasurement measured =
            core::measure_grid_features(built->manager.features, code, options.units, false);
        texts = measured.texts;
        if (measured.polygons.size() > 1)
            for (const core::PolygonMeasure& p : measured.polygons)
                polygons << polygon_line(p, check, options.units);
    } else {
        check = core::check_vertices(vertices, ids, vertices.size() >= 3);
        texts = core::measure_grid_vertices(vertices, code, options.units, false).texts;
    }
    return print_measurement(console, texts, check, polygons, core::measurement_basis_text(code, false), failures);
}

// The IDs of the rows that were read, in their order.
std::vector<QString> ids_of(const VertexTable& table, const core::TableCoordinates& coords) {
    std::vector<QString> ids;
    ids.reserve(coords.rows.size());
    for (int row : coords.rows)
        ids.push_back(static_cast<std::size_t>(row) < table.ids.size() ? table.ids[static_cast<std::size_t>(row)]
                                                                        : QString());
    return ids;
}

// The vertices as the panel measures them, checked as one ring.
core::MeasurementTexts measure_all(const VertexTable& table, core::Units units, core::GeometryCheck& check) {
    const core::TableCoordinates coords = core::table_rows_to_utm(table.rows, table.system, table.zone);
    check = core::check_vertices(coords.coords, ids_of(table, coords), coords.coords.size() >= 3);
    return core::measurement_texts(table.rows, table.system, core::units_name(units), QString::number(table.zone.zone),
                                   table.zone.hemisphere());
}

// The totals' texts, then one line per polygon when there are several. One feature of
// one ring is measured as a table of plain IDs is.
core::MeasurementTexts measure_grouped(const VertexTable& table, core::Units units, QStringList& polygons,
                                       core::GeometryCheck& check) {
    const core::TableCoordinates coords = core::table_rows_to_utm(table.rows, table.system, table.zone);
    if (!coords.warnings.empty()) return core::measurement_error_texts(coords.warnings.front().message);
    const std::vector<QString> ids = ids_of(table, coords);
    std::vector<core::RowKey> keys(ids.size());
    std::iota(keys.begin(), keys.end(), core::RowKey{1});
    const core::TableFeatures built =
        core::build_grouped_features(coords.coords, ids, keys, false, true, true, table.zone, 1, &table.kinds);
    const std::vector<core::Feature>& features = built.manager.features;
    if (features.size() == 1 && core::ring_count(features.front()) == 1) return measure_all(table, units, check);
    check = core::check_features(features, keys, ids);
    const core::FeaturesMeasurement measured = core::measure_features(built.manager.features, table.zone, units, false);
    if (measured.polygons.size() > 1)
        for (const core::PolygonMeasure& p : measured.polygons) {
            polygons << polygon_line(p, check, units);
        }
    return measured.texts;
}

}  // namespace

int run_measure(const MeasureOptions& options, const Console& console) {
    VertexTable table;
    if (!load_vertices(options.input, options.system, options.zone, console, table)) return EXIT_FAILED;
    if (is_epsg_system(options.system)) return measure_in_grid(options.system.mid(5).toInt(), table, options, console);

    QStringList polygons;
    core::GeometryCheck check;
    core::MeasurementTexts texts = table.ids.size() == table.rows.size() && core::ids_are_grouped(table.ids)
                                       ? measure_grouped(table, options.units, polygons, check)
                                       : measure_all(table, options.units, check);
    return print_measurement(console, texts, check, polygons, QString(), table.failures);
}

}  // namespace terravant::cli
