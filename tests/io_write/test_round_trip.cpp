// What we write, our own readers read back: the same features, the same vertices within
// what the format holds (six-decimal degrees in KML and KMZ, doubles in shapefiles).
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/coordinate_manager.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/shapefile_exporter.h"
#include "importers/kml_importer.h"
#include "importers/shapefile_importer.h"
#include "utils/proj.h"

namespace {

using terravant::core::CoordinateManager;
using terravant::core::Feature;

std::vector<Feature> parcel() {
    CoordinateManager m(terravant::core::UtmZone{18, true});
    const terravant::core::CoordList ring = {
        {276000.12, 8666000.34}, {276105.5, 8666001.25}, {276104.75, 8666098.5}, {275999.99, 8666100.01}};
    for (int i = 0; i < 4; ++i) m.add_feature(i + 1, QStringLiteral("Punto"), terravant::core::CoordList{ring[i]});
    m.add_feature(5, QStringLiteral("Polilínea"), ring);
    m.add_feature(6, QStringLiteral("Polígono"), ring);
    return m.get_features();
}

// The vertices of every feature of `type` (reader's type names, any case), in order, with
// a polygon's closing vertex dropped.
std::vector<terravant::core::Coord> vertices(const std::vector<Feature>& features, const QString& type) {
    std::vector<terravant::core::Coord> out;
    for (const Feature& f : features) {
        if (terravant::core::geometry_kind_name(f.type).compare(type, Qt::CaseInsensitive) != 0) continue;
        auto list = f.points();
        if (list.size() > 3 && list.front() == list.back()) list.pop_back();
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

void expect_same(const std::vector<Feature>& read, double tolerance) {
    const auto written = parcel();
    for (const QString type : {QStringLiteral("Punto"), QStringLiteral("Polilínea"), QStringLiteral("Polígono")}) {
        SCOPED_TRACE(type.toStdString());
        auto want = vertices(written, type);
        const auto got = vertices(read, type);
        // Shapefiles store outer rings clockwise: a counter-clockwise ring comes back
        // from the same first vertex the other way round.
        if (type == QStringLiteral("Polígono") && got.size() == want.size() && got.size() > 2 &&
            std::hypot(got[1].x - want[1].x, got[1].y - want[1].y) > 1.0)
            std::reverse(want.begin() + 1, want.end());
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, tolerance) << i;
            EXPECT_NEAR(got[i].y, want[i].y, tolerance) << i;
        }
    }
}

// The reader's degrees in the zone the parcel was written from.
std::vector<Feature> in_zone_18_south(const terravant::importers::KmlImportResult& read) {
    EXPECT_EQ(read.crs, terravant::core::ReferenceSystem::wgs84());
    std::vector<Feature> out;
    for (const Feature& f : read.features) {
        std::vector<double> xs, ys;
        for (const auto& p : f.points()) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        EXPECT_EQ(terravant::utils::convert_points(4326, 32718, xs, ys).failure_count, 0u);
        terravant::core::CoordList utm;
        for (std::size_t i = 0; i < xs.size(); ++i) utm.push_back({xs[i], ys[i]});
        out.push_back(Feature{f.id, f.type, std::make_shared<const terravant::core::CoordList>(std::move(utm)), {}, {}});
    }
    return out;
}

TEST(RoundTrip, KmlAndKmzComeBackWithinSixDecimalDegrees) {
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("obra.kml"));
    const QString kmz = dir.filePath(QStringLiteral("obra.kmz"));
    terravant::exporters::KMLExporter::export_file(parcel(), kml, terravant::core::UtmZone{18, true});
    terravant::exporters::KMZExporter::export_file(parcel(), kmz, terravant::core::UtmZone{18, true});
    // 1e-6° is at most 0.11 m on the ground.
    for (const QString& path : {kml, kmz}) {
        SCOPED_TRACE(path.toStdString());
        expect_same(in_zone_18_south(terravant::importers::KMLImporter::import_file(path)), 0.12);
    }
}

TEST(RoundTrip, ShapefilesComeBackExactlyWithTheirZone) {
    QTemporaryDir dir;
    const auto written =
        terravant::exporters::ShapefileExporter::export_file(parcel(), dir.filePath(QStringLiteral("obra.shp")),
                                                             terravant::core::UtmZone{18, true});
    ASSERT_TRUE(written.failed.isEmpty());
    std::vector<Feature> read;
    for (const char* kind : {"points", "linestrings", "polygons"}) {
        const auto r = terravant::importers::ShapefileImporter::import_file(
            dir.filePath(QStringLiteral("obra_%1.shp").arg(QString::fromLatin1(kind))));
        EXPECT_EQ(r.crs, terravant::core::ReferenceSystem::epsg(32718));
        read.insert(read.end(), r.features.begin(), r.features.end());
    }
    expect_same(read, 1e-6);
}

}  // namespace
