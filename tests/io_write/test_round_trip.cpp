// What we write, our own readers read back: the same features, the same vertices within
// what the format holds (nine-decimal degrees in KML and KMZ, doubles in shapefiles).
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/coordinate_manager.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/shapefile_exporter.h"
#include "importers/import_layout.h"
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
        out.push_back(Feature{f.id, f.type, std::make_shared<const terravant::core::CoordList>(std::move(utm)), {}, {}, {}, {}});
    }
    return out;
}

TEST(RoundTrip, KmlAndKmzComeBackWithinATenthOfAMillimetre) {
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("obra.kml"));
    const QString kmz = dir.filePath(QStringLiteral("obra.kmz"));
    terravant::exporters::KMLExporter::export_file(parcel(), kml, terravant::core::UtmZone{18, true});
    terravant::exporters::KMZExporter::export_file(parcel(), kmz, terravant::core::UtmZone{18, true});
    // 1e-9° is at most 0.11 mm on the ground.
    for (const QString& path : {kml, kmz}) {
        SCOPED_TRACE(path.toStdString());
        expect_same(in_zone_18_south(terravant::importers::KMLImporter::import_file(path)), 2e-4);
    }
}

// A table typed in UTM with centimetres, saved as KML or KMZ and read back into a UTM
// table of the same zone, shows the same texts, byte for byte (six decimals of a degree
// moved vertices by up to 7.7 cm).
TEST(RoundTrip, UtmTextsComeBackByteForByteThroughKmlAndKmz) {
    struct Case {
        const char* name;
        terravant::core::UtmZone zone;
        std::vector<std::pair<const char*, const char*>> texts;
    };
    const std::vector<Case> cases = {
        {"Lima, 18 Sur", {18, true},
         {{"276000.12", "8666000.34"}, {"276105.50", "8666001.25"}, {"276140.07", "8666050.99"},
          {"276104.75", "8666098.50"}, {"276052.33", "8666120.01"}, {"275999.99", "8666100.01"},
          {"275980.46", "8666049.93"}}},
        {"edge of zone 19 Sur", {19, true}, {{"166021.44", "8500000.01"}, {"166100.99", "8500100.49"}, {"166050.05", "8500150.51"}}},
        {"Mexico, 14 Norte", {14, false}, {{"483000.07", "2150000.93"}, {"483120.18", "2150002.27"}, {"483060.61", "2150101.39"}}},
        {"Svalbard, 33 Norte", {33, false}, {{"513000.01", "8700000.03"}, {"513210.77", "8700010.99"}, {"513105.55", "8700190.45"}}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terravant::core::CoordList ring;
        for (const auto& [x, y] : c.texts) ring.push_back({QByteArray(x).toDouble(), QByteArray(y).toDouble()});
        CoordinateManager m(c.zone);
        m.add_feature(1, terravant::core::GeometryKind::Polygon, ring);
        for (const char* ext : {"kml", "kmz"}) {
            SCOPED_TRACE(ext);
            const QString path = dir.filePath(QStringLiteral("parcela.%1").arg(QString::fromLatin1(ext)));
            if (QByteArray(ext) == "kml")
                terravant::exporters::KMLExporter::export_file(m.get_features(), path, c.zone);
            else
                terravant::exporters::KMZExporter::export_file(m.get_features(), path, c.zone);
            const auto read = terravant::importers::KMLImporter::import_file(path);
            const auto layout =
                terravant::importers::layout_kml_features(read.features, terravant::utils::CoordinateSystemType::UTM, c.zone);
            ASSERT_EQ(layout.rows.size(), c.texts.size());
            for (std::size_t i = 0; i < c.texts.size(); ++i) {
                EXPECT_EQ(layout.rows[i].x, QString::fromLatin1(c.texts[i].first)) << i;
                EXPECT_EQ(layout.rows[i].y, QString::fromLatin1(c.texts[i].second)) << i;
            }
        }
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

// Inputs the write-then-read fuzz target once stopped at, replayed: each writer's file
// reads back (the target aborts where it would not).
#include <QDirIterator>

#include "../../fuzz/fuzz_write_read.h"

namespace {

TEST(WriteReadCorpus, EverySavedInputReadsBack) {
    QDirIterator it(QStringLiteral(TERRAVANT_SOURCE_DIR "/fuzz/corpus/write_read"), QDir::Files);
    int replayed = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        SCOPED_TRACE(f.fileName().toStdString());
        terravant::fuzz::write_and_read(reinterpret_cast<const uint8_t*>(data.constData()), std::size_t(data.size()));
        ++replayed;
    }
    EXPECT_GE(replayed, 1);
}

}  // namespace
