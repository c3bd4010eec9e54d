// measure: the three texts of the window's measurement panel for the vertices of a file.
#include <cmath>

#include "cli/cli.h"
#include "cli/features_input.h"
#include "core/measurement_texts.h"
#include "utils/number_text.h"

namespace terravant::cli {

int run_measure(const MeasureOptions& options, const Console& console) {
    VertexTable table;
    if (!load_vertices(options.input, options.system, options.zone, console, table)) return EXIT_FAILED;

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
