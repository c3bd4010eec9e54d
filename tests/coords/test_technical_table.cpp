// The technical data table of a boundary, against plane trigonometry on the grid and
// GeographicLib's GeodSolve and Planimeter on the ellipsoid.
#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>

#include "core/feature_rings.h"
#include "core/geometry_check.h"
#include "core/table_features.h"
#include "core/technical_table.h"
#include "window_helpers.h"

using terravant::core::angle_text;
using terravant::core::bearing_text;
using terravant::core::first_crossing;
using terravant::core::technical_table;
using terravant::core::TechnicalTable;
using terravant::utils::Coord;

namespace {

// Names the vertices "1" to "n" in order, so the sides of a four-vertex ring read "1-2", "2-3",
// "3-4" and "4-1".
std::vector<QString> ids(std::size_t n) {
    std::vector<QString> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(QString::number(i + 1));
    return out;
}

// GeodSolve -i: distance and forward azimuth between two latitude/longitude points.
std::pair<double, double> geodsolve(const std::pair<double, double>& a, const std::pair<double, double>& b) {
    // Runs GeographicLib's GeodSolve as a separate process, so the tool must be on the PATH; -i
    // asks for the inverse problem and -p 9 raises the printed precision.
    QProcess p;
    p.start(QStringLiteral("GeodSolve"), {QStringLiteral("-i"), QStringLiteral("-p"), QStringLiteral("9")});
    // The pairs hold longitude first, and GeodSolve reads latitude first, so each point is written
    // as second then first; 'g' with 17 digits prints every double so that it reads back exactly.
    p.write(QByteArray::number(a.second, 'g', 17) + ' ' + QByteArray::number(a.first, 'g', 17) + ' ' +
            QByteArray::number(b.second, 'g', 17) + ' ' + QByteArray::number(b.first, 'g', 17) + '\n');
    // Closing the input tells GeodSolve there is no more to read, so it can finish before
    // waitForFinished gives up.
    p.closeWriteChannel();
    p.waitForFinished();
    // The inverse output is "azi1 azi2 s12"; simplified collapses runs of whitespace so that
    // split(' ') gives exactly those fields.
    const QList<QByteArray> f = p.readAllStandardOutput().simplified().split(' ');
    // If the process did not start or printed too little, NaN comes back, and every EXPECT_NEAR on
    // it then fails rather than passing by chance.
    if (f.size() < 3) return {NAN, NAN};
    return {f[2].toDouble(), f[0].toDouble()};
}

}  // namespace

TEST(TechnicalTable, HundredMetreSquareOnTheGrid) {
    // Clockwise from the south-west corner, as a surveyor walks it.
    const std::vector<Coord> square = {{500000, 8500000}, {500000, 8500100}, {500100, 8500100}, {500100, 8500000}};
    // The ring is closed and measured on the grid of EPSG 32718 (the last argument false), so
    // distances and angles are plane figures.
    const TechnicalTable t = technical_table(square, ids(4), true, 32718, false);
    ASSERT_EQ(t.rows.size(), 4u);
    // Azimuths run clockwise from grid north: 1-2 goes up in y (0), 2-3 goes east (90), 3-4 goes
    // down (180) and 4-1 goes west (270).
    const double azimuths[] = {0, 90, 180, 270};
    const char* sides[] = {"1-2", "2-3", "3-4", "4-1"};
    // Quadrant bearings keep the due directions on the edge of a quadrant: 180 reads "S 0° E" and
    // 270 reads "S 90° O".
    const char* bearings[] = {"N 0°00′00″ E", "N 90°00′00″ E", "S 0°00′00″ E", "S 90°00′00″ O"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.rows[i].side, QString::fromLatin1(sides[i]));
        EXPECT_NEAR(t.rows[i].distance, 100.0, 1e-9);
        EXPECT_NEAR(t.rows[i].azimuth, azimuths[i], 1e-9);
        EXPECT_EQ(bearing_text(t.rows[i].azimuth), QString::fromUtf8(bearings[i]));
        ASSERT_TRUE(t.rows[i].interior_angle.has_value());
        EXPECT_NEAR(*t.rows[i].interior_angle, 90.0, 1e-9);
    }
    // Four sides of 100 m give 400 m, and 100 m by 100 m gives 10,000 m².
    EXPECT_NEAR(t.perimeter, 400.0, 1e-9);
    ASSERT_TRUE(t.area.has_value());
    EXPECT_NEAR(*t.area, 10000.0, 1e-6);
    EXPECT_TRUE(t.warnings.isEmpty());

    // The same walked the other way round keeps its inside.
    const std::vector<Coord> reversed(square.rbegin(), square.rend());
    // The reversed walk is counter-clockwise; the angles must still be 90, not 270, so the inside
    // is found whatever the direction of travel.
    for (const auto& row : technical_table(reversed, ids(4), true, 32718, false).rows)
        EXPECT_NEAR(*row.interior_angle, 90.0, 1e-9);
}

// The Cusco parcel: grid figures by plane trigonometry, ellipsoid figures by GeodSolve and
// Planimeter on the positions cs2cs gives the same grid coordinates.
TEST(TechnicalTable, RealParcelOnTheGridAndTheEllipsoid) {
    const std::vector<Coord> ring = {
        {178375.60, 8503516.61}, {178524.84, 8503496.71}, {178547.79, 8503355.19}, {178388.33, 8503345.42}};
    // Four grid corners in zone 19 south, measured on the plane first.
    const TechnicalTable grid = technical_table(ring, ids(4), true, 32719, false);
    double angles = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Coord& a = ring[i];
        const Coord& b = ring[(i + 1) % 4];
        EXPECT_NEAR(grid.rows[i].distance, std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)), 1e-9);
        // atan2(dx, dy) measures from north towards east; side 1-2 (dx 149.24, dy -19.90) gives
        // about 97.6°, and negative results are moved into [0, 360).
        double az = std::atan2(b.x - a.x, b.y - a.y) * 180 / M_PI;
        if (az < 0) az += 360;
        EXPECT_NEAR(grid.rows[i].azimuth, az, 1e-9);
        angles += *grid.rows[i].interior_angle;
    }
    // The interior angles of a simple quadrilateral add up to 360°, so a wrong inside on any
    // corner shows here.
    EXPECT_NEAR(angles, 360.0, 1e-9) << "a quadrilateral's angles";

    const TechnicalTable ellipsoid = technical_table(ring, ids(4), true, 32719, true);
    std::vector<std::pair<double, double>> grid_points;
    for (const Coord& c : ring) grid_points.emplace_back(c.x, c.y);
    // Turns the grid corners into longitude/latitude pairs with cs2cs, so that both external tools
    // see the same positions the table starts from.
    const auto lonlat = terravant::test::cs2cs(32719, 4326, grid_points);
    ASSERT_EQ(lonlat.size(), 4u);
    double perimeter = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Each side, including the closing side 4-1, is solved on the ellipsoid between
        // consecutive corners.
        const auto [s12, azi1] = geodsolve(lonlat[i], lonlat[(i + 1) % 4]);
        EXPECT_NEAR(ellipsoid.rows[i].distance, s12, 1e-6);
        // cs2cs prints 12 decimals of a degree: a tenth of a micrometre on the ground.
        EXPECT_NEAR(ellipsoid.rows[i].azimuth, azi1 < 0 ? azi1 + 360 : azi1, 1e-7);
        perimeter += s12;
        // Grid and ellipsoid differ by the scale factor far from the central meridian.
        EXPECT_GT(std::fabs(ellipsoid.rows[i].distance - grid.rows[i].distance), 0.01);
    }
    // The summed geodesic sides, with a tolerance of 1e-5 m over all four sides.
    EXPECT_NEAR(ellipsoid.perimeter, perimeter, 1e-5);
    ASSERT_TRUE(ellipsoid.area.has_value());
    // Planimeter reads one "lat lon" line per vertex and prints the count of points, the perimeter
    // and the area.
    QProcess planimeter;
    planimeter.start(QStringLiteral("Planimeter"), {QStringLiteral("-p"), QStringLiteral("9")});
    for (const auto& [lon, lat] : lonlat)
        planimeter.write(QByteArray::number(lat, 'g', 17) + ' ' + QByteArray::number(lon, 'g', 17) + '\n');
    planimeter.closeWriteChannel();
    planimeter.waitForFinished();
    const QList<QByteArray> peer = planimeter.readAllStandardOutput().simplified().split(' ');
    ASSERT_EQ(peer.size(), 3);
    // The sign of Planimeter's area follows the direction of the walk, so only its size is
    // compared.
    EXPECT_NEAR(*ellipsoid.area, std::fabs(peer[2].toDouble()), 1e-3);
    EXPECT_NEAR(ellipsoid.perimeter, peer[1].toDouble(), 1e-5);
}

TEST(TechnicalTable, CrossingSidesAndRepeatedVerticesAreNamed) {
    // A bow-tie: the vertex order of a square with two corners swapped.
    const std::vector<Coord> bow = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
    // Sides 1-2 and 3-4 are the two diagonals of the square and cross at (50, 50).
    const TechnicalTable t = technical_table(bow, ids(4), true, 32718, false);
    EXPECT_FALSE(t.area.has_value()) << "no area is shown as if valid";
    ASSERT_EQ(t.warnings.size(), 1);
    EXPECT_EQ(t.warnings[0], QStringLiteral("El polígono se cruza a sí mismo: lados 1-2 y 3-4"));
    // The angles are left empty too, since a crossing ring has no single inside.
    EXPECT_FALSE(t.rows[0].interior_angle.has_value()) << "a crossing ring has no inside to measure angles in";

    // C repeats B, and F repeats A, which closes the ring.
    const std::vector<Coord> repeated = {{0, 0}, {0, 100}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    const std::vector<QString> names = {"A", "B", "C", "D", "E", "F"};
    const TechnicalTable r = technical_table(repeated, names, true, 32718, false);
    // The sides left are A-B, B-D, D-E and E-A: the repeat C is skipped and F only closes back to
    // A.
    ASSERT_EQ(r.rows.size(), 4u) << "the repeat and the closing vertex add no side";
    EXPECT_EQ(r.rows[3].side, QStringLiteral("E-A"));
    ASSERT_TRUE(r.area.has_value());
    EXPECT_NEAR(*r.area, 10000, 1e-9);
    EXPECT_EQ(r.warnings, QStringList{QStringLiteral("Vértice repetido: C repite a B (lado de longitud cero)")});

    // Open lines: no closing side, no angles, no area; a line that turns back on itself.
    const TechnicalTable line = technical_table(bow, ids(4), false, 32718, false);
    // An open line has one row per vertex, and the last row has no side after it.
    EXPECT_EQ(line.rows.back().side, QString());
    EXPECT_FALSE(line.rows.front().interior_angle.has_value());
    // Open sides 1-2 (141.42), 2-3 (100) and 3-4 (141.42), with no side back to the start.
    EXPECT_NEAR(line.perimeter, 100 * std::sqrt(2.0) * 2 + 100, 1e-9);
    EXPECT_FALSE(line.area.has_value());
}

TEST(TechnicalTable, CrossingsFoundAmongManySides) {
    // A 4,000-vertex circle is simple; moving one vertex across it makes two sides cross others.
    std::vector<Coord> circle;
    // Vertices on a circle of radius 1000 around the origin, spaced a tenth of a degree apart.
    for (int i = 0; i < 4000; ++i)
        circle.push_back({1000 * std::cos(2 * M_PI * i / 4000), 1000 * std::sin(2 * M_PI * i / 4000)});
    EXPECT_FALSE(first_crossing(circle, true).has_value());
    // Vertex 2000 sits at (-1000, 0); moving it to (1500, 0) makes both of its sides reach across
    // the whole circle.
    circle[2000] = {1500, 0};
    const auto crossing = first_crossing(circle, true);
    ASSERT_TRUE(crossing.has_value());
    // Sides are named by the index of their first vertex, so either side touching vertex 2000
    // (1999 or 2000) may be the one found.
    EXPECT_TRUE(crossing->first == 1999 || crossing->second == 1999 || crossing->first == 2000 ||
                crossing->second == 2000);
    // Three vertices make a triangle, which cannot cross itself.
    EXPECT_FALSE(first_crossing(std::vector<Coord>{{0, 0}, {1, 0}, {1, 1}}, true).has_value());

    // Many short sides, then a long one back across them: y = 1000 - 1.5 x meets the comb
    // at x ≈ 666.64, on its side 13332, far from the long side's ends.
    std::vector<Coord> comb;
    // A zigzag of 20,001 vertices along the x axis, 5 cm apart, with y alternating between 0 and
    // 0.05.
    for (int i = 0; i <= 20000; ++i) comb.push_back({i * 0.05, (i % 2) * 0.05});
    comb.push_back({1000, 1000});
    comb.push_back({0, 1000});
    comb.push_back({1000, -500});
    // Checked as an open line, so there is no closing side from (1000, -500) back to the origin.
    const auto far = first_crossing(comb, false);
    ASSERT_TRUE(far.has_value());
    // Side 13332 runs from x 666.60 to 666.65; side 20002 is the long one from (0, 1000) to (1000,
    // -500).
    EXPECT_EQ(*far, (std::pair<std::size_t, std::size_t>{13332, 20002}));
}

TEST(TechnicalTable, AngleAndBearingTexts) {
    const struct {
        double azimuth;
        const char* angle;
        const char* bearing;
    } cases[] = {
        {45.50333333333, "45°30′12″", "N 45°30′12″ E"},
        {135.0, "135°00′00″", "S 45°00′00″ E"},
        {200.25, "200°15′00″", "S 20°15′00″ O"},
        {359.9999, "360°00′00″", "N 0°00′00″ E"},
        {89.99999, "90°00′00″", "N 90°00′00″ E"},
        {300.0, "300°00′00″", "N 60°00′00″ O"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.azimuth);
        EXPECT_EQ(angle_text(c.azimuth), QString::fromUtf8(c.angle));
        EXPECT_EQ(bearing_text(c.azimuth), QString::fromUtf8(c.bearing));
    }
}

TEST(TechnicalTable, TextPastesIntoSpreadsheetColumns) {
    const std::vector<Coord> square = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    const QString text = terravant::core::technical_table_text(technical_table(square, ids(4), true, 32718, false));
    // Eight lines: a header, four vertex rows and the total lines after them.
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Vértice\tLado\tDistancia (m)\tAzimut\tRumbo\tÁngulo interno\tEste\tNorte"));
    EXPECT_EQ(lines[1], QStringLiteral("1\t1-2\t100.000\t0°00′00″\tN 0°00′00″ E\t90°00′00″\t0.000\t0.000"));
    EXPECT_EQ(lines[5], QStringLiteral("Perímetro (m)\t400.000"));
    // 10,000 m² is 1 ha, printed with four decimals.
    EXPECT_EQ(lines[7], QStringLiteral("Área (ha)\t1.0000"));
}

TEST(TechnicalTable, ImperialUnitsAndFieldsThatNeedQuotes) {
    const std::vector<Coord> square = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    TechnicalTable t = technical_table(square, ids(4), true, 32718, false);
    const auto cells = terravant::core::technical_table_cells(t, terravant::core::Units::Imperial);
    EXPECT_EQ(cells.header[2], QStringLiteral("Distancia (ft)"));
    // 100 m divided by 0.3048 m per foot gives 328.084 ft.
    EXPECT_EQ(cells.rows[0][2], QStringLiteral("328.084"));
    EXPECT_EQ(cells.rows[0][6], QStringLiteral("0.000")) << "coordinates stay in grid metres";
    ASSERT_EQ(cells.totals.size(), 3);
    // 400 m gives 1312.336 ft; 10,000 m² gives 2.4711 acres.
    EXPECT_EQ(cells.totals[0], (std::pair{QStringLiteral("Perímetro (ft)"), QStringLiteral("1312.336")}));
    EXPECT_EQ(cells.totals[1].first, QStringLiteral("Área (ft²)"));
    EXPECT_EQ(cells.totals[2], (std::pair{QStringLiteral("Área (acres)"), QStringLiteral("2.4711")}));

    // A name holding both quotes and the separator, so that it needs CSV quoting.
    t.name = QStringLiteral("Lote \"A\", norte");
    const QString csv = terravant::core::technical_tables_text(std::vector{t}, terravant::core::Units::Metric,
                                                               QLatin1Char(','));
    // The name is a quoted field with each inner quote doubled, on its own line before the header.
    EXPECT_TRUE(csv.startsWith(QStringLiteral("\"Lote \"\"A\"\", norte\"\nVértice,Lado,"))) << csv.toStdString();
}

TEST(GeometryCheck, TheMeasurementsOfABowTieGiveNoArea) {
    using terravant::core::apply_geometry_check;
    using terravant::core::check_vertices;
    const terravant::core::UtmZone zone{18, true};
    // Corners 2 and 3 swapped: sides 2-3 and 4-1 cross in the middle.
    const std::vector<Coord> bow = {{500000, 8500000}, {500100, 8500000}, {500000, 8500100}, {500100, 8500100}};
    // The two lobes of the bow-tie have signed areas of +5,000 and -5,000 m² that cancel, so the
    // plain figures give 0.
    auto measured = terravant::core::measure_utm_vertices(bow, zone, terravant::core::Units::Metric, false);
    EXPECT_EQ(measured.texts.area, QStringLiteral("Área: 0.0000 ha (0.0000 m²)")) << "what the figures alone say";
    // The check replaces the area text and fills the geometry text with the crossing it finds.
    apply_geometry_check(measured.texts, check_vertices(bow, ids(4), true));
    EXPECT_EQ(measured.texts.area, QStringLiteral("Área: -- (el polígono se cruza a sí mismo)"));
    EXPECT_EQ(measured.texts.geometry, QStringLiteral("El polígono se cruza a sí mismo: lados 2-3 y 4-1"));
    EXPECT_TRUE(measured.texts.perimeter.startsWith(QStringLiteral("Perímetro: ")));

    // A repeated vertex and a side shorter than a millimetre are named; the area stands.
    const std::vector<Coord> square = {{500000, 8500000}, {500100, 8500000}, {500100, 8500000},
                                       {500100, 8500100}, {500100.0002, 8500100.0003}, {500000, 8500100}};
    const std::vector<QString> names = {"A", "B", "C", "D", "E", "F"};
    auto kept = terravant::core::measure_utm_vertices(square, zone, terravant::core::Units::Metric, false);
    apply_geometry_check(kept.texts, check_vertices(square, names, true));
    EXPECT_TRUE(kept.texts.area.startsWith(QStringLiteral("Área: 1.00 ha"))) << kept.texts.area.toStdString();
    EXPECT_EQ(kept.texts.geometry, QStringLiteral("Vértice repetido: C repite a B (lado de longitud cero)\n"
                                                  "Lado D-E de longitud cero (menos de 1 mm)"));
    const TechnicalTable table = technical_table(square, names, true, 32718, false);
    std::vector<QString> flagged;
    for (const auto& row : table.rows)
        if (row.flagged) flagged.push_back(row.vertex);
    // The row of B carries the repeat and the row of D carries the short side D-E.
    EXPECT_EQ(flagged, (std::vector<QString>{"B", "D"}));
}

TEST(GeometryCheck, SeveralFeaturesAreNamedAndALineOverAPolygonCountsOnce) {
    const terravant::core::UtmZone zone{18, true};
    // A is a bow-tie whose sides A.2-A.3 and A.4-A.1 cross; B has B.3 repeating B.2.
    const std::vector<Coord> coords = {{0, 0}, {100, 0}, {0, 100}, {100, 100}, {200, 0}, {300, 0}, {300, 0}, {200, 100}};
    const std::vector<QString> names = {"A.1", "A.2", "A.3", "A.4", "B.1", "B.2", "B.3", "B.4"};
    const std::vector<terravant::core::RowKey> keys = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto built = terravant::core::build_grouped_features(coords, names, keys, false, true, true, zone);
    const auto check = terravant::core::check_features(built.manager.features, keys, names);
    EXPECT_TRUE(check.crossing);
    EXPECT_EQ(check.warnings,
              QStringList({QStringLiteral("Polígono A: El polígono se cruza a sí mismo: lados A.2-A.3 y A.4-A.1"),
                           QStringLiteral("Polígono B: Vértice repetido: B.3 repite a B.2 (lado de longitud cero)")}));
    const auto tables = terravant::core::feature_technical_tables(built.manager.features, keys, names, 32718, false);
    // Two tables, one for each polygon, even though a polyline is built for each group as well.
    ASSERT_EQ(tables.size(), 2u) << "the polylines repeat the polygons";
    // A single polygon that crosses itself leaves the total area empty.
    EXPECT_FALSE(terravant::core::tables_area(tables).has_value()) << "one polygon has no area";
}

// A parcel with one hole (rings "P.1.n" and "P.2.n"): whether its rings pass through
// each other. Touching at a corner is allowed, as in any GIS.
struct RingsCase {
    const char* what;
    std::vector<Coord> hole;
    const char* warning;  // "" when the rings are sound
};

class RingsMeet : public ::testing::TestWithParam<RingsCase> {};

// The outer ring is the 100 m square; the hole's rows take names P.2.1, P.2.2 and so on, and the
// keys count from 1.
TEST_P(RingsMeet, AHoleThroughItsBoundaryLeavesNoArea) {
    const RingsCase& c = GetParam();
    const terravant::core::UtmZone zone{18, true};
    std::vector<Coord> coords = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    std::vector<QString> names = {"P.1.1", "P.1.2", "P.1.3", "P.1.4"};
    for (std::size_t i = 0; i < c.hole.size(); ++i) {
        coords.push_back(c.hole[i]);
        names.push_back(QStringLiteral("P.2.%1").arg(i + 1));
    }
    std::vector<terravant::core::RowKey> keys;
    for (std::size_t i = 0; i < coords.size(); ++i) keys.push_back(i + 1);
    // Both rings belong to one feature, since the names share the prefix P.
    const auto built = terravant::core::build_grouped_features(coords, names, keys, false, false, true, zone);
    ASSERT_EQ(built.manager.features.size(), 1u);
    ASSERT_EQ(terravant::core::ring_count(built.manager.features[0]), 2u);

    const auto check = terravant::core::check_features(built.manager.features, keys, names);
    const auto tables = terravant::core::feature_technical_tables(built.manager.features, keys, names, 32718, false);
    ASSERT_EQ(tables.size(), 2u);
    // An empty warning marks a case whose rings are sound, so the area must stand.
    if (*c.warning == '\0') {
        EXPECT_FALSE(check.crossing);
        EXPECT_TRUE(check.warnings.isEmpty()) << check.warnings.join('|').toStdString();
        ASSERT_TRUE(terravant::core::tables_area(tables).has_value());
        return;
    }
    EXPECT_TRUE(check.crossing);
    EXPECT_EQ(check.warnings, QStringList{QString::fromUtf8(c.warning)});
    EXPECT_FALSE(terravant::core::tables_area(tables).has_value()) << "no area is shown as if valid";
    EXPECT_TRUE(tables[0].warnings.contains(QString::fromUtf8(c.warning)));
    int flagged = 0;
    for (const auto& t : tables)
        for (const auto& row : t.rows) flagged += row.flagged ? 1 : 0;
    // Each crossing names one side of the outer ring and one side of the hole.
    EXPECT_EQ(flagged, 2) << "one side of each ring";
}

// The hole side from (20,20) to (120,20) cuts the east side at x = 100; the hole side from (10,0)
// to (60,0) runs along the south side, and that overlap also counts as a crossing.
INSTANTIATE_TEST_SUITE_P(
    TechnicalTable, RingsMeet,
    ::testing::Values(
        RingsCase{"inside", {{20, 20}, {80, 20}, {80, 80}, {20, 80}}, ""},
        RingsCase{"touches a corner", {{0, 0}, {50, 20}, {20, 50}}, ""},
        RingsCase{"out through the east side",
                  {{20, 20}, {120, 20}, {120, 80}, {20, 80}},
                  "Los anillos del polígono se cruzan: lados P.1.2-P.1.3 y P.2.1-P.2.2"},
        RingsCase{"along the south side", {{10, 0}, {60, 0}, {60, 40}, {10, 40}},
                  "Los anillos del polígono se cruzan: lados P.1.1-P.1.2 y P.2.1-P.2.2"}),
    [](const auto& info) {
        // gtest names may hold only letters, digits and underscores, so every other character
        // becomes '_'; the cast to unsigned char keeps isalnum defined for every char value.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });
