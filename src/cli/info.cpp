// info: what a file holds, in a few lines a user can check before converting it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/cli.h"
#include "cli/features_input.h"
#include "cli/file_features.h"
#include "cli/input_rows.h"
#include "utils/number_text.h"

namespace terravant::cli {

namespace {

// A bounding box that starts inverted, with minimums at +inf and maximums at -inf, until the first
// add().
struct Extent {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
    void add(double x, double y) {
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
    }
    // Written as !(min <= max) so that an untouched box, where +inf exceeds -inf, reads as empty.
    bool empty() const { return !(min_x <= max_x); }
    QString text(int decimals) const {
        return QStringLiteral("X %1 .. %2, Y %3 .. %4")
            .arg(utils::format_fixed(min_x, decimals), utils::format_fixed(max_x, decimals),
                 utils::format_fixed(min_y, decimals), utils::format_fixed(max_y, decimals));
    }
};

// Names the separator the CSV reader detected; any other value is shown as a comma.
QString separator_name(char separator) {
    switch (separator) {
    case ';':
        return QStringLiteral("';'");
    case '\t':
        return QStringLiteral("tabulador");
    default:
        return QStringLiteral("','");
    }
}

}  // namespace

// An unknown code throws in the lookup and yields an empty text, so the caller's "EPSG:code" then
// stands alone.
QString system_description(int code) {
    try {
        const core::SystemStep& step = core::system_step(code);
        QString text = QStringLiteral(" (%1)").arg(step.entry().name);
        const QString notice = step.notice();
        if (!notice.isEmpty()) text += QStringLiteral("\nAviso: %1").arg(notice);
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// With a system, each row is converted to decimal degrees to count the valid rows and give both
// extents. Without one, rows are only sorted into numeric or DMS.
int info_csv(const InfoOptions& options, const Console& console) {
    const QString utm = utils::coordinate_system_name(utils::CoordinateSystemType::UTM);
    const QString dms = utils::coordinate_system_name(utils::CoordinateSystemType::GEOGRAPHIC_DMS);
    const QString dd = utils::coordinate_system_name(utils::CoordinateSystemType::GEOGRAPHIC_DD);
    // Without a system the rows are only read as numbers (or DMS) to describe them.
    const RowReader reader(options.system.value_or(utm), options.zone.utm());
    CsvTable csv;
    if (!read_csv_table(options.input, reader, console, csv)) return EXIT_FAILED;

    QString out;
    out += QStringLiteral("Archivo: %1\n").arg(options.input == QLatin1String("-") ? QStringLiteral("<entrada estándar>")
                                                                                    : options.input);
    out += QStringLiteral("Formato: CSV (ID, X, Y; separador %1)\n").arg(separator_name(csv.separator));
    out += QStringLiteral("Filas con coordenadas: %1\n").arg(csv.rows.size());
    long failures = csv.failures;
    if (options.system) {
        // UTM rows with no zone given are read in a default-constructed zone.
        const core::UtmZone zone = options.zone.utm().value_or(core::UtmZone{});
        // All rows go to decimal degrees in one call; conv[i] matches csv.rows[i] and csv.lines[i]
        // by index.
        const std::vector<utils::RowConversion> conv =
            core::transform_rows(row_system(*options.system, zone), core::RowSystem::table(dd), csv.rows);
        Extent native;
        Extent lonlat;
        long good = 0;
        for (std::size_t i = 0; i < conv.size(); ++i) {
            if (conv[i].status != utils::RowConversion::Status::Converted) {
                ++failures;
                console.warning(QStringLiteral("%1:%2: %3").arg(options.input).arg(csv.lines[i]).arg(
                    reader.failure_text(csv.rows[i], conv[i])));
                continue;
            }
            ++good;
            lonlat.add(conv[i].x, conv[i].y);
            // DMS texts are not plain numbers, so no native extent is gathered for DMS input.
            if (*options.system != dms) {
                native.add(*utils::parse_number(csv.rows[i].x), *utils::parse_number(csv.rows[i].y));
            }
        }
        out += QStringLiteral("Sistema: %1").arg(*options.system);
        if (*options.system == utm)
            out += QStringLiteral(" (zona %1)").arg(zone.text());
        // mid(5) drops the five-character "EPSG:" prefix; for example "EPSG:1234" gives code 1234.
        if (is_epsg_system(*options.system)) out += system_description(options.system->mid(5).toInt());
        out += QStringLiteral("\nFilas válidas: %1\n").arg(good);
        // For decimal degrees the native box would repeat the lon/lat one, so only the latter is
        // printed.
        if (!native.empty() && *options.system != dd) out += QStringLiteral("Extensión: %1\n").arg(native.text(2));
        if (!lonlat.empty()) out += QStringLiteral("Extensión (lon/lat): %1\n").arg(lonlat.text(6));
    } else {
        Extent numbers;
        long numeric = 0;
        long dms_rows = 0;
        for (const utils::RowTexts& row : csv.rows) {
            const auto x = utils::parse_number(row.x);
            const auto y = utils::parse_number(row.y);
            // A row counts as numeric when both texts parse. Otherwise it counts as DMS only if X
            // reads as a longitude and Y as a latitude; rows fitting neither are neither counted
            // nor reported.
            if (x && y) {
                ++numeric;
                numbers.add(*x, *y);
            } else if (utils::validate_dms_coordinate(normalise_dms_text(row.x), true).first &&
                       utils::validate_dms_coordinate(normalise_dms_text(row.y), false).first) {
                ++dms_rows;
            }
        }
        out += QStringLiteral("Filas numéricas: %1\nFilas DMS: %2\n").arg(numeric).arg(dms_rows);
        if (!numbers.empty()) out += QStringLiteral("Extensión: %1\n").arg(numbers.text(6));
    }
    if (failures > 0) out += QStringLiteral("Filas con errores: %1\n").arg(failures);
    console.print(out);
    // Any failed row, including those dropped while reading, makes info fail.
    return failures > 0 ? EXIT_FAILED : EXIT_OK;
}

}  // namespace

// "-" and paths registered as CSV take the row route; everything else goes to the file readers.
int run_info(const InfoOptions& options, const Console& console) {
    if (is_csv_input(options.input)) return info_csv(options, console);
    return info_file_features(options, console);
}

}  // namespace terravant::cli
