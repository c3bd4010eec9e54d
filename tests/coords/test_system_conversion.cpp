// Rows in the official grids of the Spanish-speaking countries, to degrees and back,
// against cs2cs applying the same operation (the first PROJ ranks for the area of use).
#include <gtest/gtest.h>

#include <proj.h>

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <random>

#include "core/measurement_texts.h"
#include "core/national_systems.h"
#include "core/system_conversion.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"
#include "utils/proj_catalogue.h"

namespace core = terravant::core;
namespace utils = terravant::utils;
using utils::RowConversion;

namespace {

const QString kDd = QStringLiteral("Geographic (Decimal Degrees)");

// Whether `code`'s first axis is a northing or a latitude, as cs2cs reads and writes it.
bool northing_first(int code) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* crs = proj_create(ctx, QStringLiteral("EPSG:%1").arg(code).toLatin1().constData());
    PJ* cs = crs ? proj_crs_get_coordinate_system(ctx, crs) : nullptr;
    const char* direction = nullptr;
    if (cs) proj_cs_get_axis_info(ctx, cs, 0, nullptr, nullptr, &direction, nullptr, nullptr, nullptr, nullptr);
    const bool north = direction && (QByteArray(direction) == "north" || QByteArray(direction) == "south");
    proj_destroy(cs);
    proj_destroy(crs);
    proj_context_destroy(ctx);
    return north;
}

// cs2cs from one code to another over `area`, (x, y) in easting/longitude-first order.
std::vector<utils::Coord> cs2cs(int from, int to, const utils::CrsEntry& area, const std::vector<utils::Coord>& in) {
    const bool swap_in = northing_first(from);
    const bool swap_out = northing_first(to);
    QProcess p;
    p.start(QStringLiteral("cs2cs"),
            {QStringLiteral("--bbox"),
             QStringLiteral("%1,%2,%3,%4").arg(area.west).arg(area.south).arg(area.east).arg(area.north),
             QStringLiteral("-f"), QStringLiteral("%.12f"), QStringLiteral("EPSG:%1").arg(from),
             QStringLiteral("EPSG:%1").arg(to)});
    QByteArray input;
    for (const utils::Coord& c : in) {
        const double a = swap_in ? c.y : c.x;
        const double b = swap_in ? c.x : c.y;
        input += utils::format_shortest(a).toLatin1() + ' ' + utils::format_shortest(b).toLatin1() + '\n';
    }
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    std::vector<utils::Coord> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2) continue;
        const double a = f[0].toDouble();
        const double b = f[1].toDouble();
        out.push_back(swap_out ? utils::Coord{b, a} : utils::Coord{a, b});
    }
    return out;
}

std::vector<utils::RowTexts> one_row(const QString& x, const QString& y) { return {utils::RowTexts{x, y}}; }

std::vector<utils::RowTexts> texts_of(const std::vector<utils::Coord>& points) {
    // Shortest texts read back to the same doubles: the rows carry the points exactly.
    std::vector<utils::RowTexts> rows;
    for (const utils::Coord& c : points) rows.push_back({utils::format_shortest(c.x), utils::format_shortest(c.y)});
    return rows;
}

}  // namespace

// The name of the operation cs2cs applies to one point: it chooses among the operations
// for the area point by point, as proj_create_crs_to_crs does.
class Cs2csChoice {
public:
    Cs2csChoice(int from, int to, const utils::CrsEntry& area) : ctx_(proj_context_create()), swap_(northing_first(from)) {
        PJ_AREA* a = proj_area_create();
        proj_area_set_bbox(a, area.west, area.south, area.east, area.north);
        PJ* raw = proj_create_crs_to_crs(ctx_, QStringLiteral("EPSG:%1").arg(from).toLatin1().constData(),
                                         QStringLiteral("EPSG:%1").arg(to).toLatin1().constData(), a);
        proj_area_destroy(a);
        pj_ = raw;  // in the systems' own axis order, as cs2cs takes them
    }
    ~Cs2csChoice() {
        proj_destroy(pj_);
        proj_context_destroy(ctx_);
    }
    QString operation_for(const utils::Coord& c) const {
        proj_trans(pj_, PJ_FWD, swap_ ? proj_coord(c.y, c.x, 0, 0) : proj_coord(c.x, c.y, 0, 0));
        PJ* used = proj_trans_get_last_used_operation(pj_);
        const QString name = used ? QString::fromUtf8(proj_get_name(used)) : QString();
        proj_destroy(used);
        return name;
    }

private:
    PJ_CONTEXT* ctx_;
    bool swap_;
    PJ* pj_ = nullptr;
};

// Each system's one operation against cs2cs: at random points of the area of use where
// cs2cs, choosing point by point, applies that same operation both ways.
TEST(SystemConversion, EveryNationalGridToDegreesAndBackAsCs2cs) {
    std::mt19937 random(9377);
    for (const auto& country : core::national_systems()) {
        for (const auto& system : country.systems) {
            SCOPED_TRACE(system.code);
            const core::SystemStep& step = core::system_step(system.code);
            const utils::CrsEntry& area = step.entry();
            // The operation applied is the one the catalogue rates.
            EXPECT_EQ(step.to_wgs84_transformer().operation_name(), step.quality().name);

            const Cs2csChoice forwards(4326, system.code, area);
            const Cs2csChoice backwards(system.code, 4326, area);
            std::uniform_real_distribution<double> lon(area.west, area.east);
            std::uniform_real_distribution<double> lat(area.south, area.north);
            std::vector<utils::Coord> lonlat;
            std::vector<utils::Coord> ours;
            int tried = 0;
            for (; tried < 20000 && lonlat.size() < 25; ++tried) {
                const utils::Coord p{lon(random), lat(random)};
                const auto grid = core::transform_rows(core::RowSystem::table(kDd), core::RowSystem::epsg(system.code),
                                                       texts_of({p}));
                ASSERT_EQ(grid[0].status, RowConversion::Status::Converted) << grid[0].error.toStdString();
                const utils::Coord g{grid[0].x, grid[0].y};
                if (forwards.operation_for(p) != step.from_wgs84_transformer().operation_name() ||
                    backwards.operation_for(g) != step.to_wgs84_transformer().operation_name())
                    continue;
                lonlat.push_back(p);
                ours.push_back(g);
            }
            ASSERT_GE(lonlat.size(), 5u) << "cs2cs applies another operation almost everywhere; tried " << tried;

            const std::vector<utils::Coord> expected_grid = cs2cs(4326, system.code, area, lonlat);
            ASSERT_EQ(expected_grid.size(), lonlat.size());
            for (std::size_t i = 0; i < lonlat.size(); ++i) {
                EXPECT_NEAR(ours[i].x, expected_grid[i].x, 0.001) << i;
                EXPECT_NEAR(ours[i].y, expected_grid[i].y, 0.001) << i;
            }

            const auto back = core::transform_rows(core::RowSystem::epsg(system.code), core::RowSystem::table(kDd),
                                                   texts_of(ours));
            const std::vector<utils::Coord> expected_back = cs2cs(system.code, 4326, area, ours);
            ASSERT_EQ(expected_back.size(), ours.size());
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(back[i].status, RowConversion::Status::Converted) << back[i].error.toStdString();
                EXPECT_NEAR(back[i].x, expected_back[i].x, 1e-9) << i;
                EXPECT_NEAR(back[i].y, expected_back[i].y, 1e-9) << i;
                // And the round trip lands where it started, within what PROJ's inverse of
                // a seven-parameter shift gives back (centimetres at the far edges).
                EXPECT_NEAR(back[i].x, lonlat[i].x, 1e-6) << i;
                EXPECT_NEAR(back[i].y, lonlat[i].y, 1e-6) << i;
            }
        }
    }
}

// One operation for every point: the round trip never changes datum shift halfway (a
// choice point by point can take one shift forwards and another back, hundreds of metres
// apart). What is left is PROJ's inverse of a seven-parameter shift: centimetres at the
// far corners of an area of use 40° long.
TEST(SystemConversion, OneOperationBothWaysEverywhereInTheArea) {
    for (const int code : {24878, 23030, 24818}) {
        SCOPED_TRACE(code);
        const utils::CrsEntry& area = core::system_step(code).entry();
        std::vector<utils::Coord> lonlat;
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j)
                lonlat.push_back({area.west + (area.east - area.west) * i / 10.0,
                                  area.south + (area.north - area.south) * j / 10.0});
        const auto grid = core::transform_rows(core::RowSystem::table(kDd), core::RowSystem::epsg(code), texts_of(lonlat));
        std::vector<utils::Coord> values;
        for (const auto& r : grid) values.push_back({r.x, r.y});
        const auto back = core::transform_rows(core::RowSystem::epsg(code), core::RowSystem::table(kDd), texts_of(values));
        for (std::size_t i = 0; i < lonlat.size(); ++i) {
            ASSERT_EQ(back[i].status, RowConversion::Status::Converted) << back[i].error.toStdString();
            EXPECT_NEAR(back[i].x, lonlat[i].x, 1e-6) << i;
            EXPECT_NEAR(back[i].y, lonlat[i].y, 1e-6) << i;
        }
    }
}

// The texts written, the other table systems reached through WGS 84, and rows that fail.
TEST(SystemConversion, RowsBetweenAGridAndTheTableSystems) {
    const core::RowSystem origen = core::RowSystem::epsg(9377);
    const std::vector<utils::RowTexts> bogota{{QStringLiteral("-74.08175"), QStringLiteral("4.60971")}};
    const auto grid = core::convert_rows(core::RowSystem::table(kDd), origen, bogota);
    ASSERT_EQ(grid[0].status, RowConversion::Status::Converted);
    EXPECT_EQ(grid[0].x_text.section(QLatin1Char('.'), 1).size(), 2);
    // The same place through UTM 18 Norte gives the same grid values.
    const core::RowSystem utm18 = core::RowSystem::table(QStringLiteral("UTM"), core::UtmZone{18, false});
    const auto utm = core::convert_rows(core::RowSystem::table(kDd), utm18, bogota);
    const auto via_utm = core::transform_rows(utm18, origen, one_row(utm[0].x_text, utm[0].y_text));
    EXPECT_NEAR(via_utm[0].x, grid[0].x, 0.01);
    EXPECT_NEAR(via_utm[0].y, grid[0].y, 0.01);
    // DMS and Web Mercator too.
    const auto dms = core::convert_rows(origen, core::RowSystem::table(QStringLiteral("Geographic (DMS)")),
                                        one_row(grid[0].x_text, grid[0].y_text));
    EXPECT_EQ(dms[0].x_text, QStringLiteral("74°04'54.30\"W"));
    EXPECT_EQ(dms[0].y_text, QStringLiteral("4°36'34.96\"N"));
    // A geographic EPSG system holds its degrees to nine decimals.
    const auto magna = core::convert_rows(origen, core::RowSystem::epsg(4686), one_row(grid[0].x_text, grid[0].y_text));
    ASSERT_EQ(magna[0].status, RowConversion::Status::Converted);
    EXPECT_EQ(magna[0].x_text.section(QLatin1Char('.'), 1).size(), 9);

    const struct {
        const char* x;
        const char* y;
        RowConversion::Status status;
        const char* error;  // start of it
    } cases[] = {
        {"4880000,5", "2070000", RowConversion::Status::Converted, ""},  // decimal comma
        {"abc", "2070000", RowConversion::Status::Failed, "no es un número"},
        {"", "2070000", RowConversion::Status::Skipped, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto r = core::transform_rows(origen, core::RowSystem::table(kDd),
                                            one_row(QString::fromUtf8(c.x), QString::fromUtf8(c.y)));
        EXPECT_EQ(r[0].status, c.status);
        if (*c.error) EXPECT_TRUE(r[0].error.startsWith(QString::fromUtf8(c.error))) << r[0].error.toStdString();
        else EXPECT_TRUE(r[0].error.isEmpty()) << r[0].error.toStdString();
    }
    // Degrees of a geographic system keep their ranges.
    const auto far = core::transform_rows(core::RowSystem::epsg(4686), origen, one_row(QStringLiteral("-190"), QStringLiteral("4")));
    EXPECT_EQ(far[0].status, RowConversion::Status::Failed);
    EXPECT_TRUE(far[0].error.startsWith(QStringLiteral("Longitud fuera de rango")));
    // A code PROJ does not know fails every row, with the reason.
    const auto unknown = core::transform_rows(core::RowSystem::epsg(99999), core::RowSystem::table(kDd),
                                              one_row(QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_EQ(unknown[0].status, RowConversion::Status::Failed);
    EXPECT_TRUE(unknown[0].error.contains(QStringLiteral("EPSG:99999"))) << unknown[0].error.toStdString();
}

// Values are held to the grid's bounds over its area of use, not to UTM's.
TEST(SystemConversion, TypedValuesCheckedAgainstTheGridsBounds) {
    const auto bounds = core::projected_bounds(core::ReferenceSystem::epsg(9377));
    ASSERT_TRUE(bounds.has_value());
    // Origen-Nacional: false easting 5,000,000, false northing 2,000,000 at 4°N 73°W.
    EXPECT_TRUE(bounds->x.contains(5000000.0));
    EXPECT_TRUE(bounds->y.contains(2000000.0));
    EXPECT_FALSE(bounds->x.contains(500000.0));
    EXPECT_LT(bounds->x.low, 4000000.0);
    EXPECT_GT(bounds->x.high, 5600000.0);  // 6° east of the central meridian

    const core::SystemStep& step = core::system_step(9377);
    const struct {
        bool is_x;
        const char* text;
        utils::CoordinateCheck::Verdict verdict;
    } cases[] = {
        {true, "4880000.25", utils::CoordinateCheck::Verdict::Valid},
        {true, "4880000,25", utils::CoordinateCheck::Verdict::Valid},
        {false, "2070000", utils::CoordinateCheck::Verdict::Valid},
        {true, "500000", utils::CoordinateCheck::Verdict::OutOfRange},   // a UTM easting
        {false, "9500000", utils::CoordinateCheck::Verdict::OutOfRange},
        {true, "abc", utils::CoordinateCheck::Verdict::NotReadable},
        {true, "  ", utils::CoordinateCheck::Verdict::Valid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const utils::CoordinateCheck check = core::check_grid_text(step, c.is_x, QString::fromUtf8(c.text));
        EXPECT_EQ(check.verdict, c.verdict) << check.message.toStdString();
    }
    const utils::CoordinateCheck out = core::check_grid_text(step, true, QStringLiteral("500000"));
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("EPSG:9377 Este (X): Rango válido ")));
    EXPECT_TRUE(out.message.endsWith(QStringLiteral("(MAGNA-SIRGAS / Origen-Nacional)")));

    EXPECT_FALSE(core::projected_bounds(core::ReferenceSystem::epsg(4686)).has_value());  // degrees
    EXPECT_FALSE(core::projected_bounds(core::ReferenceSystem::from_wkt(QStringLiteral("x"))).has_value());
}

TEST(SystemConversion, LabelsAndUnits) {
    EXPECT_EQ(core::RowSystem::epsg(9377).label(), QStringLiteral("MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)"));
    EXPECT_EQ(core::RowSystem::table(QStringLiteral("UTM"), {18, true}).label(), QStringLiteral("UTM zona 18 Sur"));
    EXPECT_EQ(core::column_labels(core::RowSystem::epsg(9377)),
              std::make_pair(QStringLiteral("Este (X)"), QStringLiteral("Norte (Y)")));
    EXPECT_EQ(core::column_labels(core::RowSystem::epsg(4686)),
              std::make_pair(QStringLiteral("Longitud"), QStringLiteral("Latitud")));
    // NAD83 / Texas North Central (ftUS): its own unit, named.
    const core::SystemStep& feet = core::system_step(2276);
    EXPECT_NEAR(feet.unit().to_metres, 1200.0 / 3937.0, 1e-12);
    EXPECT_TRUE(core::column_labels(core::RowSystem::epsg(2276)).first.startsWith(QStringLiteral("Este (X) [")));
    EXPECT_EQ(core::system_step(9377).unit_symbol(), QStringLiteral("m"));
    EXPECT_THROW(core::system_step(99999), utils::CoordinateTransformError);
}

// Planar figures in the grid itself, in metres of its unit; the grid named.
TEST(SystemConversion, MeasurementsInANationalGrid) {
    const std::vector<utils::Coord> square{{4880000, 2067400}, {4880100, 2067400}, {4880100, 2067500}, {4880000, 2067500}};
    const core::FeatureMeasurement m = core::measure_grid_vertices(square, 9377, core::Units::Metric, false);
    ASSERT_TRUE(m.figures.has_value()) << m.texts.stdout_line.toStdString();
    EXPECT_DOUBLE_EQ(*m.figures->area, 10000.0);
    EXPECT_DOUBLE_EQ(*m.figures->perimeter, 400.0);
    EXPECT_EQ(m.texts.area, QStringLiteral("Área: 1.00 ha (10,000.00 m²)"));
    EXPECT_EQ(core::measurement_basis_text(9377, false), QStringLiteral("Cuadrícula MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)"));
    EXPECT_EQ(core::measurement_basis_text(9377, true), QStringLiteral("Elipsoide WGS 84"));

    // On the ellipsoid the grid's scale (0.9992 on its central meridian, a little more
    // 120 km west of it) shows.
    const core::FeatureMeasurement g = core::measure_grid_vertices(square, 9377, core::Units::Metric, true);
    ASSERT_TRUE(g.figures.has_value());
    EXPECT_NEAR(*g.figures->area / 10000.0, 1.00124, 2e-4);

    // A grid in US survey feet: a 100 ft square is 929.03 m².
    const std::vector<utils::Coord> feet{{2000000, 7000000}, {2000100, 7000000}, {2000100, 7000100}, {2000000, 7000100}};
    const core::FeatureMeasurement f = core::measure_grid_vertices(feet, 2276, core::Units::Metric, false);
    ASSERT_TRUE(f.figures.has_value());
    EXPECT_NEAR(*f.figures->area, 100.0 * 100.0 * (1200.0 / 3937.0) * (1200.0 / 3937.0), 1e-6);

    // Geodesic figures of an old datum say how far the shift can be trusted.
    EXPECT_TRUE(core::measurement_basis_text(24878, true).startsWith(
        QStringLiteral("Elipsoide WGS 84 (transformación PSAD56 → WGS 84: exactitud ±")));
    // Degrees have no grid.
    const core::FeatureMeasurement degrees = core::measure_grid_vertices(square, 4686, core::Units::Metric, false);
    EXPECT_FALSE(degrees.figures.has_value());
    EXPECT_EQ(degrees.texts.area, QStringLiteral("Área: Error"));
}
