#pragma once
// The HTML summary of the table's vertices: planar perimeter and, for a polygon, area,
// computed from the numbers as they stand in the table (no conversion).
#include <QString>

#include "core/measurement_texts.h"
#include <optional>
#include <vector>

#include "core/reference_system.h"
#include "core/technical_table.h"
#include "utils/coordinate_systems.h"

namespace terravant::core {

struct SummaryVertex {
    QString id;  // ID text of the table row
    double x = 0.0;
    double y = 0.0;
};

struct HtmlSummary {
    double perimeter = 0.0;
    std::optional<double> area;  // only for a polygon of 3 or more vertices
    QString html;                // one line, no line breaks
};

// The closing segment and the area are added only when `polygon` is set and there are
// at least 3 vertices. Values are written with 2 decimals, unescaped, no grouping.
HtmlSummary build_html_summary(const std::vector<SummaryVertex>& vertices, bool polygon);

// ---- The summary of what the table shows and the panel measured ----

struct SummaryRow {
    QString id;  // the texts of the table row, as shown (DMS included)
    QString x;
    QString y;
};

struct SummaryReport {
    std::vector<SummaryRow> rows;
    utils::CoordinateSystemType system = utils::CoordinateSystemType::UTM;
    int grid = 0;  // EPSG code of the national grid the table shows; 0 for `system`
    std::optional<double> perimeter;  // metres, measured from the features like the panel
    std::optional<double> area;       // square metres; no value: no area row
    Units units = Units::Metric;
    UtmZone zone;
    QString basis;                    // measurement_basis_text: grid or ellipsoid
    std::vector<int> excluded;        // filled table rows left out of the figures (0-based)
    std::vector<PolygonMeasure> polygons;  // several features: each polygon's own figures
    QStringList geometry;             // faults of shape (crossing sides, repeated vertices)
    std::vector<TechnicalTable> tables;  // the technical data table, a block each
};

// One line of markup, in the layout of build_html_summary: headers of the table's
// system ("Longitud", "Latitud" for degrees), the rows' texts HTML-escaped, a line naming
// the system (with zone and hemisphere for UTM), the perimeter (always) and the area
// (when given) written as the panel writes them for `units`, and the basis of the
// figures. A missing or non-finite figure is written "—", never inf or nan. With rows
// excluded, the figures are labelled partial as in the panel and a line in the warning
// colour names the rows. With several polygons, a line for each (net area and
// perimeter) comes before the totals, which are then labelled "Total". Faults of shape
// follow in the warning colour; then the technical data table, a table per block with
// its heading, totals and warnings, in `units`.
QString build_summary_html(const SummaryReport& report);

}  // namespace terravant::core
