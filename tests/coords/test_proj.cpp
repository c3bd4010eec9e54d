// The PROJ layer against cs2cs and GeoConvert, the transformer cache, batch failures
// and WKT identification.
#include "core/exceptions.h"
#include "utils/exceptions.h"
#include "utils/proj.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "qstring_printer.h"

#include <cmath>
#include <limits>

using namespace terravant::utils;

namespace {

// One reference point read from points.csv: its lon/lat, the target code, and forward and inverse
// results from two tools.
struct RefPoint {
    double lon, lat;
    int epsg;
    double e, n;          // cs2cs
    double ge, gn;        // GeoConvert
    double wx, wy;        // cs2cs, Web Mercator
    double ilon, ilat;    // cs2cs inverse of (e, n)
    double glon, glat;    // GeoConvert inverse of (e, n)
    double wlon, wlat;    // cs2cs inverse of (wx, wy)
};

std::vector<RefPoint> reference_points() {
    std::vector<RefPoint> points;
    for (const QStringList& r : read_fixture_rows("points.csv", QLatin1Char(','))) {
        RefPoint p{};
        p.lon = r[0].toDouble();
        p.lat = r[1].toDouble();
        p.epsg = r[4].toInt();
        p.e = r[5].toDouble();
        p.n = r[6].toDouble();
        p.ge = r[7].toDouble();
        p.gn = r[8].toDouble();
        p.wx = r[9].toDouble();
        p.wy = r[10].toDouble();
        p.ilon = r[11].toDouble();
        p.ilat = r[12].toDouble();
        p.glon = r[13].toDouble();
        p.glat = r[14].toDouble();
        p.wlon = r[15].toDouble();
        p.wlat = r[16].toDouble();
        points.push_back(p);
    }
    return points;
}

// Tolerances: 1 mm for projected metres, and 1e-8 degrees for geographic values, about 1.1 mm of
// latitude (1e-8 × 111 km).
constexpr double kMetres = 1e-3;
constexpr double kDegrees = 1e-8;

}  // namespace

// Each point is projected forward to its UTM code and to 3857. The inverses start from the tools'
// reference values, not from this run's output, so a forward error cannot hide an inverse error.
// At least 50 points are required.
TEST(Proj, SinglePointsAgreeWithPeers) {
    const auto points = reference_points();
    ASSERT_GE(points.size(), 50u);
    for (const RefPoint& p : points) {
        SCOPED_TRACE(QStringLiteral("%1 %2 EPSG:%3").arg(p.lon).arg(p.lat).arg(p.epsg).toStdString());
        // Geographic input is given as {lon, lat}, and the result's x and y are easting and
        // northing.
        const Coord utm = transform_point(4326, p.epsg, {p.lon, p.lat});
        EXPECT_NEAR(utm.x, p.e, kMetres);
        EXPECT_NEAR(utm.y, p.n, kMetres);
        EXPECT_NEAR(utm.x, p.ge, kMetres);
        EXPECT_NEAR(utm.y, p.gn, kMetres);

        const Coord back = transform_point(p.epsg, 4326, {p.e, p.n});
        EXPECT_NEAR(back.x, p.ilon, kDegrees);
        EXPECT_NEAR(back.y, p.ilat, kDegrees);
        EXPECT_NEAR(back.x, p.glon, kDegrees);
        EXPECT_NEAR(back.y, p.glat, kDegrees);

        const Coord wm = transform_point(4326, 3857, {p.lon, p.lat});
        EXPECT_NEAR(wm.x, p.wx, kMetres);
        EXPECT_NEAR(wm.y, p.wy, kMetres);
        const Coord wm_back = transform_point(3857, 4326, {p.wx, p.wy});
        EXPECT_NEAR(wm_back.x, p.wlon, kDegrees);
        EXPECT_NEAR(wm_back.y, p.wlat, kDegrees);
    }
}

// convert_points rewrites xs and ys in place. Each batch holds the point twice, and the first x
// and the second y are checked, so both slots must be converted.
TEST(Proj, BatchesAgreeWithSinglePoints) {
    const auto points = reference_points();
    for (const RefPoint& p : points) {
        std::vector<double> xs{p.lon, p.lon}, ys{p.lat, p.lat};
        const auto result = convert_points(4326, p.epsg, xs, ys);
        EXPECT_EQ(result.failure_count, 0u);
        EXPECT_NEAR(xs[0], p.e, kMetres);
        EXPECT_NEAR(ys[1], p.n, kMetres);
    }
    // Web Mercator for all points in one batch.
    std::vector<double> xs, ys;
    for (const RefPoint& p : points) {
        xs.push_back(p.wx);
        ys.push_back(p.wy);
    }
    const auto result = convert_points(3857, 4326, xs, ys);
    ASSERT_EQ(result.failure_count, 0u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(xs[i], points[i].wlon, kDegrees);
        EXPECT_NEAR(ys[i], points[i].wlat, kDegrees);
    }
}

// Index 0 (-75, -10) converts to easting 500000. Indexes 1 (NaN) and 4 (infinity) fail with
// "coordenada no finita". Indexes 2 (latitude 95) and 5 also fail; index 2 carries a non-empty
// reason and leaves NaN in both outputs. Index 3 converts. failed holds one byte per point, and
// failure_count counts the ones: 4.
TEST(Proj, BatchFlagsFailedPointsWithProjText) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xs{-75, std::nan(""), 10, -75, inf, -75};
    std::vector<double> ys{-10, 0, 95, 10, 0, 1e308};
    const auto result = convert_points(4326, 32718, xs, ys);
    EXPECT_EQ(result.failed, (std::vector<std::uint8_t>{0, 1, 1, 0, 1, 1}));
    EXPECT_EQ(result.failure_count, 4u);
    EXPECT_EQ(result.failure_reason(1), QStringLiteral("coordenada no finita"));
    EXPECT_EQ(result.failure_reason(4), QStringLiteral("coordenada no finita"));
    EXPECT_FALSE(result.failure_reason(2).isEmpty());  // PROJ's own text, e.g. "utm: Invalid latitude"
    EXPECT_TRUE(result.failure_reason(0).isEmpty());
    EXPECT_NEAR(xs[0], 500000.0, 1e-6);
    EXPECT_TRUE(std::isnan(xs[2]) && std::isnan(ys[2]));

    // Lists of unequal length throw instead of converting part of a batch, and empty lists give no
    // failures.
    std::vector<double> a{1, 2}, b{1};
    EXPECT_THROW(convert_points(4326, 32718, a, b), CoordinateTransformError);
    std::vector<double> empty_x, empty_y;
    EXPECT_EQ(convert_points(4326, 32718, empty_x, empty_y).failure_count, 0u);
}

// The fixed prefix "Error transformando coordenadas de EPSG:4326 a EPSG:32618: " is 59 characters,
// so a message longer than 60 must carry PROJ's reason after it. details holds the "from -> to"
// pair.
TEST(Proj, SinglePointFailuresCarryProjText) {
    try {
        transform_point(4326, 32618, {-75, 95});
        ADD_FAILURE() << "accepted";
    } catch (const CoordinateTransformError& e) {
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("Error transformando coordenadas de EPSG:4326 a EPSG:32618: ")));
        EXPECT_GT(e.message.size(), 60);
        EXPECT_EQ(e.details, QStringLiteral("EPSG:4326 -> EPSG:32618"));
    }
    EXPECT_THROW(transform_point(4326, 32618, {std::nan(""), 0}), CoordinateTransformError);
    // An inverse from 1e300 metres must throw rather than return a value.
    EXPECT_THROW(transform_point(32618, 4326, {1e300, 1e300}), CoordinateTransformError);
}

// Each code is tried twice. A failure remembered from the first attempt must still throw, naming
// EPSG:code followed by ": " and a reason, and must never hand back a transformer.
TEST(Proj, UnknownCodesFailOnceAndAreRemembered) {
    for (const int code : {32599, 0, -1, 2147483647}) {
        SCOPED_TRACE(code);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                get_transformer(4326, code);
                ADD_FAILURE() << "created";
            } catch (const CoordinateTransformError& e) {
                EXPECT_TRUE(e.message.contains(QStringLiteral("EPSG:%1").arg(code)));
                EXPECT_TRUE(e.message.contains(QStringLiteral(": ")));
            }
        }
    }
}

// Transformers are cached per ordered pair: the same direction returns the same object, and the
// reverse direction a different one. a is still used after c is created, so existing cache entries
// must stay valid as new ones are added.
TEST(Proj, TransformersAreCachedPerPair) {
    const Transformer& a = get_transformer(4326, 32614);
    const Transformer& b = get_transformer(4326, 32614);
    const Transformer& c = get_transformer(32614, 4326);
    EXPECT_EQ(&a, &b);
    EXPECT_NE(&a, &c);
    EXPECT_EQ(a.from_epsg(), 4326);
    EXPECT_EQ(a.to_epsg(), 32614);
    // x first in both directions.
    const Coord utm = a.transform({-99.0, 19.0});
    // (-99, 19) projects to easting 500000 within 1e-6 and inverts back within 1e-9, x first both
    // ways.
    EXPECT_NEAR(utm.x, 500000.0, 1e-6);
    const Coord geo = c.transform(utm);
    EXPECT_NEAR(geo.x, -99.0, 1e-9);
    EXPECT_NEAR(geo.y, 19.0, 1e-9);
}

// identify_epsg returns the code when the WKT matches a catalogue entry, and nullopt for a valid
// system that matches none. It throws RuntimeError for non-WKT text, empty text, an embedded NUL,
// and WKT of an object that is not a reference system.
TEST(Proj, IdentifiesWktCodes) {
    const QString esri_wgs84 = QStringLiteral(
        R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])");
    const QString esri_utm18s = QStringLiteral(
        R"(PROJCS["WGS_1984_UTM_Zone_18S",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",10000000.0],PARAMETER["Central_Meridian",-75.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])");
    const QString custom = QStringLiteral(
        R"(PROJCS["Local",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",123.0],PARAMETER["False_Northing",7.0],PARAMETER["Central_Meridian",-71.3],PARAMETER["Scale_Factor",0.91],PARAMETER["Latitude_Of_Origin",3.0],UNIT["Meter",1.0]])");
    EXPECT_EQ(identify_epsg(esri_wgs84), 4326);
    EXPECT_EQ(identify_epsg(esri_utm18s), 32718);
    EXPECT_EQ(identify_epsg(custom), std::nullopt);
    EXPECT_THROW(identify_epsg(QStringLiteral("garbage")), terravant::core::RuntimeError);
    EXPECT_THROW(identify_epsg(QString()), terravant::core::RuntimeError);
    EXPECT_THROW(identify_epsg(QStringLiteral("GEOGCS[") + QChar(0)), terravant::core::RuntimeError);
    // Valid WKT of something that is not a reference system.
    EXPECT_THROW(identify_epsg(QStringLiteral(R"(ELLIPSOID["GRS 1980",6378137,298.257222101,LENGTHUNIT["metre",1]])")),
                 terravant::core::RuntimeError);
}

// A .prj without an EPSG code is used through its own WKT.
TEST(Proj, TransformersFromAWkt) {
    const QString local = QStringLiteral(
        R"(PROJCS["Local",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",123.0],PARAMETER["False_Northing",7.0],PARAMETER["Central_Meridian",-71.3],PARAMETER["Scale_Factor",0.91],PARAMETER["Latitude_Of_Origin",3.0],UNIT["Meter",1.0]])");
    // Transformers built from WKT are cached by that text, so the same string gives the same
    // object, and from_epsg reports 0.
    const Transformer& t = get_transformer(local, 4326);
    EXPECT_EQ(&t, &get_transformer(local, 4326));
    EXPECT_EQ(t.from_epsg(), 0);
    const Coord origin = t.transform({123.0, 7.0});  // the false origin is the projection's origin
    // The false easting 123 and northing 7 sit at central meridian -71.3 and origin latitude 3, so
    // (123, 7) inverts to (-71.3, 3) within 1e-12.
    EXPECT_NEAR(origin.x, -71.3, 1e-12);
    EXPECT_NEAR(origin.y, 3.0, 1e-12);
    // crs_name takes the name from the WKT. For "EPSG:" text it returns that text as given.
    EXPECT_EQ(crs_name(local), QStringLiteral("Local"));

    // "EPSG:{code}" goes to the transformer of that code.
    EXPECT_EQ(&get_transformer(QStringLiteral("EPSG:32614"), 4326), &get_transformer(32614, 4326));
    EXPECT_EQ(crs_name(QStringLiteral("EPSG:32614")), QStringLiteral("EPSG:32614"));

    // A local engineering system has no way to degrees: the error names it.
    const QString engineering = QStringLiteral(R"(LOCAL_CS["Obra 7",LOCAL_DATUM["Obra",32767],UNIT["metre",1],AXIS["X",EAST],AXIS["Y",NORTH]])");
    // Tried twice, so a remembered failure must still name the system "Obra 7".
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            get_transformer(engineering, 4326);
            ADD_FAILURE() << "created";
        } catch (const CoordinateTransformError& e) {
            EXPECT_TRUE(e.message.contains(QStringLiteral("Obra 7"))) << e.message.toStdString();
        }
    }
    // Text that does not parse throws CoordinateTransformError here, where identify_epsg throws
    // RuntimeError.
    EXPECT_THROW(get_transformer(QStringLiteral("garbage"), 4326), CoordinateTransformError);
}
