// Planar and geodesic measurements, unit conversion and display texts.
#include "utils/measurements.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "qstring_printer.h"

#include <cmath>
#include <limits>

using namespace terravant::utils;

// Each tuple holds metres in, the requested unit and the expected text. 523.456 asked in km stays
// in metres because it is under 1000, while 1523.456 becomes 1.52 km. Nonzero values below 1 get
// four decimals (0.5 → 0.5000 m, 800 m → 0.4971 mi), but zero gets two. Larger values get two
// decimals and thousands commas. 999.996 is under 1000, so metres are kept, and two-decimal
// rounding then gives 1000.00.
TEST(Measurements, FormatDistance) {
    const std::vector<std::tuple<double, QString, QString>> cases = {
        {523.456, "km", "523.46 m"},      {1523.456, "km", "1.52 km"},     {1523456, "m", "1,523,456.00 m"},
        {0.5, "m", "0.5000 m"},           {0, "km", "0.00 m"},             {800, "mi", "0.4971 mi"},
        {2000, "mi", "1.24 mi"},          {5, "yd", "5.00 yd"},            {999.994, "m", "999.99 m"},
        {999.996, "m", "1000.00 m"},  // rule chosen before rounding     {1000, "ft", "3,280.84 ft"},     {0, "m", "0.0000 m"},
        {1234567890.123, "km", "1,234,567.89 km"},
    };
    for (const auto& [value, unit, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(format_distance(value, unit), text);
    }
    // Without a unit argument the distance is written in metres.
    EXPECT_EQ(format_distance(12.0), QStringLiteral("12.00 m"));
}

// Area cases in square metres: 5000 m² is 0.5 ha, shown with four decimals because it is below 1,
// and 12345678 m² is 1,234.57 ha. "ac" prints as "acres". m2, km2 and ft2 print with a superscript
// two.
TEST(Measurements, FormatArea) {
    const std::vector<std::tuple<double, QString, QString>> cases = {
        {5000, "ha", "0.5000 ha"},        {12345678, "ha", "1,234.57 ha"}, {5000, "ac", "1.24 acres"},
        {5000, "m2", "5,000.00 m²"},      {5000, "km2", "0.0050 km²"},     {100, "ft2", "1,076.39 ft²"},
        {3e6, "km2", "3.00 km²"},         {5, "yd2", "5.00 yd2"},          {0.25, "m2", "0.2500 m²"},
    };
    for (const auto& [value, unit, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(format_area(value, unit), text);
    }
    // Without a unit argument the area is written in square metres.
    EXPECT_EQ(format_area(10000.0), QStringLiteral("10,000.00 m²"));
}

// The coordinates of this triangle differ by 2e308, beyond the double range, so the planar area
// and perimeter overflow. Formatting must then put a dash in place of digits and keep the unit
// suffix; the same holds for NaN and negative infinity.
TEST(Measurements, OverflowedValuesShowNoDigits) {
    const std::vector<Coord> huge{{-1e308, -1e308}, {1e308, -1e308}, {1e308, 1e308}};
    EXPECT_EQ(format_area(calculate_area_utm(huge), QStringLiteral("ha")), QString::fromUtf8("— ha"));
    EXPECT_EQ(format_distance(calculate_perimeter_utm(huge), QStringLiteral("km")), QString::fromUtf8("— km"));
    EXPECT_EQ(format_distance(std::nan(""), QStringLiteral("m")), QString::fromUtf8("— m"));
    EXPECT_EQ(format_area(-std::numeric_limits<double>::infinity(), QStringLiteral("m2")), QString::fromUtf8("— m²"));
}

TEST(Measurements, Conversions) {
    EXPECT_DOUBLE_EQ(convert_distance(1000, QStringLiteral("km")), 1.0);
    EXPECT_DOUBLE_EQ(convert_distance(1, QStringLiteral("ft")), 3.28084);
    EXPECT_DOUBLE_EQ(convert_distance(1, QStringLiteral("mi")), 0.000621371);
    EXPECT_DOUBLE_EQ(convert_distance(7, QStringLiteral("yd")), 7.0);
    EXPECT_DOUBLE_EQ(convert_area(1, QStringLiteral("ft2")), 10.7639);
    EXPECT_DOUBLE_EQ(convert_area(1, QStringLiteral("ac")), 0.000247105);
    EXPECT_DOUBLE_EQ(convert_area(1e6, QStringLiteral("km2")), 1.0);
    EXPECT_DOUBLE_EQ(convert_area(1e4, QStringLiteral("ha")), 1.0);
    EXPECT_DOUBLE_EQ(convert_area(3), 3.0);
}

// Planar area and perimeter accept the ring open or closed and in either orientation: always 10000
// and 400. The distance function instead sums the path as given, so the open square is 300 and the
// closed one is 400.
TEST(Measurements, PlanarSquareAndClosure) {
    const std::vector<Coord> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    std::vector<Coord> closed = square;
    closed.push_back(square.front());
    std::vector<Coord> clockwise(square.rbegin(), square.rend());

    EXPECT_EQ(calculate_area_utm(square), 10000.0);
    EXPECT_EQ(calculate_area_utm(closed), 10000.0);
    EXPECT_EQ(calculate_area_utm(clockwise), 10000.0);
    EXPECT_EQ(calculate_perimeter_utm(square), 400.0);
    EXPECT_EQ(calculate_perimeter_utm(closed), 400.0);
    EXPECT_EQ(calculate_distance_utm(square), 300.0);
    EXPECT_EQ(calculate_distance_utm(closed), 400.0);

    // An out-and-back path encloses nothing, so the area is 0. The perimeter is two legs of the
    // 3-4-5 triangle, 5 + 5 = 10, and the path length is also 10 because it already returns to its
    // start.
    const std::vector<Coord> aba{{0, 0}, {3, 4}, {0, 0}};
    EXPECT_EQ(calculate_area_utm(aba), 0.0);
    EXPECT_EQ(calculate_perimeter_utm(aba), 10.0);
    EXPECT_EQ(calculate_distance_utm(aba), 10.0);

    // With one or two points there is no polygon, so planar and geographic area and perimeter are
    // 0. The path between two points 5 apart still measures 5.
    const std::vector<Coord> one{{5, 5}}, two{{0, 0}, {3, 4}};
    for (const auto* list : {&one, &two}) {
        EXPECT_EQ(calculate_area_utm(*list), 0.0);
        EXPECT_EQ(calculate_perimeter_utm(*list), 0.0);
        EXPECT_EQ(calculate_area_geographic(*list), 0.0);
        EXPECT_EQ(calculate_perimeter_geographic(*list), 0.0);
    }
    EXPECT_EQ(calculate_distance_utm(one), 0.0);
    EXPECT_EQ(calculate_distance_geographic(one), 0.0);
    EXPECT_EQ(calculate_distance_utm(two), 5.0);
    EXPECT_EQ(calculate_distance_utm(std::vector<Coord>{}), 0.0);
}

// This one-degree cell near latitude 40 must give exactly the same geodesic area and perimeter
// when the first vertex is repeated. In reverse order the area must stay positive and within 1e-3
// of the forward value.
TEST(Measurements, GeodesicClosureAndOrientation) {
    const std::vector<Coord> cell{{0, 40}, {1, 40}, {1, 41}, {0, 41}};
    std::vector<Coord> closed = cell;
    closed.push_back(cell.front());
    std::vector<Coord> clockwise(cell.rbegin(), cell.rend());
    EXPECT_EQ(calculate_area_geographic(closed), calculate_area_geographic(cell));
    EXPECT_EQ(calculate_perimeter_geographic(closed), calculate_perimeter_geographic(cell));
    EXPECT_NEAR(calculate_area_geographic(clockwise), calculate_area_geographic(cell), 1e-3);
    EXPECT_GT(calculate_area_geographic(clockwise), 0.0);

    // Out and back along the equator encloses no area, and the perimeter equals twice the single
    // leg, within 1e-6.
    const std::vector<Coord> aba{{0, 0}, {1, 0}, {0, 0}};
    EXPECT_EQ(calculate_area_geographic(aba), 0.0);
    EXPECT_NEAR(calculate_perimeter_geographic(aba), 2 * calculate_distance_geographic(std::vector<Coord>{{0, 0}, {1, 0}}),
                1e-6);
}

// Geodesic results against GeographicLib's Planimeter (committed values).
TEST(Measurements, GeodesicsAgreeWithPlanimeter) {
    // Each fixture row holds name; kind; "lon lat" pairs joined by "|"; length; and, for polygons,
    // an area whose sign is dropped with fabs. The checks compare ratios, so 1e-6 is a relative
    // tolerance, for example 1 mm in 1 km.
    const auto rows = read_fixture_rows("geodesics.csv", QLatin1Char(';'));
    // At least seven rows are required, so a truncated fixture fails instead of passing with
    // nothing checked.
    ASSERT_GE(rows.size(), 7u);
    for (const QStringList& row : rows) {
        SCOPED_TRACE(row[0].toStdString());
        std::vector<Coord> vertices;
        for (const QString& pair : row[2].split(QLatin1Char('|'))) {
            const QStringList lonlat = pair.split(QLatin1Char(' '));
            vertices.push_back({lonlat[0].toDouble(), lonlat[1].toDouble()});
        }
        const double length = row[3].toDouble();
        if (row[1] == QLatin1String("polygon")) {
            const double area = std::fabs(row[4].toDouble());
            EXPECT_NEAR(calculate_perimeter_geographic(vertices) / length, 1.0, 1e-6);
            EXPECT_NEAR(calculate_area_geographic(vertices) / area, 1.0, 1e-6);
        } else {
            EXPECT_NEAR(calculate_distance_geographic(vertices) / length, 1.0, 1e-6);
        }
    }
}
