// DXF, GeoJSON and GPX as ogrinfo reads them back: the same vertices in the right system,
// the names beside the points.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/exceptions.h"
#include "core/feature_rings.h"
#include "io/registry.h"
#include "scratch_mount.h"
#include "write_helpers.h"

namespace io = terravant::io;
using namespace terravant::test;

namespace {

const CoordList kRing = {{276000.12, 8666000.34}, {275999.99, 8666100.01}, {276104.75, 8666098.5}, {276105.5, 8666001.25}};

std::vector<Feature> parcel_with_marks() {
    std::vector<Feature> out;
    for (int i = 0; i < 4; ++i) out.push_back(feature(i + 1, kPunto, {kRing[static_cast<std::size_t>(i)]}));
    out.push_back(feature(5, kPolilinea, {kRing[0], kRing[1]}));
    out.push_back(feature(6, kPoligono, kRing));
    return out;
}

const OgrFeature* first_of(const std::vector<OgrLayer>& layers, const QString& type) {
    for (const OgrLayer& l : layers)
        for (const OgrFeature& f : l.features)
            if (f.geometry_type == type) return &f;
    return nullptr;
}

}  // namespace

// The DXF comes back through ogrinfo. Labels are counted as features whose Text field is set, and
// each one must sit on layer Puntos. The parcel must reappear with its grid coordinates unchanged
// to 1e-6 m.
TEST(VectorFormats, DxfKeepsTheGridCoordinatesAndNamesThePoints) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plano.dxf"));
    io::write(parcel_with_marks(), terravant::core::UtmZone{18, true}, path);
    QString raw;
    // ogrinfo returns no layers when its exit code is nonzero; raw keeps its stdout and stderr for
    // the failure messages.
    const auto layers = ogrinfo(path, &raw);
    ASSERT_FALSE(layers.empty()) << raw.toStdString();
    const OgrFeature* polygon = nullptr;
    int texts = 0;
    for (const OgrLayer& l : layers)
        for (const OgrFeature& f : l.features) {
            // ogrinfo prints an unset field as (null), so features that only carry an empty Text
            // column are not counted as labels.
            if (f.fields.count(QStringLiteral("Text")) && f.fields.at(QStringLiteral("Text")) != QLatin1String("(null)")) {
                ++texts;
                EXPECT_EQ(f.fields.at(QStringLiteral("Layer")), QStringLiteral("Puntos"));
            }
            // The parcel is accepted either as a POLYGON or as a LINESTRING on layer Poligonos. If
            // several match, the last one read is kept.
            if (f.geometry_type == QLatin1String("POLYGON") || (f.geometry_type == QLatin1String("LINESTRING") &&
                                                                f.fields.at(QStringLiteral("Layer")) == QLatin1String("Poligonos")))
                polygon = &f;
        }
    EXPECT_EQ(texts, 4) << raw.toStdString();
    ASSERT_NE(polygon, nullptr) << raw.toStdString();
    // Five vertices means the four corners plus the first one repeated to close the polyline. The
    // loop below only checks the first four.
    ASSERT_EQ(polygon->xy.size(), 5u) << "a closed polyline";
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(polygon->xy[i].first, kRing[i].x, 1e-6);
        EXPECT_NEAR(polygon->xy[i].second, kRing[i].y, 1e-6);
    }
    // One label must read 3, which is the id of the third point feature.
    EXPECT_TRUE(raw.contains(QStringLiteral("Text (String) = 3"))) << raw.toStdString();
}

// The reference lon/lat comes from cs2cs, not from the writer's own code. The test takes
// EPSG:32718 as the system written here as UtmZone{18, true}. The tolerance of 1e-8 is in degrees.
TEST(VectorFormats, GeoJsonAndGpxAreInWgs84AsCs2csPlacesThem) {
    QTemporaryDir dir;
    const auto lonlat = cs2cs_to_lonlat(32718, kRing);
    // If cs2cs did not run or printed fewer lines, the test stops here instead of comparing
    // against missing corners.
    ASSERT_EQ(lonlat.size(), 4u);
    for (const char* name : {"lote.geojson", "lote.gpx"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        io::write(parcel_with_marks(), terravant::core::UtmZone{18, true}, path);
        QString raw;
        const auto layers = ogrinfo(path, &raw);
        ASSERT_FALSE(layers.empty()) << raw.toStdString();
        // The first POINT read back must be feature 1. It must sit on the first corner and carry
        // the name 1.
        const OgrFeature* point = first_of(layers, QStringLiteral("POINT"));
        ASSERT_NE(point, nullptr) << raw.toStdString();
        EXPECT_NEAR(point->xy[0].first, lonlat[0].first, 1e-8);
        EXPECT_NEAR(point->xy[0].second, lonlat[0].second, 1e-8);
        EXPECT_EQ(point->fields.at(QStringLiteral("name")), QStringLiteral("1"));
        const bool gpx = QString::fromLatin1(name).endsWith(QLatin1String(".gpx"));
        // For GPX, the first LINESTRING is feature 5, the two-vertex line, so the ring is taken
        // from the routes layer below instead.
        const OgrFeature* ring = first_of(layers, gpx ? QStringLiteral("LINESTRING") : QStringLiteral("POLYGON"));
        ASSERT_NE(ring, nullptr);
        if (gpx) {  // the routes: the line, then the ring
            // The routes layer holds both line features in write order, so back() is the polygon,
            // feature 6.
            const auto routes = std::find_if(layers.begin(), layers.end(), [](const OgrLayer& l) { return l.name == QLatin1String("routes"); });
            ASSERT_NE(routes, layers.end());
            ASSERT_EQ(routes->features.size(), 2u);
            ring = &routes->features.back();
        }
        // Five vertices means four corners and the closing repeat. Each corner is then looked up
        // anywhere in the ring, so a reversed winding still passes.
        ASSERT_EQ(ring->xy.size(), 5u);
        // RFC 7946 winds an outer ring counter-clockwise: the same corners, maybe in reverse.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::any_of(ring->xy.begin(), ring->xy.end(), [&](const auto& p) {
                return std::fabs(p.first - lonlat[i].first) < 1e-8 && std::fabs(p.second - lonlat[i].second) < 1e-8;
            })) << "corner " << i;
    }
    // The written GeoJSON must contain the FeatureCollection type key followed by a space after
    // the colon.
    EXPECT_TRUE(read_bytes(dir.filePath(QStringLiteral("lote.geojson"))).contains("\"type\": \"FeatureCollection\""));
}

// Each of the three formats must throw ValueError for an empty feature list. It must throw
// RuntimeError for a folder under /proc, where no directory can be created.
TEST(VectorFormats, NothingToWriteAndUnwritableFolders) {
    QTemporaryDir dir;
    for (const char* name : {"a.dxf", "a.geojson", "a.gpx"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(io::write({}, terravant::core::UtmZone{18, true}, dir.filePath(QString::fromLatin1(name))),
                     terravant::core::ValueError);
        EXPECT_THROW(io::write(parcel_with_marks(), terravant::core::UtmZone{18, true},
                               QStringLiteral("/proc/sin/carpeta/") + QString::fromLatin1(name)),
                     terravant::core::RuntimeError);
    }
    // The empty-list writes went into dir, and nothing of them may remain there.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}

// A DXF too large for the disk (written in memory first, then at once) fails with the
// disk's reason and leaves the earlier file as it was.
TEST(VectorFormats, ADxfOnAFullDiskKeepsTheEarlierFile) {
    // A small scratch filesystem is used; when it cannot be set up, the test is skipped with its
    // reason.
    ScratchMount disk(256);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.file(QStringLiteral("plano.dxf"));
    // This first, small write must succeed, and its bytes are the reference the failed write must
    // leave untouched.
    io::write(parcel_with_marks(), terravant::core::UtmZone{18, true}, path);
    const QByteArray before = read_bytes(path);
    ASSERT_FALSE(before.isEmpty());
    terravant::core::CoordinateManager many(terravant::core::UtmZone{18, true});
    // There are 20000 labelled points so that the DXF no longer fits on the scratch disk.
    for (int i = 0; i < 20000; ++i)
        many.add_feature(i + 1, QStringLiteral("Punto"), terravant::core::CoordList{{500000.0 + i, 8000000.0}});
    try {
        io::write(many.get_features(), terravant::core::UtmZone{18, true}, path);
        FAIL() << "the disk took it all";
    } catch (const terravant::core::RuntimeError& e) {
        // The error message must name the target file.
        EXPECT_TRUE(e.message().contains(QStringLiteral("plano.dxf"))) << e.what();
    }
    EXPECT_EQ(read_bytes(path), before);
    // Only plano.dxf may remain, so the failed write left no partial or temporary file beside it.
    EXPECT_EQ(files_in(disk.path()), QStringList{QStringLiteral("plano.dxf")});
}

// A lot with a courtyard: the hole stays a hole in GeoJSON and a ring of its own in DXF;
// the lot's name goes with it.
TEST(VectorFormats, HolesAndNamesTravel) {
    QTemporaryDir dir;
    // The polygon starts with no coordinates; set_rings then gives it an outer ring and one hole.
    Feature lot = feature(1, kPoligono, {});
    const CoordList outer = {{276000, 8666000}, {276000, 8666100}, {276100, 8666100}, {276100, 8666000}};
    const CoordList hole = {{276040, 8666040}, {276060, 8666040}, {276060, 8666060}, {276040, 8666060}};
    terravant::core::set_rings(lot, {outer, hole});
    lot.name = QStringLiteral("Lote A");
    const std::vector<Feature> features = {lot};

    const QString geojson = dir.filePath(QStringLiteral("lote.geojson"));
    io::write(features, terravant::core::UtmZone{18, true}, geojson);
    QString raw;
    const auto layers = ogrinfo(geojson, &raw);
    ASSERT_EQ(layers.size(), 1u) << raw.toStdString();
    ASSERT_EQ(layers[0].features.size(), 1u);
    EXPECT_EQ(layers[0].features[0].fields.at(QStringLiteral("name")), QStringLiteral("Lote A"));
    EXPECT_EQ(layers[0].features[0].geometry_type, QStringLiteral("POLYGON"));
    // Ten vertices means two rings of four corners, each closed by repeating its first vertex.
    EXPECT_EQ(layers[0].features[0].xy.size(), 10u) << "two closed rings of four corners";
    // In the WKT that ogrinfo prints, ),( separates one ring from the next, so it proves the hole
    // was kept.
    EXPECT_TRUE(raw.contains(QStringLiteral("),("))) << "a second ring: " << raw.toStdString();

    const QString dxf = dir.filePath(QStringLiteral("lote.dxf"));
    io::write(features, terravant::core::UtmZone{18, true}, dxf);
    int rings = 0;
    // In DXF, each ring must come back as its own closed five-vertex feature on layer Poligonos.
    for (const OgrLayer& l : ogrinfo(dxf))
        for (const OgrFeature& f : l.features)
            if (f.fields.at(QStringLiteral("Layer")) == QLatin1String("Poligonos")) {
                ++rings;
                EXPECT_EQ(f.xy.size(), 5u);
                EXPECT_EQ(f.xy.front(), f.xy.back());
            }
    EXPECT_EQ(rings, 2);
}
