// Measuring the vertices the features hold (UTM metres): the panel's texts on the grid,
// and on the WGS 84 ellipsoid against GeographicLib's Planimeter.
#include "core/measurement_texts.h"

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "qstring_printer.h"

using terravant::core::measure_utm_vertices;
using terravant::core::measurement_basis_text;
using terravant::core::measurement_texts;
using terravant::utils::Coord;
using terravant::utils::RowTexts;

using terravant::core::UtmZone;

namespace {

// Both fields start as NaN, so any failure to get output from the tool is detected by the isfinite
// check.
struct PeerFigures {
    double perimeter = std::nan("");
    double area = std::nan("");
};

// Planimeter reads the UTM positions itself (--geoconvert-input), so the peer shares
// neither our projection nor our geodesics.
PeerFigures planimeter(const std::vector<Coord>& ring, int zone, bool north) {
    // Each vertex becomes one input line: a two-digit zero-padded zone, the hemisphere letter,
    // then easting and northing with 6 decimals. For example, zone 14 north at (485000, 2148000)
    // becomes "14n 485000.000000 2148000.000000".
    QString input;
    for (const Coord& c : ring)
        input += QStringLiteral("%1%2 %3 %4\n")
                     .arg(zone, 2, 10, QLatin1Char('0'))
                     .arg(north ? QLatin1Char('n') : QLatin1Char('s'))
                     .arg(c.x, 0, 'f', 6)
                     .arg(c.y, 0, 'f', 6);
    QProcess process;
    // The tool must be on the PATH. "-p 9" asks for more printed decimals.
    process.start(QStringLiteral("Planimeter"), {QStringLiteral("-p"), QStringLiteral("9"),
                                                 QStringLiteral("--geoconvert-input")});
    // If the tool does not start or finish within 10 s, the function returns the NaN defaults, and
    // the test reports that Planimeter did not answer.
    if (!process.waitForStarted(10000)) return {};
    process.write(input.toUtf8());
    // Closing the input tells the tool the polygon is complete. Until then it waits and prints
    // nothing.
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) return {};
    // After simplified(), the one result line must split into exactly three fields: the vertex
    // count, the perimeter and the signed area. Any other shape is treated as no answer.
    const QStringList parts = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (parts.size() != 3) return {};
    // The area's sign depends on ring orientation, as in the clockwise Sydney case, so only its
    // magnitude is compared.
    return {parts[1].toDouble(), std::fabs(parts[2].toDouble())};
}

// The corners are listed counterclockwise, starting from the south-west corner at (e, n).
std::vector<Coord> rectangle(double e, double n, double width, double height) {
    return {{e, n}, {e + width, n}, {e + width, n + height}, {e, n + height}};
}

}  // namespace

TEST(FeatureMeasurement, EllipsoidFiguresAgreeWithPlanimeter) {
    struct Case {
        const char* place;
        int zone;
        bool north;
        std::vector<Coord> ring;
    };
    const std::vector<Case> cases = {
        {"Mexico City, 1 ha", 14, true, rectangle(485000, 2148000, 100, 100)},
        {"Madrid, irregular parcel", 30, true,
         {{440000, 4474000}, {440131.7, 4474012.4}, {440118.2, 4474089.9}, {439991.5, 4474071.3}}},
        {"Lima, south", 18, false, rectangle(279000, 8664000, 80, 125)},
        {"Sydney, south, clockwise", 56, false,
         {{334000, 6250000}, {334000, 6250110}, {334090, 6250110}, {334090, 6250000}}},
        {"Oslo, far north", 32, true, {{597000, 6643000}, {597140, 6643020}, {597100, 6643090}}},
        {"Mexico, 20 km polygon near the zone edge", 14, true,
         {{230000, 2100000}, {250000, 2098000}, {262000, 2115000}, {248000, 2130000}, {228000, 2121000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        const PeerFigures peer = planimeter(c.ring, c.zone, c.north);
        ASSERT_TRUE(std::isfinite(peer.area)) << "Planimeter did not answer";
        // The second field of UtmZone is the negation of north, so true means the southern
        // hemisphere. The last argument, true, asks for figures on the ellipsoid.
        const auto m = measure_utm_vertices(c.ring, UtmZone{c.zone, !c.north}, terravant::core::Units::Metric, true);
        ASSERT_TRUE(m.figures.has_value()) << m.texts.stdout_line.toStdString();
        ASSERT_TRUE(m.figures->area && m.figures->perimeter);
        // 0.01 ppm, and the 4 decimals Planimeter prints for the area.
        EXPECT_NEAR(*m.figures->perimeter, peer.perimeter, 1e-8 * peer.perimeter + 1e-6);
        EXPECT_NEAR(*m.figures->area, peer.area, 1e-8 * peer.area + 1e-4);
        // On the grid the figures differ by the scale factor, which the ellipsoid ones do not carry.
        const auto grid = measure_utm_vertices(c.ring, UtmZone{c.zone, !c.north}, terravant::core::Units::Metric, false);
        ASSERT_TRUE(grid.figures && grid.figures->area);
        EXPECT_GT(std::fabs(*grid.figures->area - peer.area), 1e-6 * peer.area);
    }
}

// The grid figures are the panel's: same texts as measuring UTM rows of the table.
TEST(FeatureMeasurement, GridTextsMatchTheTablesMeasurement) {
    struct Case {
        const char* name;
        std::vector<Coord> vertices;
    };
    const std::vector<Case> cases = {
        {"100 m square", rectangle(500000, 2000000, 100, 100)},
        {"square with its first corner repeated", {{500000, 2000000}, {500100, 2000000}, {500100, 2000100},
                                                   {500000, 2000100}, {500000, 2000000}}},
        {"two vertices", {{500000, 2000000}, {503000, 2004000}}},
        {"large ring", rectangle(300000, 1000000, 25000, 40000)},
    };
    for (const Case& c : cases) {
        // Every case is checked in both unit systems.
        for (const terravant::core::Units units : {terravant::core::Units::Metric, terravant::core::Units::Imperial}) {
            SCOPED_TRACE(std::string(c.name) + " " + terravant::core::units_name(units).toStdString());
            std::vector<RowTexts> rows;
            // Each vertex is written as a two-decimal text, like a table cell. The coordinates
            // used here have at most one decimal, so they convert back to the same values.
            for (const Coord& v : c.vertices)
                rows.push_back({QString::number(v.x, 'f', 2), QString::number(v.y, 'f', 2)});
            const auto table = measurement_texts(rows, QStringLiteral("UTM"), terravant::core::units_name(units), QStringLiteral("14"),
                                                 QStringLiteral("Norte"));
            // Zone 14 in the north on the grid is the same setting as the table call's "14" and
            // "Norte".
            const auto features = measure_utm_vertices(c.vertices, UtmZone{14, false}, units, false);
            EXPECT_EQ(features.texts.distance, table.distance);
            EXPECT_EQ(features.texts.area, table.area);
            EXPECT_EQ(features.texts.perimeter, table.perimeter);
        }
    }
    const auto square = measure_utm_vertices(rectangle(500000, 2000000, 100, 100), UtmZone{14, false},
                                             terravant::core::Units::Metric, false);
    // For the 100 m square, the distance runs through the four vertices as an open path, covering
    // three sides (300 m). The perimeter closes the ring (400 m), and 10,000 m² equals 1 ha.
    EXPECT_EQ(square.texts.distance, QStringLiteral("Distancia: 300.00 m (300.00 m)"));
    EXPECT_EQ(square.texts.area, QStringLiteral("Área: 1.00 ha (10,000.00 m²)"));
    EXPECT_EQ(square.texts.perimeter, QStringLiteral("Perímetro: 400.00 m (400.00 m)"));
    ASSERT_TRUE(square.figures.has_value());
    EXPECT_DOUBLE_EQ(square.figures->length, 300.0);
    EXPECT_DOUBLE_EQ(*square.figures->area, 10000.0);
    EXPECT_DOUBLE_EQ(*square.figures->perimeter, 400.0);
}

TEST(FeatureMeasurement, ShortListsAndFailures) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Coord> vertices;
        UtmZone zone;
        bool geodesic;
        QString distance;  // the area and perimeter texts follow it
    };
    // Lists too short to measure get "--". Invalid input gets "Error", and the area and perimeter
    // texts follow the same choice.
    const QString error = QStringLiteral("Distancia: Error");
    const QString none = QStringLiteral("Distancia: --");
    // The error cases are a zone outside 1 to 60 on either side, a NaN coordinate in grid and in
    // ellipsoid mode, and an easting of 5e12 that the inverse projection cannot handle.
    const std::vector<Case> cases = {
        {"no vertex", {}, UtmZone{14, false}, true, none},
        {"one vertex", {{500000, 2000000}}, UtmZone{14, false}, true, none},
        {"zone 0", rectangle(500000, 2000000, 10, 10), UtmZone{0, false}, false, error},
        {"zone 61", rectangle(500000, 2000000, 10, 10), UtmZone{61, false}, true, error},
        {"not a number on the grid", {{500000, 2000000}, {nan, 2000000}, {500000, 2000100}}, UtmZone{14, false}, false,
         error},
        {"not a number on the ellipsoid", {{500000, 2000000}, {nan, 2000000}}, UtmZone{14, false}, true, error},
        {"beyond what PROJ inverts", {{500000, 2000000}, {5e12, 2000000}}, UtmZone{14, false}, true, error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = measure_utm_vertices(c.vertices, c.zone, terravant::core::Units::Metric, c.geodesic);
        EXPECT_EQ(m.texts.distance, c.distance);
        // No figures are returned in any of these cases, whether the texts say "--" or "Error".
        EXPECT_FALSE(m.figures.has_value());
        if (c.distance == error) {
            EXPECT_EQ(m.texts.area, QStringLiteral("Área: Error"));
            EXPECT_EQ(m.texts.perimeter, QStringLiteral("Perímetro: Error"));
            // Every error case also produces a debug line for standard output, starting with a
            // fixed prefix.
            EXPECT_TRUE(m.texts.stdout_line.startsWith(QStringLiteral("[DEBUG] Measurement error: ")));
        } else {
            EXPECT_EQ(m.texts.area, QStringLiteral("Área: --"));
            EXPECT_EQ(m.texts.perimeter, QStringLiteral("Perímetro: --"));
        }
    }
    // The two vertices lie 1000 m apart along the northing at easting 500000. The true length is
    // then about 1000 / 0.9996 ≈ 1000.4 m, which is within the 1.0 m tolerance.
    const auto two = measure_utm_vertices({{{500000, 2000000}, {500000, 2001000}}}, UtmZone{14, false},
                                          terravant::core::Units::Metric, true);
    ASSERT_TRUE(two.figures.has_value());
    EXPECT_NEAR(two.figures->length, 1000.0, 1.0);  // scale factor 0.9996 on the central meridian
    EXPECT_FALSE(two.figures->area.has_value());
    // With fewer than three points there is no area. The text says that three or more points are
    // needed, not just "--".
    EXPECT_EQ(two.texts.area, QStringLiteral("Área: -- (necesita 3+ puntos)"));
}

TEST(FeatureMeasurement, BasisTexts) {
    EXPECT_EQ(measurement_basis_text(UtmZone{18, false}, false),
              QStringLiteral("Cuadrícula UTM zona 18 Norte"));
    EXPECT_EQ(measurement_basis_text(UtmZone{56, true}, false), QStringLiteral("Cuadrícula UTM zona 56 Sur"));
    // In ellipsoid mode, the basis text names the ellipsoid instead of the zone. The zone and
    // hemisphere only appear in grid mode, where true gives "Sur".
    EXPECT_EQ(measurement_basis_text(UtmZone{18, false}, true), QStringLiteral("Elipsoide WGS 84"));
}
