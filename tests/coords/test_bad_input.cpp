// Hostile input everywhere: long texts, NUL bytes, foreign digits, non-finite numbers,
// blank texts and impossible zones. Nothing may crash, hang or write a non-finite
// number into a text.
#include "utils/coordinate_systems.h"
#include "utils/exceptions.h"
#include "utils/measurements.h"
#include "utils/number_text.h"
#include "utils/proj.h"
#include "utils/validators.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace terravant::utils;

namespace {

// Texts that stress the parsers: null and empty strings, whitespace only, runs of about ten
// thousand characters, very long DMS parts, embedded and lone NUL characters, Arabic-Indic and
// fullwidth digits, non-finite words, exponents that overflow or underflow a double, and a
// character outside the Basic Multilingual Plane.
std::vector<QString> hostile_texts() {
    // A readable DMS text with a NUL character and more text after it, kept inside the QString as
    // ordinary characters.
    const QString nul = QStringLiteral("19 25 57.36 N") + QChar(0) + QStringLiteral("x");
    return {
        QString(),
        QStringLiteral(""),
        QStringLiteral("   \t\n"),
        QString(10000, QLatin1Char('9')),
        QString(10000, QLatin1Char(' ')),
        QString(5000, QLatin1Char('1')) + QStringLiteral(" ") + QString(4990, QLatin1Char('2')) + QStringLiteral(" 3 N"),
        QStringLiteral("19°") + QString(9990, QLatin1Char('2')) + QStringLiteral("'1\"N"),
        QStringLiteral("1 1 ") + QString(9990, QLatin1Char('.')) + QStringLiteral(" N"),
        QString(3000, QChar(0x00B0)) + QString(3000, QLatin1Char('d')),
        nul,
        QString(1, QChar(0)),
        QString::fromUtf8("١٩ ٢٥ ٥٧ N"),
        QString::fromUtf8("１９°２５'５７\"N"),
        QStringLiteral("nan"),
        QStringLiteral("inf"),
        QStringLiteral("-inf"),
        QStringLiteral("1e999"),
        QStringLiteral("-1e999"),
        QStringLiteral("1e-999"),
        QString::fromUtf8("\xF0\x9F\x97\xBA 19 25 57 N"),
    };
}

}  // namespace

// Each text goes through every text-level function. Wherever a function returns a value, that
// value must be finite, and each validator's ok flag must match whether it returned a value. The
// whole loop is timed, so a parser that goes quadratic on the long texts fails the bound below.
TEST(BadInput, TextFunctionsNeverCrashOrHang) {
    const auto start = std::chrono::steady_clock::now();
    for (const QString& text : hostile_texts()) {
        // Only the first 16 characters go into the trace, so a ten-thousand-character text doesn't
        // flood the failure output.
        SCOPED_TRACE(text.left(16).toStdString());
        const auto n = parse_number(text);
        if (n) {
            EXPECT_TRUE(std::isfinite(*n));
        }
        // Latitude and longitude are checked separately, because their validators have different
        // ranges.
        for (const bool lon : {false, true}) {
            const auto [ok, dd] = validate_dms_coordinate(text, lon);
            EXPECT_EQ(ok, dd.has_value());
            if (dd) {
                EXPECT_TRUE(std::isfinite(*dd));
            }
            const auto [dd_ok, dd_value] = validate_decimal_degrees(text, lon);
            if (dd_value) {
                EXPECT_TRUE(std::isfinite(*dd_value));
            }
            EXPECT_EQ(dd_ok, dd_value.has_value());
        }
        // parse_dms may refuse the text by throwing any standard exception; only a crash or a hang
        // fails here.
        try {
            parse_dms(text);
        } catch (const std::exception&) {
        }
        // If validate_coordinate yields a value, that value must be finite.
        EXPECT_FALSE(validate_coordinate(text).second.has_value() && !std::isfinite(*validate_coordinate(text).second));
        // These results are ignored: the checks only need every call to return.
        validate_numeric(text, 0.0, 1.0);
        validate_utm_zone(text);
        validate_hemisphere(text);
        validate_geometry_type(text);
        validate_id(text);
        validate_web_mercator(text);
        validate_file_extension(text, text);
        try {
            get_epsg_code(text, text);
        } catch (const ValidationError&) {
        }
        try {
            identify_epsg(text);
        } catch (const std::exception&) {
        }
    }
    // Ten seconds in total covers all the texts together, so one runaway text is enough to fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Every hostile X is paired with a plausible northing, a valid DMS text and with itself. These
// rows are then converted between every pair of systems, across valid zones, out-of-range zones
// and the int extremes.
TEST(BadInput, RowConversionWritesOnlyFiniteTexts) {
    std::vector<RowTexts> rows;
    for (const QString& x : hostile_texts())
        for (const QString& y : {QStringLiteral("4000000"), QStringLiteral("19 25 57.36 N"), x}) rows.push_back({x, y});
    for (const QString& from : coordinate_system_names()) {
        for (const QString& to : coordinate_system_names()) {
            for (const int zone : {0, 61, -1, 18, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
                const auto out = convert_rows(from, to, zone, QStringLiteral("Norte"), rows);
                // convert_rows returns one result per input row, even when a row fails.
                ASSERT_EQ(out.size(), rows.size());
                for (const RowConversion& r : out) {
                    // A row that wasn't converted must leave its X text empty, so no partial
                    // output reaches the table.
                    if (r.status != RowConversion::Status::Converted) {
                        EXPECT_TRUE(r.x_text.isEmpty());
                        continue;
                    }
                    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
                    for (const QString& t : {r.x_text, r.y_text}) {
                        // This catches non-finite values that a number-to-text formatter would
                        // spell out as "inf" or "nan".
                        EXPECT_FALSE(t.contains(QStringLiteral("inf")) || t.contains(QStringLiteral("nan")))
                            << t.toStdString();
                    }
                }
            }
        }
    }
}

// The pairs use well-known EPSG codes: WGS 84 geographic, UTM 18N and Web Mercator. For infinite,
// NaN or extreme inputs, transform_point must either throw CoordinateTransformError or return
// finite numbers.
TEST(BadInput, TransformsRefuseNonFiniteAndHugeValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = std::numeric_limits<double>::max();
    const std::vector<std::pair<int, int>> pairs = {{4326, 32618}, {32618, 4326}, {3857, 4326}, {4326, 3857}};
    for (const auto& [from, to] : pairs) {
        for (const Coord c : {Coord{inf, 0}, Coord{0, -inf}, Coord{std::nan(""), 1}, Coord{huge, huge}, Coord{-huge, 0}}) {
            try {
                const Coord out = transform_point(from, to, c);
                EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
            } catch (const CoordinateTransformError&) {
            }
        }
    }
}

// A zone outside 1 to 60 fails validation and makes get_epsg_code throw. get_utm_epsg is expected
// to return a code without throwing. Transforming to that code must then either give finite
// numbers or throw with a message that isn't empty.
TEST(BadInput, ZonesOutsideOneToSixty) {
    for (const int zone : {0, 61, -1, 1000000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(zone);
        EXPECT_FALSE(validate_utm_zone(zone).first);
        EXPECT_THROW(get_epsg_code(zone, QStringLiteral("Norte")), ValidationError);
        const int code = get_utm_epsg(zone, QStringLiteral("Sur"));
        try {
            const Coord c = transform_point(4326, code, {-75, -10});
            EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
        } catch (const CoordinateTransformError& e) {
            EXPECT_FALSE(e.message.isEmpty());
        }
    }
}

// The vertices include an infinity and a NaN. A measurement may come out NaN or infinite, but
// never as a finite negative number.
TEST(BadInput, MeasurementsOfNonFiniteVertices) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Coord> ring{{0, 0}, {inf, 0}, {1, std::nan("")}};
    for (const double v : {calculate_area_utm(ring), calculate_perimeter_utm(ring), calculate_distance_utm(ring),
                           calculate_area_geographic(ring), calculate_perimeter_geographic(ring),
                           calculate_distance_geographic(ring)}) {
        EXPECT_FALSE(std::isfinite(v) && v < 0);
    }
    // These latitudes lie beyond the poles. The results are discarded, because the calls only have
    // to return.
    const std::vector<Coord> bad_lat{{0, 95}, {1, 95}, {1, 96}};
    calculate_area_geographic(bad_lat);
    calculate_distance_geographic(bad_lat);
}
