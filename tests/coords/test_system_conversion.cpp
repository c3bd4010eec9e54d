// Rows in the official grids of the Spanish-speaking countries, to degrees and back,
// against cs2cs applying the same operation (the first PROJ ranks for the area of use).
#include <gtest/gtest.h>

#include <proj.h>

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <random>

#include "core/national_systems.h"
#include "core/system_conversion.h"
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

std::vector<utils::RowTexts> texts_of(const std::vector<utils::Coord>& points) {
    std::vector<utils::RowTexts> rows;
    for (const utils::Coord& c : points) rows.push_back({utils::format_shortest(c.x), utils::format_shortest(c.y)});
    return rows;
}

}  // namespace

TEST(SystemConversion, EveryNationalGridToDegreesAndBackAsCs2cs) {
    std::mt19937 random(9377);
    for (const auto& country : core::national_systems()) {
        for (const auto& system : country.systems) {
            SCOPED_TRACE(system.code);
            const core::SystemStep& step = core::system_step(system.code);
            const utils::CrsEntry& area = step.entry();
            // The operation applied is the one the catalogue rates.
            EXPECT_TRUE(step.to_wgs84_transformer().operation_name().contains(step.quality().name))
                << step.to_wgs84_transformer().operation_name().toStdString() << " / "
                << step.quality().name.toStdString();

            std::uniform_real_distribution<double> lon(area.west, area.east);
            std::uniform_real_distribution<double> lat(area.south, area.north);
            std::vector<utils::Coord> lonlat;
            for (int i = 0; i < 25; ++i) lonlat.push_back({lon(random), lat(random)});

            const auto grid = core::transform_rows(core::RowSystem::table(kDd), core::RowSystem::epsg(system.code),
                                                   texts_of(lonlat));
            const std::vector<utils::Coord> expected_grid = cs2cs(4326, system.code, area, lonlat);
            ASSERT_EQ(expected_grid.size(), lonlat.size());
            std::vector<utils::Coord> ours;
            for (std::size_t i = 0; i < lonlat.size(); ++i) {
                ASSERT_EQ(grid[i].status, RowConversion::Status::Converted) << grid[i].error.toStdString();
                EXPECT_NEAR(grid[i].x, expected_grid[i].x, 0.001) << i;
                EXPECT_NEAR(grid[i].y, expected_grid[i].y, 0.001) << i;
                ours.push_back({grid[i].x, grid[i].y});
            }

            const auto back = core::transform_rows(core::RowSystem::epsg(system.code), core::RowSystem::table(kDd),
                                                   texts_of(ours));
            const std::vector<utils::Coord> expected_back = cs2cs(system.code, 4326, area, ours);
            ASSERT_EQ(expected_back.size(), ours.size());
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(back[i].status, RowConversion::Status::Converted) << back[i].error.toStdString();
                EXPECT_NEAR(back[i].x, expected_back[i].x, 1e-9) << i;
                EXPECT_NEAR(back[i].y, expected_back[i].y, 1e-9) << i;
                // And the round trip lands where it started.
                EXPECT_NEAR(back[i].x, lonlat[i].x, 1e-9) << i;
                EXPECT_NEAR(back[i].y, lonlat[i].y, 1e-9) << i;
            }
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
    const auto via_utm = core::transform_rows(utm18, origen, {{utm[0].x_text, utm[0].y_text}});
    EXPECT_NEAR(via_utm[0].x, grid[0].x, 0.01);
    EXPECT_NEAR(via_utm[0].y, grid[0].y, 0.01);
    // DMS and Web Mercator too.
    const auto dms = core::convert_rows(origen, core::RowSystem::table(QStringLiteral("Geographic (DMS)")),
                                        {{grid[0].x_text, grid[0].y_text}});
    EXPECT_EQ(dms[0].x_text, QStringLiteral("74°04'54.30\"W"));
    EXPECT_EQ(dms[0].y_text, QStringLiteral("4°36'34.96\"N"));
    // A geographic EPSG system holds its degrees to nine decimals.
    const auto magna = core::convert_rows(origen, core::RowSystem::epsg(4686), {{grid[0].x_text, grid[0].y_text}});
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
                                            {{QString::fromUtf8(c.x), QString::fromUtf8(c.y)}});
        EXPECT_EQ(r[0].status, c.status);
        EXPECT_TRUE(r[0].error.startsWith(QString::fromUtf8(c.error))) << r[0].error.toStdString();
    }
    // Degrees of a geographic system keep their ranges.
    const auto far = core::transform_rows(core::RowSystem::epsg(4686), origen, {{QStringLiteral("-190"), QStringLiteral("4")}});
    EXPECT_EQ(far[0].status, RowConversion::Status::Failed);
    EXPECT_TRUE(far[0].error.startsWith(QStringLiteral("Longitud fuera de rango")));
    // A code PROJ does not know fails every row, with the reason.
    const auto unknown = core::transform_rows(core::RowSystem::epsg(99999), core::RowSystem::table(kDd),
                                              {{QStringLiteral("1"), QStringLiteral("2")}});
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
    EXPECT_GT(bounds->x.high, 5900000.0);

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
