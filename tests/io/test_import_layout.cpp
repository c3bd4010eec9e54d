// From read files to table rows: texts per system, IDs, boxes and the KML and
// shapefile rules, on plain values and on the fixtures.
#include "core/exceptions.h"
#include "importers/csv_importer.h"
#include "importers/import_layout.h"
#include "importers/kml_importer.h"
#include "importers/shapefile_importer.h"
#include "io_helpers.h"

using namespace terravant;
using namespace terravant::importers;
using utils::CoordinateSystemType;
using test::fixture;

namespace {

// Short names for the table systems the cases switch between.
constexpr auto UTM = CoordinateSystemType::UTM;
constexpr auto DD = CoordinateSystemType::GEOGRAPHIC_DD;
constexpr auto DMS = CoordinateSystemType::GEOGRAPHIC_DMS;
constexpr auto WM = CoordinateSystemType::WEB_MERCATOR;
// Zone 14 with the second field false, which ZoneOfTheDataInAnySystem shows is the north
// hemisphere, since it builds expected zones as {zone, !north}.
const core::UtmZone kZone14{14, false};

// Reads a CSV fixture with the same column and option arguments for every CSV layout test and
// keeps only its rows.
std::vector<CsvRow> csv_rows(const QString& file) {
    return CSVImporter::import_file(fixture(file), 1, 2, 0, std::nullopt, 1).rows;
}

// Builds a feature from a type name: unknown names fall back to Point, while the lowercase
// "polígono" and "polilínea" are set explicitly so they never depend on geometry_kind_from_name
// accepting that spelling.
core::Feature feature(int id, const QString& type, core::CoordList coords) {
    core::Feature f;
    f.id = id;
    f.type = core::geometry_kind_from_name(type).value_or(core::GeometryKind::Point);
    if (type == QStringLiteral("polígono")) f.type = core::GeometryKind::Polygon;
    if (type == QStringLiteral("polilínea")) f.type = core::GeometryKind::Polyline;
    f.coords = std::make_shared<const core::CoordList>(std::move(coords));
    return f;
}

void expect_row(const LayoutRow& row, const char* id, const QString& x, const QString& y) {
    EXPECT_EQ(row.id, QString::fromUtf8(id));
    EXPECT_EQ(row.x, x);
    EXPECT_EQ(row.y, y);
}

}  // namespace

// Rows already valid in the table's system keep their text as read, including two decimals and DMS
// hemisphere letters; three point rows give three features and checks of {true, false, false}.
TEST(CsvLayout, TextsThatReadInTheTableSystemComeBackUnchanged) {
    const ImportLayout utm = layout_csv_rows(csv_rows("csv/export_utm.csv"), UTM, kZone14);
    ASSERT_EQ(utm.rows.size(), 3u);
    expect_row(utm.rows[0], "1", "500000.00", "4000000.00");
    expect_row(utm.rows[2], "3", "499900.00", "3999800.75");
    EXPECT_EQ(utm.checks, (GeometryChecks{true, false, false}));
    EXPECT_EQ(utm.feature_count, 3);

    const ImportLayout dms = layout_csv_rows(csv_rows("csv/export_dms.csv"), DMS, kZone14);
    ASSERT_EQ(dms.rows.size(), 2u);
    expect_row(dms.rows[0], "1", "99°07'59.64\"W", "19°25'57.36\"N");
    expect_row(dms.rows[1], "2", "99°08'00.00\"W", "19°26'00.00\"N");
}

TEST(CsvLayout, OtherTextsAreWrittenInTheTableSystem) {
    const ImportLayout semi = layout_csv_rows(csv_rows("csv/semicolon.csv"), UTM, kZone14);
    ASSERT_EQ(semi.rows.size(), 2u);
    expect_row(semi.rows[0], "1", "500000.5", "4000000.25");
    expect_row(semi.rows[1], "2", "499900", "3999800.75");
    ASSERT_EQ(semi.warnings.size(), 1);
    EXPECT_TRUE(semi.warnings[0].startsWith(QStringLiteral("Línea 3: X ('500 100,5')")));

    // Converting notation only: DMS text becomes signed degrees with six decimals, west as
    // negative, and degree text becomes DMS with W and N letters.
    const ImportLayout dms_as_degrees = layout_csv_rows(csv_rows("csv/export_dms.csv"), DD, kZone14);
    expect_row(dms_as_degrees.rows.at(0), "1", "-99.133233", "19.432600");
    const ImportLayout degrees_as_dms = layout_csv_rows(csv_rows("csv/tab.csv"), DMS, kZone14);
    expect_row(degrees_as_dms.rows.at(0), "1", "99°30'00.00\"W", "19°15'00.00\"N");
}

// DMS texts in a UTM table yield no usable geometry, and an empty row list fails the same way,
// both throwing InsufficientDataError.
TEST(CsvLayout, NothingUsableFailsBeforeTheTableIsTouched) {
    EXPECT_FAILS_WITH(layout_csv_rows(csv_rows("csv/export_dms.csv"), UTM, kZone14), core::InsufficientDataError,
                      QStringList{"No se importaron geometrías válidas desde el archivo."});
    EXPECT_THROW(layout_csv_rows({}, UTM, kZone14), core::InsufficientDataError);
}

TEST(KmlLayout, GoogleEarthFileInEverySystem) {
    const KmlImportResult read = KMLImporter::import_file(fixture("kml/google_earth.kml"));
    // Zone 18 north is the table's zone here.
    const ImportLayout utm = layout_kml_features(read.features, UTM, terravant::core::UtmZone{18, false});
    // "Vértice A" lies on the polygon: a boundary mark, kept under its name. The hole is
    // ring 2 of feature 1.
    EXPECT_EQ(utm.removed_duplicates, 0);
    EXPECT_EQ(utm.feature_count, 4);
    EXPECT_EQ(utm.checks, (GeometryChecks{true, true, true}));
    QStringList ids;
    for (const LayoutRow& row : utm.rows) ids << row.id;
    // IDs follow feature.vertex for the outer ring and feature.ring.vertex for the hole, while a
    // point keeps its feature's plain ID or its name; feature 7 gives 7.1 and 7.2 from its line
    // and 7 from its point.
    EXPECT_EQ(ids, (QStringList{"1.1", "1.2", "1.3", "1.4", "1.2.1", "1.2.2", "1.2.3", "Vértice A", "7.1", "7.2", "7"}));
    expect_row(utm.rows[0], "1.1", "500000.00", "442127.39");
    expect_row(utm.rows[2], "1.3", "500111.01", "442237.93");
    // Vértice A shares the polygon's first vertex, so the same coordinate produces the same X text
    // and no row is removed as a duplicate.
    EXPECT_EQ(utm.rows[7].x, utm.rows[0].x);

    struct Case {
        CoordinateSystemType system;
        QString x0, y0, x6, y6;
    };
    // Expected values from cs2cs.
    const std::vector<Case> cases = {
        {DD, "-75.000000", "4.000000", "-75.030000", "4.030000"},
        {DMS, "75°00'00.00\"W", "4°00'00.00\"N", "75°01'48.00\"W", "4°01'48.00\"N"},
        {WM, "-8348961.81", "445640.11", "-8352301.39", "448987.91"},
    };
    // The same features in the other three systems: 11 rows each, with the first polygon vertex
    // and feature 7's point as the sampled rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(utils::coordinate_system_name(c.system).toStdString());
        const ImportLayout l = layout_kml_features(read.features, c.system, terravant::core::UtmZone{18, false});
        ASSERT_EQ(l.rows.size(), 11u);
        expect_row(l.rows[0], "1.1", c.x0, c.y0);
        expect_row(l.rows[10], "7", c.x6, c.y6);
    }
}

TEST(KmlLayout, PointsOnPolygonVerticesAreKeptAndTheRingStaysOpen) {
    const core::CoordList ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<core::Feature> features = {feature(1, "Polígono", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})};
    for (int i = 0; i < 4; ++i) features.push_back(feature(i + 2, "Punto", {ring[i]}));
    features.push_back(feature(9, "Punto", {{5, 5}}));
    // Boundary marks on the corners are features of their own; the closing vertex
    // a reader left in the ring is not a row.
    features[0] = feature(1, "Polígono", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Expected rows: the four open-ring vertices 1.1 to 1.4, then points 2 to 5 on the corners and
    // 9 in the centre, nine in all with nothing removed although four points repeat ring vertices.
    const ImportLayout l = layout_kml_features(features, DD, terravant::core::UtmZone{18, false});
    EXPECT_EQ(l.removed_duplicates, 0);
    ASSERT_EQ(l.rows.size(), 9u);
    expect_row(l.rows[3], "1.4", "0.000000", "10.000000");
    expect_row(l.rows[4], "2", "0.000000", "0.000000");
    expect_row(l.rows[8], "9", "5.000000", "5.000000");
    EXPECT_EQ(l.checks, (GeometryChecks{true, false, true}));
}

TEST(ShapefileLayout, WhenToConvert) {
    struct Case {
        std::optional<QString> crs;
        CoordinateSystemType system;
        QString hemisphere;
        bool convert;
    };
    // No conversion when the stored system already matches the table: 4326 in DD or DMS, or 32618
    // in UTM with the north zone; a southern zone, Web Mercator, a UTM table for 4326 data or a
    // WKT with no EPSG code all need one, and data with no CRS never converts.
    const std::vector<Case> cases = {
        {"EPSG:4326", DD, "Norte", false},   {"EPSG:4326", UTM, "Norte", true},
        {"EPSG:4326", DMS, "Norte", false},  {"EPSG:32618", UTM, "Norte", false},
        {"EPSG:32618", UTM, "Sur", true},    {"EPSG:32618", WM, "Norte", true},
        {std::nullopt, UTM, "Norte", false}, {"PROJCS[\"local\"]", DD, "Norte", true},
    };
    for (const Case& c : cases) {
        const std::optional<core::ReferenceSystem> crs =
            c.crs ? core::reference_system_from_text(*c.crs) : std::nullopt;
        EXPECT_EQ(shapefile_needs_conversion(crs, c.system, core::parse_utm_zone(QStringLiteral("18"), c.hemisphere)),
                  c.convert)
            << c.crs.value_or("none").toStdString() << " " << utils::coordinate_system_name(c.system).toStdString();
    }
    // Only systems fixed without a zone map to a table system; a UTM EPSG code gives nullopt.
    EXPECT_EQ(system_for_epsg(4326), DD);
    EXPECT_EQ(system_for_epsg(3857), WM);
    EXPECT_EQ(system_for_epsg(32618), std::nullopt);
}

TEST(ShapefileLayout, FilesInEverySystem) {
    const ShapefileImportResult points = ShapefileImporter::import_file(fixture("shp/points_4326.shp"));
    struct Case {
        CoordinateSystemType system;
        QString x, y;
    };
    // Expected values from cs2cs.
    const std::vector<Case> cases = {
        {DD, "-74.072100", "4.711000"},
        {UTM, "602910.01", "520787.26"},
        {WM, "-8245668.45", "525018.02"},
        {DMS, "74°04'19.56\"W", "4°42'39.60\"N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utils::coordinate_system_name(c.system).toStdString());
        // The stored CRS of points_4326 is converted into each table system; UTM uses zone 18
        // north.
        const ImportLayout l = layout_shapefile_features(points.features, points.crs, c.system, terravant::core::UtmZone{18, false});
        ASSERT_EQ(l.rows.size(), 2u);
        // The records' "nombre" texts are their rows' IDs.
        expect_row(l.rows[0], "Hito Ñandú", c.x, c.y);
        EXPECT_EQ(l.rows[1].id, QStringLiteral("Hito 3"));
        EXPECT_EQ(l.checks, (GeometryChecks{true, false, false}));
        EXPECT_EQ(l.feature_count, 2);
    }
    // A ring's closing vertex is no row of its own: the table's rings are open.
    const ShapefileImportResult polygons = ShapefileImporter::import_file(fixture("shp/polygon_32618.shp"));
    const ImportLayout utm = layout_shapefile_features(polygons.features, polygons.crs, UTM, terravant::core::UtmZone{18, false});
    QStringList ids;
    for (const LayoutRow& row : utm.rows) ids << row.id;
    // Two polygons: the first has a four-vertex outer ring and a four-vertex hole numbered 1.2.x,
    // the second a three-vertex ring, and no closing vertex repeats the first.
    EXPECT_EQ(ids, (QStringList{"1.1", "1.2", "1.3", "1.4", "1.2.1", "1.2.2", "1.2.3", "1.2.4", "2.1", "2.2", "2.3"}));
    // The fourth row differs from the first, showing the closing vertex was dropped rather than
    // kept as row 1.4.
    EXPECT_NE(utm.rows[3].x + utm.rows[3].y, utm.rows[0].x + utm.rows[0].y);
    EXPECT_EQ(utm.checks, (GeometryChecks{false, false, true}));
    // An already open three-vertex ring with no CRS keeps all three vertices, the last as 4.3,
    // written with two decimals for the UTM table.
    const ImportLayout open = layout_shapefile_features({feature(4, "polígono", {{1, 1}, {2, 1}, {2, 2}})},
                                                        std::nullopt, UTM, terravant::core::UtmZone{18, false});
    ASSERT_EQ(open.rows.size(), 3u);
    expect_row(open.rows[2], "4.3", "2.00", "2.00");

    // No .prj: the values as stored, in the table's notation. A multipoint record's
    // points are points, each under the record's number.
    const ShapefileImportResult multi = ShapefileImporter::import_file(fixture("shp/multipoint.shp"));
    const ImportLayout stored = layout_shapefile_features(multi.features, multi.crs, WM, terravant::core::UtmZone{18, false});
    // rows.at(2) belongs to the multipoint record numbered 1 and is written in WM's two-decimal
    // notation without conversion.
    expect_row(stored.rows.at(2), "1", "500020.00", "520020.00");
}

// Files in systems other than the table's land where cs2cs puts them: the Lambert whose
// .prj names no EPSG code through its own WKT, PSAD56 with PROJ's datum shift.
TEST(ShapefileLayout, OtherSystemsLandWhereCs2csPutsThem) {
    struct Case {
        const char* name;
        QString peer_source;  // what cs2cs is given
    };
    const std::vector<Case> cases = {
        {"points_4326", "EPSG:4326"},
        {"polygon_32618", "EPSG:32618"},
        {"lote_32718", "EPSG:32718"},
        {"lote_psad56", "EPSG:24878"},
        {"via_lambert93", "EPSG:2154"},
        {"hitos_lambert_local", test::file_text(fixture("shp/hitos_lambert_local.prj"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapefileImportResult read = ShapefileImporter::import_file(fixture(QStringLiteral("shp/%1.shp").arg(c.name)));
        ASSERT_TRUE(read.crs.has_value());
        // Each fixture is laid out in DD and compared with cs2cs run on the stored points in
        // feature then point order, which the rows must follow, within 6e-7 degrees.
        const ImportLayout dd = layout_shapefile_features(read.features, read.crs, DD, terravant::core::UtmZone{1, false});
        std::vector<std::pair<double, double>> stored;
        for (const core::Feature& f : read.features)
            for (const core::Coord& p : f.points()) stored.emplace_back(p.x, p.y);
        const auto peer = test::cs2cs_to_lonlat(c.peer_source, stored);
        ASSERT_EQ(peer.size(), dd.rows.size());
        for (size_t i = 0; i < peer.size(); ++i) {
            EXPECT_NEAR(dd.rows[i].x.toDouble(), peer[i].first, 6e-7) << i;
            EXPECT_NEAR(dd.rows[i].y.toDouble(), peer[i].second, 6e-7) << i;
        }
    }
}

TEST(ShapefileLayout, ZoneOfTheDataInAnySystem) {
    struct Case {
        const char* file;
        int zone;
        bool north;
    };
    const std::vector<Case> cases = {
        {"shp/points_4326.shp", 18, true},    {"shp/polygon_32618.shp", 18, true},
        {"shp/lote_32718.shp", 18, false},    {"shp/lote_psad56.shp", 18, false},
        {"shp/via_lambert93.shp", 31, true},  {"shp/hitos_lambert_local.shp", 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ShapefileImportResult read = ShapefileImporter::import_file(fixture(c.file));
        // Zone from the data's own positions in any stored CRS; the expected UtmZone is built as
        // {zone, !north}, so its second field is true in the south.
        const auto zone = zone_of_data(read.features, *read.crs);
        ASSERT_TRUE(zone.has_value());
        EXPECT_EQ(zone->utm, (core::UtmZone{c.zone, !c.north}));
    }
    const KmlImportResult cusco = KMLImporter::import_file(fixture("kml/cusco_parcel.kml"));
    const auto zone = zone_of_data(cusco.features, cusco.crs);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(zone->utm, (core::UtmZone{19, true}));
    // No features means no zone.
    EXPECT_FALSE(zone_of_data({}, core::ReferenceSystem::wgs84()).has_value());
}

TEST(ShapefileLayout, OneBadVertexFailsTheWholeLayout) {
    const std::vector<core::Feature> features = {feature(1, "punto", {{-75, 4}}), feature(2, "punto", {{-75, 95}})};
    // A latitude of 95 in the second feature fails the whole layout, with the message naming that
    // geometry and the EPSG:4326 to EPSG:32618 step.
    EXPECT_FAILS_WITH(layout_shapefile_features(features, core::ReferenceSystem::wgs84(), UTM, terravant::core::UtmZone{18, false}),
                      core::CoordinateConversionError,
                      (QStringList{"No se pudieron convertir las coordenadas del shapefile", "geometría 2", "EPSG:4326 a EPSG:32618"}));
    // Even without a CRS, an x of 1e300 cannot be written as DMS and throws the same error.
    EXPECT_THROW(layout_shapefile_features({feature(1, "punto", {{1e300, 4}})}, std::nullopt, DMS, terravant::core::UtmZone{18, false}),
                 core::CoordinateConversionError);
}
