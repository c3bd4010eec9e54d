// measure: the three texts of the window's measurement panel for the vertices of a file.
#include <cmath>

#include "cli/cli.h"
#include "cli/features_input.h"
#include "core/measurement_texts.h"
#include "core/system_conversion.h"
#include "utils/number_text.h"

namespace terravant::cli {

namespace {

// The vertices in the grid of EPSG system `code`, measured there; the basis named.
int measure_in_grid(int code, const VertexTable& table, const MeasureOptions& options, const Console& console) {
    const core::RowSystem rows_system = row_system(table.system, table.zone);
    const std::vector<utils::RowConversion> grid =
        core::transform_rows(rows_system, core::RowSystem::epsg(code), table.rows);
    std::vector<utils::Coord> vertices;
    long failures = table.failures;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (grid[i].status == utils::RowConversion::Status::Converted) {
            vertices.push_back({grid[i].x, grid[i].y});
        } else if (grid[i].status == utils::RowConversion::Status::Failed) {
            ++failures;
            console.warning(grid[i].error);
        }
    }
    const core::FeatureMeasurement m = core::measure_grid_vertices(vertices, code, options.units, false);
    console.print(m.texts.distance + QLatin1Char('\n') + m.texts.area + QLatin1Char('\n') + m.texts.perimeter +
                  QLatin1Char('\n') + core::measurement_basis_text(code, false) + QLatin1Char('\n'));
    if (!m.texts.stdout_line.isEmpty()) {
        console.error(m.texts.stdout_line);
        return EXIT_FAILED;
    }
    return failures > 0 ? EXIT_FAILED : EXIT_OK;
}

}  // namespace

int run_measure(const MeasureOptions& options, const Console& console) {
    VertexTable table;
    if (!load_vertices(options.input, options.system, options.zone, console, table)) return EXIT_FAILED;
    if (is_epsg_system(options.system)) return measure_in_grid(options.system.mid(5).toInt(), table, options, console);

    const core::MeasurementTexts texts = core::measurement_texts(
        table.rows, table.system, core::units_name(options.units), QString::number(table.zone.zone),
        table.zone.hemisphere());
    console.print(texts.distance + QLatin1Char('\n') + texts.area + QLatin1Char('\n') + texts.perimeter +
                  QLatin1Char('\n'));
    if (!texts.stdout_line.isEmpty()) {
        console.error(texts.stdout_line);
        return EXIT_FAILED;
    }
    return table.failures > 0 ? EXIT_FAILED : EXIT_OK;
}

}  // namespace terravant::cli
