// Several parcels, holes, parts and names through the readers and writers, checked
// against GDAL's own tools and GeographicLib's Planimeter.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/feature_rings.h"
#include "core/measurement_texts.h"
#include "core/row_labels.h"
#include "core/table_features.h"
#include "importers/import_layout.h"
#include "importers/kml_importer.h"
#include "importers/shapefile_importer.h"
#include "io/registry.h"
#include "utils/coordinate_systems.h"
#include "write_helpers.h"

namespace terravant::test {
namespace {

using utils::CoordinateSystemType;

// Rings of a WKT text as ogrinfo prints it: each innermost parenthesised list.
std::vector<std::vector<std::pair<double, double>>> wkt_rings(const QString& wkt) {
    // Each innermost parenthesised group is one ring or line, taken in text order, so a multipart
    // geometry comes back flattened and loses its part boundaries; a POINT yields a one-vertex
    // list.
    std::vector<std::vector<std::pair<double, double>>> rings;
    static const QRegularExpression innermost(QStringLiteral(R"(\(([^()]*)\))"));
    for (auto it = innermost.globalMatch(wkt); it.hasNext();) {
        std::vector<std::pair<double, double>> ring;
        for (const QString& pair : it.next().captured(1).split(QLatin1Char(','))) {
            // simplified() collapses runs of whitespace so "x y" splits in two; a pair with fewer
            // than two numbers is dropped.
            const QStringList xy = pair.simplified().split(QLatin1Char(' '));
            if (xy.size() >= 2) ring.emplace_back(xy[0].toDouble(), xy[1].toDouble());
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

// The geometry WKT of each feature `ogrinfo -al` prints, in order.
QStringList ogrinfo_wkt(const QString& path) {
    // Runs ogrinfo over every layer of the file and fails the calling test if it exits with a
    // non-zero code.
    const ToolResult r = run_tool(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), path});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    QStringList out;
    // Geometry lines are the indented ones beginning with a WKT type, MULTI or not; the capture
    // keeps the whole WKT text.
    static const QRegularExpression geometry(QStringLiteral(R"(^\s+((MULTI)?(POINT|LINESTRING|POLYGON) .*)$)"));
    for (const QString& line : r.out.split(QLatin1Char('\n')))
        if (const auto m = geometry.match(line); m.hasMatch()) out << m.captured(1);
    return out;
}

// |area| in m² of one ring of (lon, lat) by GeographicLib's Planimeter.
double planimeter_area(const std::vector<std::pair<double, double>>& lonlat) {
    QByteArray input;
    // Planimeter reads one vertex per line with latitude first; 17 significant digits carry each
    // double across unchanged.
    for (const auto& [lon, lat] : lonlat) input += QByteArray::number(lat, 'g', 17) + ' ' + QByteArray::number(lon, 'g', 17) + '\n';
    QProcess p;
    p.start(QStringLiteral("Planimeter"), {QStringLiteral("-p"), QStringLiteral("9")});  // 0.0001 m²
    EXPECT_TRUE(p.waitForStarted()) << "Planimeter is not installed (geographiclib-tools)";
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    // Planimeter prints the vertex count, perimeter and area; the area's sign follows the ring's
    // direction, hence fabs, and missing output gives NaN, which fails any EXPECT_NEAR that
    // compares it.
    return parts.size() >= 3 ? std::fabs(parts[2].toDouble()) : std::nan("");
}

// Two parcels near Lima, the first with a courtyard; boundary marks on two corners.
const QByteArray kParcelsGeoJson = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Name":"Lote 1"},"geometry":{"type":"Polygon","coordinates":[
 [[-77.0430,-12.0460],[-77.0410,-12.0460],[-77.0410,-12.0480],[-77.0430,-12.0480],[-77.0430,-12.0460]],
 [[-77.0425,-12.0465],[-77.0425,-12.0472],[-77.0418,-12.0472],[-77.0418,-12.0465],[-77.0425,-12.0465]]]}},
{"type":"Feature","properties":{"Name":"Lote 2"},"geometry":{"type":"Polygon","coordinates":[
 [[-77.0405,-12.0460],[-77.0390,-12.0461],[-77.0392,-12.0479],[-77.0404,-12.0476],[-77.0405,-12.0460]]]}},
{"type":"Feature","properties":{"Name":"Hito 1"},"geometry":{"type":"Point","coordinates":[-77.0430,-12.0460]}},
{"type":"Feature","properties":{"Name":"Hito 2"},"geometry":{"type":"Point","coordinates":[-77.0410,-12.0480]}}
]})";

class Parcels : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // `geojson` through ogr2ogr into `format` at `name`.
    QString ogr2ogr(const QByteArray& geojson, const QString& format, const QString& name,
                    const QStringList& extra = {}) {
        // Every call overwrites the same source.geojson, so only one conversion's source exists at
        // a time.
        write_bytes(path(QStringLiteral("source.geojson")), geojson);
        // ogr2ogr takes the destination before the source; extra options such as -a_srs are
        // appended after them.
        QStringList args{QStringLiteral("-f"), format, path(name), path(QStringLiteral("source.geojson"))};
        args << extra;
        const ToolResult r = run_tool(QStringLiteral("ogr2ogr"), args);
        EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
        // Returns the destination even when the tool failed; the failure shows up only through the
        // EXPECT above.
        return path(name);
    }

    QTemporaryDir dir;
};

TEST_F(Parcels, KmlFromOgr2ogrToTableToShapefileKeepsRingsAndNetAreas) {
    // GDAL itself turns the GeoJSON into KML, so our reader is fed a file written by another
    // program.
    const QString kml = ogr2ogr(kParcelsGeoJson, QStringLiteral("KML"), QStringLiteral("lotes.kml"));
    const io::ReadResult read = io::read(kml);
    // Two parcels and two marks, each a Placemark.
    ASSERT_EQ(read.features.size(), 4u);

    // The table, as an import writes it in UTM 18 Sur: every placemark kept, named.
    const importers::ImportLayout layout =
        importers::layout_kml_features(read.features, CoordinateSystemType::UTM, core::UtmZone{18, true});
    QStringList ids;
    for (const auto& row : layout.rows) ids << row.id;
    EXPECT_EQ(ids, (QStringList{"Lote 1.1", "Lote 1.2", "Lote 1.3", "Lote 1.4", "Lote 1.2.1", "Lote 1.2.2",
                                "Lote 1.2.3", "Lote 1.2.4", "Lote 2.1", "Lote 2.2", "Lote 2.3", "Lote 2.4",
                                "Hito 1", "Hito 2"}));
    // The check boxes follow the geometries found: points and polygons yes, lines no.
    EXPECT_TRUE(layout.checks.punto && layout.checks.poligono && !layout.checks.polilinea);

    // Features from those rows, as the window builds them.
    core::CoordList utm;
    std::vector<QString> row_ids;
    for (const auto& row : layout.rows) {
        utm.push_back({row.x.toDouble(), row.y.toDouble()});
        row_ids.push_back(row.id);
    }
    const core::TableFeatures built =
        core::build_grouped_features(utm, row_ids, {}, true, false, true, core::UtmZone{18, true});
    ASSERT_TRUE(built.problems.empty());
    const auto& features = built.manager.features;
    // Lote 1 with its hole, Lote 2, and the two marks.
    ASSERT_EQ(features.size(), 4u);
    // A single shapefile name produces lotes_polygons.shp and lotes_points.shp, one per kind of
    // geometry.
    io::write(features, core::UtmZone{18, true}, path(QStringLiteral("lotes.shp")));

    // ogrinfo reads the same rings, in metres of the zone, closed once.
    const QStringList polygons = ogrinfo_wkt(path(QStringLiteral("lotes_polygons.shp")));
    ASSERT_EQ(polygons.size(), 2);
    // The parcels' rings exactly as given in the GeoJSON: outer ring, hole, then Lote 2.
    const auto source = wkt_rings(QStringLiteral(
        "((-77.0430 -12.0460,-77.0410 -12.0460,-77.0410 -12.0480,-77.0430 -12.0480,-77.0430 -12.0460),"
        "(-77.0425 -12.0465,-77.0425 -12.0472,-77.0418 -12.0472,-77.0418 -12.0465,-77.0425 -12.0465))"
        "((-77.0405 -12.0460,-77.0390 -12.0461,-77.0392 -12.0479,-77.0404 -12.0476,-77.0405 -12.0460))"));
    std::vector<std::vector<std::pair<double, double>>> written;
    for (const QString& wkt : polygons)
        for (auto& ring : wkt_rings(wkt)) written.push_back(std::move(ring));
    ASSERT_EQ(written.size(), source.size());
    for (std::size_t r = 0; r < source.size(); ++r) {
        // Equal vertex counts with equal first and last vertices mean each ring is closed exactly
        // once.
        ASSERT_EQ(written[r].size(), source[r].size()) << "ring " << r;
        EXPECT_EQ(written[r].front(), written[r].back());
        // Same ring, whichever vertex it starts at and however it turns, to the table's centimetre.
        core::CoordList ring;
        for (const auto& [x, y] : written[r]) ring.push_back({x, y});
        // Converted back to degrees with cs2cs and compared as a set, because a writer may start a
        // ring at another vertex or reverse it; 1e-7 degrees is about a centimetre.
        const auto lonlat = cs2cs_to_lonlat(32718, ring);
        ASSERT_EQ(lonlat.size(), ring.size());
        for (const auto& [lon, lat] : lonlat) {
            const bool found = std::any_of(source[r].begin(), source[r].end(), [&](const auto& s) {
                return std::fabs(s.first - lon) < 1e-7 && std::fabs(s.second - lat) < 1e-7;  // the table's centimetres
            });
            EXPECT_TRUE(found) << "ring " << r << " vertex " << lon << " " << lat;
        }
    }

    // Net areas: ours on the ellipsoid against Planimeter on the rings the shapefile
    // holds, ring by ring, the hole subtracted.
    std::vector<double> ring_areas;
    // Each written ring measured separately, with the table's metres converted to degrees first.
    for (const auto& ring : written) {
        core::CoordList utm_ring;
        for (const auto& [x, y] : ring) utm_ring.push_back({x, y});
        ring_areas.push_back(planimeter_area(cs2cs_to_lonlat(32718, utm_ring)));
    }
    const core::FeaturesMeasurement measured =
        core::measure_features(features, core::UtmZone{18, true}, core::Units::Metric, /*geodesic=*/true);
    ASSERT_EQ(measured.polygons.size(), 2u);
    // written keeps the source order checked above, so ring 1 is Lote 1's hole and ring 2 is Lote
    // 2.
    const double lote1 = ring_areas[0] - ring_areas[1];
    const double lote2 = ring_areas[2];
    EXPECT_EQ(measured.polygons[0].name, QStringLiteral("Lote 1"));
    EXPECT_NEAR(measured.polygons[0].area, lote1, 0.01);
    EXPECT_NEAR(measured.polygons[1].area, lote2, 0.01);
    // The tolerance is the sum of the two per-parcel tolerances.
    EXPECT_NEAR(*measured.area, lote1 + lote2, 0.02);
    // And the source parcels, to the table's centimetres.
    EXPECT_NEAR(lote1, planimeter_area(source[0]) - planimeter_area(source[1]), 5.0);

    // Names travel back in the text field; the marks are two point records.
    const auto layers = ogrinfo(path(QStringLiteral("lotes_points.shp")));
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].features.size(), 2u);
    // Names travel in the text field "nombre".
    EXPECT_EQ(layers[0].features[0].fields.at(QStringLiteral("nombre")), QStringLiteral("Hito 1"));
    const auto lots = ogrinfo(path(QStringLiteral("lotes_polygons.shp")));
    // The second polygon record is Lote 2, so the record order follows the table.
    EXPECT_EQ(lots.at(0).features.at(1).fields.at(QStringLiteral("nombre")), QStringLiteral("Lote 2"));
}

TEST_F(Parcels, MultiPartRecordsAreReadAsOgrinfoReadsThem) {
    // A two-part MultiPolygon whose first part has a hole, and a plain polygon whose name is the
    // number 42.
    const QByteArray geojson = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"nombre":"Fundo"},"geometry":{"type":"MultiPolygon","coordinates":[
 [[[500000,8800000],[500100,8800000],[500100,8800100],[500000,8800100],[500000,8800000]],
  [[500020,8800020],[500020,8800050],[500050,8800050],[500050,8800020],[500020,8800020]]],
 [[[500200,8800000],[500300,8800000],[500250,8800080],[500200,8800000]]]]}},
{"type":"Feature","properties":{"nombre":"42"},"geometry":{"type":"Polygon","coordinates":[
 [[500400,8800000],[500450,8800000],[500450,8800050],[500400,8800000]]]}}]})";
    // -a_srs only assigns EPSG:32718 to the output; the coordinates are written without
    // reprojection.
    const QString polygons = ogr2ogr(geojson, QStringLiteral("ESRI Shapefile"), QStringLiteral("fundo.shp"),
                                     {QStringLiteral("-a_srs"), QStringLiteral("EPSG:32718")});
    const QByteArray lines_json = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Canal"},"geometry":{"type":"MultiLineString","coordinates":[
 [[500000,8800000],[500100,8800010],[500200,8800000]],[[500300,8800000],[500400,8800050]]]}}]})";
    const QString lines = ogr2ogr(lines_json, QStringLiteral("ESRI Shapefile"), QStringLiteral("canal.shp"),
                                  {QStringLiteral("-a_srs"), QStringLiteral("EPSG:32718")});

    for (const QString& shp : {polygons, lines}) {
        SCOPED_TRACE(shp.toStdString());
        const importers::ShapefileImportResult ours = importers::ShapefileImporter::import_file(shp);
        const QStringList theirs = ogrinfo_wkt(shp);
        // One feature per shapefile record, in the same order ogrinfo prints them.
        ASSERT_EQ(ours.features.size(), std::size_t(theirs.size()));
        for (std::size_t f = 0; f < ours.features.size(); ++f) {
            const auto rings = wkt_rings(theirs[int(f)]);
            const core::Feature& feature = ours.features[f];
            // ring_count counts every ring of every part, matching wkt_rings' flattened list.
            ASSERT_EQ(core::ring_count(feature), rings.size()) << theirs[int(f)].toStdString();
            for (std::size_t r = 0; r < rings.size(); ++r) {
                const auto ring = core::ring(feature, r);
                const bool polygon = feature.type == core::GeometryKind::Polygon;
                // ogrinfo repeats a polygon ring's first vertex at the end; a table row is not repeated.
                ASSERT_EQ(ring.size() + (polygon ? 1 : 0), rings[r].size());
                for (std::size_t v = 0; v < ring.size(); ++v) {
                    // Exact equality: the importer must carry the stored doubles through
                    // unchanged.
                    EXPECT_EQ(ring[v].x, rings[r][v].first);
                    EXPECT_EQ(ring[v].y, rings[r][v].second);
                }
            }
        }
    }
    // A name field that is text names the feature; a number in it is no name.
    const auto read = importers::ShapefileImporter::import_file(polygons);
    EXPECT_EQ(read.features[0].name, QStringLiteral("Fundo"));
    // The value "42" is numeric, so the feature gets no name.
    EXPECT_TRUE(read.features[1].name.isEmpty());
    // Outer ring, the hole inside it, then the second part, which is land.
    EXPECT_EQ(core::hole_rings(read.features[0]), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(importers::ShapefileImporter::import_file(lines).features[0].name, QStringLiteral("Canal"));

    // Read into the table and written again: the same records, each ring closed once.
    const importers::ImportLayout layout = importers::layout_shapefile_features(
        read.features, read.crs, CoordinateSystemType::UTM, core::UtmZone{18, true});
    QStringList ids;
    for (const auto& row : layout.rows) ids << row.id;
    // The hole takes ring 2 and the second part ring 3; the unnamed record is labelled 2 rather
    // than by its field value 42.
    EXPECT_EQ(ids, (QStringList{"Fundo.1", "Fundo.2", "Fundo.3", "Fundo.4", "Fundo.2.1", "Fundo.2.2", "Fundo.2.3",
                                "Fundo.2.4", "Fundo.3.1", "Fundo.3.2", "Fundo.3.3", "2.1", "2.2", "2.3"}));
    core::CoordList utm;
    std::vector<QString> row_ids;
    for (const auto& row : layout.rows) {
        utm.push_back({row.x.toDouble(), row.y.toDouble()});
        row_ids.push_back(row.id);
    }
    // Only the polygon flag is on, since this table holds no points or lines.
    const auto built = core::build_grouped_features(utm, row_ids, {}, false, false, true, core::UtmZone{18, true});
    io::write(built.manager.features, core::UtmZone{18, true}, path(QStringLiteral("otra.shp")));
    // otra.shp is split the same way as lotes.shp, so the polygons land in otra_polygons.shp.
    const QStringList again = ogrinfo_wkt(path(QStringLiteral("otra_polygons.shp")));
    const QStringList before = ogrinfo_wkt(polygons);
    ASSERT_EQ(again.size(), before.size());
    for (int f = 0; f < before.size(); ++f) {
        const auto a = wkt_rings(again[f]);
        const auto b = wkt_rings(before[f]);
        ASSERT_EQ(a.size(), b.size());
        // Only vertex counts are compared here; ring order and the closing vertex must match
        // ogr2ogr's own output.
        for (std::size_t r = 0; r < a.size(); ++r) EXPECT_EQ(a[r].size(), b[r].size()) << "feature " << f << " ring " << r;
    }
    // Fundo's two parts are written back as one MULTIPOLYGON record, not as two records.
    EXPECT_TRUE(again[0].startsWith(QLatin1String("MULTIPOLYGON")));
}

TEST_F(Parcels, KmlKeepsHolesPartsNamesAndEveryMark) {
    const QByteArray kml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2"><Document>
<Placemark><name>Lote 1</name><Polygon>
 <outerBoundaryIs><LinearRing><coordinates>-77.043,-12.046,0 -77.041,-12.046,0 -77.041,-12.048,0 -77.043,-12.048,0 -77.043,-12.046,0</coordinates></LinearRing></outerBoundaryIs>
 <innerBoundaryIs><LinearRing><coordinates>-77.0425,-12.0465 -77.0425,-12.0472 -77.0418,-12.0472 -77.0425,-12.0465</coordinates></LinearRing></innerBoundaryIs>
</Polygon></Placemark>
<Placemark><name>Hito 1</name><Point><coordinates>-77.043,-12.046,0</coordinates></Point></Placemark>
<Placemark><name>Recorrido</name><gx:Track><when>2020-01-01T00:00:00Z</when><gx:coord>-77.04 -12.04 0</gx:coord></gx:Track></Placemark>
<Placemark><name>Islas</name><MultiGeometry>
 <Polygon><outerBoundaryIs><LinearRing><coordinates>-77.03,-12.04 -77.02,-12.04 -77.02,-12.05 -77.03,-12.04</coordinates></LinearRing></outerBoundaryIs></Polygon>
 <Polygon><outerBoundaryIs><LinearRing><coordinates>-77.01,-12.04 -77.00,-12.04 -77.00,-12.05 -77.01,-12.04</coordinates></LinearRing></outerBoundaryIs></Polygon>
</MultiGeometry></Placemark>
<Placemark><name>5</name><MultiGeometry>
 <LineString><coordinates>-77.05,-12.05 -77.06,-12.06</coordinates></LineString>
 <LineString><coordinates>-77.07,-12.05 -77.08,-12.06 -77.09,-12.06</coordinates></LineString>
</MultiGeometry></Placemark>
</Document></kml>)";
    // The file name is used only in messages, since the bytes are parsed directly.
    const importers::KmlImportResult read = importers::KMLImporter::import_bytes(kml, QStringLiteral("prueba.kml"));
    // Five Placemarks in, four features out: the gx:Track is dropped.
    ASSERT_EQ(read.features.size(), 4u);
    const core::Feature& lote = read.features[0];
    EXPECT_EQ(lote.name, QStringLiteral("Lote 1"));
    ASSERT_EQ(core::ring_count(lote), 2u);
    // The inner ring has no altitudes and is still read; both rings lose their repeated closing
    // vertex.
    EXPECT_EQ(core::ring(lote, 0).size(), 4u) << "the closing vertex is dropped";
    EXPECT_EQ(core::ring(lote, 1).size(), 3u);
    EXPECT_EQ(read.features[1].name, QStringLiteral("Hito 1")) << "a mark on a corner is kept";
    EXPECT_EQ(read.features[2].name, QStringLiteral("Islas"));
    EXPECT_EQ(core::hole_rings(read.features[2]), (std::vector<bool>{false, false}));
    // A numeric name becomes the feature's id.
    EXPECT_EQ(read.features[3].id, 5);
    EXPECT_EQ(read.features[3].type, core::GeometryKind::Polyline);
    EXPECT_EQ(core::ring_count(read.features[3]), 2u);
    ASSERT_EQ(read.warnings.size(), 1);
    // The "(3)" matches Recorrido being the third Placemark in the document.
    EXPECT_EQ(read.warnings[0], QStringLiteral("Advertencia: Placemark Recorrido (3) contiene una geometría que el "
                                               "programa no puede representar (gx:Track). Omitiendo."));

    // Written back: a Placemark each, the hole as an inner boundary, the islands and the
    // two lines as MultiGeometry, the names as they were.
    const importers::ImportLayout layout =
        importers::layout_kml_features(read.features, CoordinateSystemType::UTM, core::UtmZone{18, true});
    // The geometry boxes apply to every feature: the polygons and the mark with
    // "Punto" and "Polígono", the line with "Polilínea".
    const auto rows_of = [&](bool lines) {
        core::CoordList utm;
        std::vector<QString> ids;
        for (const auto& row : layout.rows)
            if (row.id.startsWith(QLatin1String("5.")) == lines) {
                utm.push_back({row.x.toDouble(), row.y.toDouble()});
                ids.push_back(row.id);
            }
        return std::pair{utm, ids};
    };
    const auto [area_utm, area_ids] = rows_of(false);
    const auto [line_utm, line_ids] = rows_of(true);
    // Point and polygon flags on for the areas; line flag only for the line, so each call keeps
    // its own kinds.
    const auto areas = core::build_grouped_features(area_utm, area_ids, {}, true, false, true, core::UtmZone{18, true});
    const auto lines = core::build_grouped_features(line_utm, line_ids, {}, false, true, false, core::UtmZone{18, true});
    io::write(areas.manager.features, core::UtmZone{18, true}, path(QStringLiteral("vuelta.kml")));
    io::write(lines.manager.features, core::UtmZone{18, true}, path(QStringLiteral("linea.kml")));
    const QByteArray written = read_bytes(path(QStringLiteral("vuelta.kml")));
    // Lote 1, Hito 1 and Islas.
    EXPECT_EQ(written.count("<Placemark>"), 3);
    EXPECT_EQ(written.count("<innerBoundaryIs>"), 1);
    EXPECT_EQ(written.count("<MultiGeometry>"), 1);
    for (const char* name : {"<name>Lote 1</name>", "<name>Hito 1</name>", "<name>Islas</name>"})
        EXPECT_TRUE(written.contains(name)) << name;
    EXPECT_TRUE(read_bytes(path(QStringLiteral("linea.kml"))).contains("<name>5</name>"));
    // GDAL reads what we wrote as the same kinds of geometry.
    const QStringList wkt = ogrinfo_wkt(path(QStringLiteral("vuelta.kml")));
    // Lote 1 with its hole, then Hito 1, then Islas as a MULTIPOLYGON.
    ASSERT_EQ(wkt.size(), 3);
    EXPECT_EQ(wkt_rings(wkt[0]).size(), 2u);
    // Four table rows become five coordinates in the written outer ring.
    EXPECT_EQ(wkt_rings(wkt[0])[0].size(), 5u) << "closed once";
    EXPECT_TRUE(wkt[2].startsWith(QLatin1String("MULTIPOLYGON")));
    const QStringList line_wkt = ogrinfo_wkt(path(QStringLiteral("linea.kml")));
    ASSERT_EQ(line_wkt.size(), 1);
    EXPECT_TRUE(line_wkt[0].startsWith(QLatin1String("MULTILINESTRING")));
    // The two lines of feature 5 come back as the two parts of one MULTILINESTRING.
    EXPECT_EQ(wkt_rings(line_wkt[0]).size(), 2u);
}

TEST(RowLabels, SayWhichFeatureRingAndRow) {
    struct Case {
        QString id;
        bool grouped;
        QString key;
        int ring;
    };
    // A label is grouped only when something precedes and follows the last dot: "2.5" has key 2
    // and ring 1, "2.2.1" has ring 2, " 3.4 " is trimmed first, and "P.", ".5" and "V-01" keep the
    // whole text as key with ring 1.
    const Case cases[] = {
        {"7", false, "7", 1},          {"2.5", true, "2", 1},          {"2.2.1", true, "2", 2},
        {"Lote A.3", true, "Lote A", 1}, {"Lote A.2.10", true, "Lote A", 2}, {"Hito 1", false, "Hito 1", 1},
        {"V-01", false, "V-01", 1},    {" 3.4 ", true, "3", 1},       {"P.", false, "P.", 1},
        {".5", false, ".5", 1},
    };
    for (const Case& c : cases) {
        const core::RowLabel label = core::parse_row_label(c.id);
        EXPECT_EQ(label.grouped, c.grouped) << c.id.toStdString();
        EXPECT_EQ(label.key, c.key) << c.id.toStdString();
        EXPECT_EQ(label.ring, c.ring) << c.id.toStdString();
    }
}

TEST(RowLabels, AVertexAddedJoinsTheFeatureOfTheRowBefore) {
    struct Case {
        std::vector<QString> ids;
        std::size_t row;
        std::vector<QString> expected;
    };
    // row is the insertion index, and the new row joins the feature of the row before it; in the
    // third case, row 5 follows "2.2", so it becomes "2.3" and the old "2.3" becomes "2.4", while
    // "2.2.x" stays as it is.
    const Case cases[] = {
        // A plain table is numbered again by position, as before.
        {{"1", "2", "3"}, 1, {"1", "2", "3", "4"}},
        // Names stay; the new row takes its place's number.
        {{"V-01", "V-02"}, 2, {"V-01", "V-02", "3"}},
        // The row joins ring 1 of feature 2; feature 1 and the hole keep their IDs.
        {{"1.1", "1.2", "1.3", "2.1", "2.2", "2.3", "2.2.1", "2.2.2", "2.2.3"}, 5,
         {"1.1", "1.2", "1.3", "2.1", "2.2", "2.3", "2.4", "2.2.1", "2.2.2", "2.2.3"}},
        {{"1.1", "1.2", "1.3", "2.2.1", "2.2.2", "2.2.3"}, 4, {"1.1", "1.2", "1.3", "2.2.1", "2.2.2", "2.2.3", "2.2.4"}},
        {{"Lote.1", "Lote.2", "Lote.3"}, 1, {"Lote.1", "Lote.2", "Lote.3", "Lote.4"}},
    };
    for (const Case& c : cases) EXPECT_EQ(core::ids_after_insert(c.ids, c.row), c.expected);
}

TEST(GroupedFeatures, RowsSharingANameAreOneFeatureWithItsRings) {
    // Lot 1 (100 x 100 m) with a 20 x 20 m courtyard, a mark, lot 2 typed after the mark,
    // and a two-row feature that can only be a line.
    const core::CoordList coords = {{0, 0},     {100, 0},   {100, 100}, {0, 100},  {40, 40}, {40, 60},
                                    {60, 60},   {60, 40},   {0, 0},     {200, 0},  {300, 0}, {250, 80},
                                    {400, 0},   {500, 0}};
    const std::vector<QString> ids = {"1.1", "1.2", "1.3", "1.4", "1.2.1", "1.2.2", "1.2.3", "1.2.4",
                                      "Hito", "2.1", "2.2", "2.3", "C.1", "C.2"};
    // Keys are arbitrary, distinct row identities that each feature must carry through to its
    // row_keys.
    const std::vector<core::RowKey> keys = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const auto built = core::build_grouped_features(coords, ids, keys, true, false, true, core::UtmZone{18, true});
    EXPECT_TRUE(built.problems.empty());
    const auto& f = built.manager.features;
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].type, core::GeometryKind::Polygon);
    EXPECT_EQ(f[0].name, QStringLiteral("1"));
    // The hole begins at vertex 4, right after the four outer vertices.
    EXPECT_EQ(f[0].ring_starts, (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(*f[0].row_keys, (std::vector<core::RowKey>{11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(f[1].type, core::GeometryKind::Point);
    EXPECT_EQ(f[1].name, QStringLiteral("Hito"));
    EXPECT_EQ(f[2].name, QStringLiteral("2"));
    // C has only two rows, so it becomes a line even though the polygon flag is on.
    EXPECT_EQ(f[3].type, core::GeometryKind::Polyline);
    const core::PolygonFigures lot1 = core::planar_polygon_figures(f[0]);
    // 10000 m² minus the 400 m² courtyard; the perimeter adds the courtyard's 80 m to the lot's
    // 400 m.
    EXPECT_DOUBLE_EQ(lot1.area, 100.0 * 100.0 - 20.0 * 20.0);
    EXPECT_DOUBLE_EQ(lot1.perimeter, 400.0 + 80.0);

    const core::FeaturesMeasurement m =
        core::measure_features(f, core::UtmZone{18, true}, core::Units::Metric, false);
    ASSERT_EQ(m.polygons.size(), 2u);
    EXPECT_NEAR(m.polygons[0].area, 9600.0, 1e-6);
    // Lot 2 is a triangle with a 100 m base and an 80 m height.
    EXPECT_NEAR(m.polygons[1].area, 100.0 * 80.0 / 2.0, 1e-6);
    EXPECT_NEAR(*m.area, 9600.0 + 4000.0, 1e-6);
    EXPECT_NEAR(m.length, 100.0, 1e-6);
    // 13600 m² is 1.36 ha.
    EXPECT_EQ(m.texts.area, QStringLiteral("Área: 1.36 ha (13,600.00 m²)"));
    EXPECT_EQ(m.texts.distance, QStringLiteral("Distancia: 100.00 m (100.00 m)"));

    // Parcels without a line: no distance, rather than 0 m.
    const std::vector<core::Feature> parcels{f[0], f[2]};
    // Without any line the distance text shows "--" instead of 0 m.
    EXPECT_EQ(core::measure_features(parcels, core::UtmZone{18, true}, core::Units::Metric, false).texts.distance,
              QStringLiteral("Distancia: --"));
}

TEST(GroupedFeatures, AnIslandInAHoleIsLandAgain) {
    core::Feature f;
    f.type = core::GeometryKind::Polygon;
    // A square, a square hole inside it, an island inside the hole, and a separate triangle.
    core::set_rings(f, {{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                        {{20, 20}, {80, 20}, {80, 80}, {20, 80}},
                        {{40, 40}, {60, 40}, {60, 60}, {40, 60}},
                        {{200, 0}, {210, 0}, {210, 10}}});
    // Nesting alternates: ring 1 is inside one ring, so it is a hole; ring 2 is inside two, so it
    // is land again.
    EXPECT_EQ(core::hole_rings(f), (std::vector<bool>{false, true, false, false}));
    const auto parts = core::polygon_parts(f);
    // Three parts: the outer square with hole 1, the island on its own, and the triangle.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].holes, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(parts[1].holes.empty());
    // 10000 - 3600 + 400 + 50: the square, minus the hole, plus the island, plus the triangle's 10
    // × 10 / 2.
    EXPECT_DOUBLE_EQ(core::planar_polygon_figures(f).area, 10000.0 - 3600.0 + 400.0 + 50.0);
}

}  // namespace
}  // namespace terravant::test
