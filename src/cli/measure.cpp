// measure: the three texts of the window's measurement panel for the vertices of a file.
#include <cmath>

#include "cli/cli.h"
#include "cli/features_input.h"
#include "core/geometry_check.h"
#include "core/measurement_texts.h"
#include "core/table_features.h"
#include "utils/number_text.h"

namespace terravant::cli {

int run_measure(const MeasureOptions& options, const Console& console) {
    VertexTable table;
    if (!load_vertices(options.input, options.system, options.zone, console, table)) return EXIT_FAILED;

    core::MeasurementTexts texts = core::measurement_texts(
        table.rows, table.system, core::units_name(options.units), QString::number(table.zone.zone),
        table.zone.hemisphere());
    // The vertices as the panel measures them, checked as one ring and named by their IDs.
    const core::TableCoordinates utm = core::table_rows_to_utm(table.rows, table.system, table.zone);
    std::vector<QString> ids;
    ids.reserve(utm.rows.size());
    for (int row : utm.rows)
        ids.push_back(static_cast<std::size_t>(row) < table.ids.size() ? table.ids[static_cast<std::size_t>(row)] : QString());
    const core::GeometryCheck check = core::check_vertices(utm.coords, ids, utm.coords.size() >= 3);
    core::apply_geometry_check(texts, check);
    QString out = texts.distance + QLatin1Char('\n') + texts.area + QLatin1Char('\n') + texts.perimeter + QLatin1Char('\n');
    if (!texts.geometry.isEmpty()) out += texts.geometry + QLatin1Char('\n');
    console.print(out);
    if (!texts.stdout_line.isEmpty()) {
        console.error(texts.stdout_line);
        return EXIT_FAILED;
    }
    // No area could be given for what was asked.
    return table.failures > 0 || check.crossing ? EXIT_FAILED : EXIT_OK;
}

}  // namespace terravant::cli
