// Features given in a country's official grid, written and read back: the shapefile
// carries that system (ogrinfo names its EPSG code), KML stays in WGS 84, the CSV header
// names the system.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <QTemporaryDir>

#include "core/system_conversion.h"
#include "exporters/csv_writer.h"
#include "io/registry.h"
#include "write_helpers.h"

using namespace terravant;
using namespace terravant::test;

namespace {

// A small lot in Bogotá, in MAGNA-SIRGAS / Origen-Nacional metres.
const CoordList kLot = {{4880056.02, 2067459.13}, {4880156.02, 2067459.13}, {4880156.02, 2067559.13},
                        {4880056.02, 2067559.13}};

}  // namespace

TEST(NationalGrids, ShapefileCarriesTheSystemAndReadsBackAsIt) {
    QTemporaryDir dir;
    const struct {
        int code;
        CoordList lot;
    } cases[] = {
        {9377, kLot},
        {24878, {{500224.11, 9005520.44}, {500324.11, 9005520.44}, {500324.11, 9005620.44}}},  // PSAD56 / UTM 18S
        {5344, {{2500000.0, 6100000.0}, {2500100.0, 6100000.0}, {2500100.0, 6100100.0}}},        // POSGAR 2007 / Argentina 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString path = dir.filePath(QStringLiteral("lote_%1.shp").arg(c.code));
        const core::ReferenceSystem grid = core::ReferenceSystem::epsg(c.code);
        const exporters::ShapefileExport written = io::write(table_features(c.lot), grid, path);
        ASSERT_EQ(written.written.size(), 3);
        const QString polygons = dir.filePath(QStringLiteral("lote_%1_polygons.shp").arg(c.code));

        // GDAL's own reading of the .prj names the code.
        QString raw;
        const std::vector<OgrLayer> layers = ogrinfo(polygons, &raw);
        ASSERT_EQ(layers.size(), 1u) << raw.toStdString();
        EXPECT_TRUE(raw.contains(QStringLiteral("ID[\"EPSG\",%1]]").arg(c.code))) << raw.toStdString();
        ASSERT_EQ(layers[0].features.size(), 1u);
        // The grid's values, unchanged (the ring may be turned clockwise, as shapefiles
        // store outer rings).
        ASSERT_EQ(layers[0].features[0].xy.size(), c.lot.size() + 1);
        for (const auto& [x, y] : layers[0].features[0].xy)
            EXPECT_TRUE(std::any_of(c.lot.begin(), c.lot.end(),
                                    [&](const Coord& v) { return std::fabs(v.x - x) < 1e-6 && std::fabs(v.y - y) < 1e-6; }))
                << x << " " << y;

        // Our reader recognises it, so the table can be offered that system.
        const io::ReadResult read = io::read(polygons);
        ASSERT_TRUE(read.crs.has_value());
        EXPECT_EQ(read.crs->epsg_code(), c.code);
        EXPECT_EQ(core::national_grid_of(*read.crs), c.code);
    }
    // WGS 84 / UTM, Web Mercator and degrees are the table's own systems.
    EXPECT_FALSE(core::national_grid_of(core::ReferenceSystem::epsg(32618)).has_value());
    EXPECT_FALSE(core::national_grid_of(core::ReferenceSystem::epsg(3857)).has_value());
    EXPECT_FALSE(core::national_grid_of(core::ReferenceSystem::epsg(4686)).has_value());
}

TEST(NationalGrids, KmlAndGeoJsonStayInWgs84ThroughTheSystemsStep) {
    QTemporaryDir dir;
    const std::vector<Feature> features = table_features(kLot);
    const core::ReferenceSystem grid = core::ReferenceSystem::epsg(9377);
    std::vector<double> xs, ys;
    for (const Coord& c : kLot) {
        xs.push_back(c.x);
        ys.push_back(c.y);
    }
    ASSERT_EQ(core::system_step(9377).to_wgs84(xs, ys).failure_count, 0u);

    for (const char* name : {"lote.kml", "lote.kmz", "lote.geojson"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        io::write(features, grid, path);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // The KML's first point, in degrees, where PROJ's step puts it.
    QString raw;
    const std::vector<OgrLayer> layers = ogrinfo(dir.filePath(QStringLiteral("lote.kml")), &raw);
    ASSERT_FALSE(layers.empty()) << raw.toStdString();
    ASSERT_FALSE(layers[0].features.empty());
    EXPECT_NEAR(layers[0].features[0].xy[0].first, xs[0], 1e-9);
    EXPECT_NEAR(layers[0].features[0].xy[0].second, ys[0], 1e-9);
    const QByteArray kml = read_bytes(dir.filePath(QStringLiteral("lote.kml")));
    EXPECT_TRUE(kml.contains("Sistema: MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)")) << kml.left(800).toStdString();
    EXPECT_FALSE(kml.contains("Zona:"));

    const std::vector<OgrLayer> geojson = ogrinfo(dir.filePath(QStringLiteral("lote.geojson")), &raw);
    ASSERT_FALSE(geojson.empty()) << raw.toStdString();
    EXPECT_NEAR(geojson[0].features[0].xy[0].first, xs[0], 1e-9);
    EXPECT_NEAR(geojson[0].features[0].xy[0].second, ys[0], 1e-9);
}

TEST(NationalGrids, CsvHeaderNamesTheSystem) {
    const std::vector<exporters::CsvRow> rows{{QStringLiteral("1"), QStringLiteral("4880056.02"), QStringLiteral("2067459.13")}};
    EXPECT_EQ(exporters::csv_bytes(rows, {}, nullptr, 9377),
              QByteArray("id,x (este) EPSG:9377,y (norte) EPSG:9377\r\n1,4880056.02,2067459.13\r\n"));
    EXPECT_TRUE(exporters::csv_header(4686).startsWith("id,x (longitud) EPSG:4686,y (latitud) EPSG:4686"));
    EXPECT_EQ(exporters::csv_header(), QByteArray("id,x (este),y (norte)\r\n"));
}
