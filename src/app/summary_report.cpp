/*
 * Builds the HTML summary's SummaryReport from the table. The filled rows are read as coordinates
 * in the table's national grid, or otherwise in UTM of the chosen zone. The report keeps the shown
 * texts of the rows it uses, builds the technical tables, and checks the shape. It then measures
 * either each grouped feature or all the vertices as one figure. Finally it drops areas whose
 * sides cross.
 */
#include "app/summary_report.h"

#include <limits>
#include <vector>

#include "core/geometry_check.h"
#include "core/measurement_texts.h"
#include "core/row_labels.h"
#include "core/technical_table.h"
#include "utils/coordinate_systems.h"

namespace terravant::app {

std::optional<core::SummaryReport> summary_report(core::TableModel& table, const SummaryChoices& choices,
                                                  const core::FeatureKinds& kinds) {
    core::SummaryReport report;
    const core::UtmZone& zone = choices.zone;
    const bool geodesic = choices.geodesic;
    // A table in a national grid is measured and tabulated in that grid.
    const int grid = table.grid();
    // Rows that cannot be read as coordinates are listed in `excluded` instead of stopping the
    // summary.
    const core::KeyedUtm rows = grid ? table.grid_coordinates(grid) : table.utm_coordinates(zone);
    const std::vector<core::Coord>& coords = rows.coords;
    const std::vector<QString>& ids = rows.ids;
    report.excluded = rows.excluded;
    const std::vector<utils::RowTexts> shown = table.all_texts();
    for (int r : rows.rows) {
        // rows.rows holds table indices into all_texts, so each reported row uses the texts
        // exactly as the table shows them.
        const utils::RowTexts& texts = shown[static_cast<std::size_t>(r)];
        report.rows.push_back({table.row(r).id, texts.x.trimmed(), texts.y.trimmed()});
    }
    // The technical data table and the faults of shape, of the features the boxes ask for.
    const core::TableFeatures shaped =
        core::build_keyed_features(rows, false, choices.polyline, choices.polygon, zone, nullptr, &kinds);
    report.tables =
        core::feature_technical_tables(shaped.manager.features, rows.keys, rows.ids, grid ? grid : zone.epsg(), geodesic);
    // IDs grouped into features switch both the shape check and the measurement to per-feature
    // work. Otherwise the vertices form one figure, checked as a closed ring only for a polygon of
    // 3 or more.
    const bool grouped = core::ids_are_grouped(ids);
    const core::GeometryCheck check = grouped ? core::check_features(shaped.manager.features, rows.keys, rows.ids)
                                              : core::check_vertices(coords, ids, choices.polygon && coords.size() >= 3);
    // Fewer than 2 readable vertices return nullopt, discarding the tables and the check already
    // built.
    if (coords.size() < 2) return std::nullopt;

    const core::FeatureMeasurement measured = grid ? core::measure_grid_vertices(coords, grid, choices.units, geodesic)
                                                   : core::measure_utm_vertices(coords, zone, choices.units, geodesic);
    report.system = table.system();
    report.grid = grid;
    report.units = choices.units;
    report.zone = zone;
    if (grid) {
        report.basis = core::measurement_basis_text(grid, geodesic);
        // The grid's accuracy notice is appended in parentheses unless the basis text already
        // contains it.
        if (!choices.grid_notice.isEmpty() && !report.basis.contains(choices.grid_notice))
            report.basis += QStringLiteral(" (%1)").arg(choices.grid_notice);
    } else {
        report.basis = core::measurement_basis_text(zone, geodesic);
        // The UTM centre text is added only when it is non-empty.
        if (const QString centre = core::utm_centre_text(coords, zone.epsg()); !centre.isEmpty())
            report.basis += QStringLiteral(" · ") + centre;
    }
    if (grouped) {
        const core::TableFeatures built = core::build_grouped_features(coords, ids, {}, false, choices.polyline,
                                                                       choices.polygon, zone, 1, &kinds);
        const core::FeaturesMeasurement each =
            grid ? core::measure_grid_features(built.manager.features, grid, choices.units, geodesic)
                 : core::measure_features(built.manager.features, zone, choices.units, geodesic);
        report.polygons = each.polygons;
        report.area = each.area;
        // Features that have an area report their perimeter. Otherwise the total line length
        // stands as the perimeter.
        report.perimeter = each.area ? each.perimeter : std::optional<double>(each.length);
    } else if (measured.figures) {
        // A polygon closes its ring; a line is measured open, as the panel's distance.
        const bool polygon = choices.polygon && coords.size() >= 3;
        // A polygon uses its closed perimeter when one was measured, and otherwise falls back to
        // the open length.
        report.perimeter = polygon && measured.figures->perimeter ? measured.figures->perimeter
                                                                  : std::optional<double>(measured.figures->length);
        if (polygon) report.area = measured.figures->area;
    }
    // A polygon whose sides cross has no area worth a figure.
    if (check.crossing) report.area.reset();
    for (core::PolygonMeasure& p : report.polygons)
        if (check.crossing_names.contains(p.name)) p.area = std::numeric_limits<double>::quiet_NaN();  // written "—"
    report.geometry = check.warnings;
    return report;
}

}  // namespace terravant::app
