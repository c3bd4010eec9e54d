// The UTM zone and hemisphere chosen from the data, and zone arithmetic.
#include "core/utm_zone.h"

#include "core/exceptions.h"
#include "utils/exceptions.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qstring_printer.h"

using namespace terravant::core;
using terravant::utils::Coord;

TEST(UtmZone, ZoneOfALongitude) {
    const std::vector<std::pair<double, int>> cases = {
        {-180.0, 1}, {-179.999, 1}, {-174.0000001, 1}, {-174.0, 2}, {-99.1332, 14}, {-3.7038, 30},
        {0.0, 31},   {-0.0, 31},    {5.999999, 31},    {6.0, 32},   {151.2093, 56}, {179.999, 60},
        {180.0, 1},  {540.0, 1},    {-186.0, 60},
    };
    for (const auto& [lon, zone] : cases) EXPECT_EQ(utm_zone_of_longitude(lon), zone) << lon;
    EXPECT_THROW(utm_zone_of_longitude(std::nan("")), ValueError);
    EXPECT_THROW(utm_zone_of_longitude(INFINITY), ValueError);
}

TEST(UtmZone, ZoneOfTheDatasCentre) {
    struct Case {
        const char* name;
        std::vector<Coord> lonlat;
        int zone;
        bool north;
        int west, east;
    };
    const std::vector<Case> cases = {
        {"Mexico City", {{-99.1332, 19.4326}, {-99.1432, 19.4426}}, 14, true, 14, 14},
        {"Lima", {{-77.0428, -12.0464}}, 18, false, 18, 18},
        {"Sydney", {{151.2093, -33.8688}, {151.3, -33.9}}, 56, false, 56, 56},
        // the centre decides: -101.9 lies in zone 14, the data runs from 13 to 14
        {"across a zone line", {{-102.5, 20.0}, {-101.3, 20.5}}, 14, true, 13, 14},
        // the middle of the extent, not the mean of the vertices (which lies in zone 14)
        {"most vertices on one side", {{-104.0, 20.0}, {-100.3, 20.5}, {-100.31, 20.4}, {-100.32, 20.3}}, 13, true,
         13, 14},
        // Fiji: both sides of 180°, centred near it, not near 0°
        {"across the antimeridian", {{179.9, -17.0}, {-179.1, -16.5}}, 1, false, 60, 1},
        {"across the antimeridian, west side heavier", {{178.1, -17.0}, {179.0, -17.2}, {-179.9, -16.8}}, 60, false,
         60, 1},
        {"across the equator, centre south", {{-78.5, 0.3}, {-78.4, -0.5}}, 17, false, 17, 17},
        {"on the equator", {{-78.5, 0.0}}, 17, true, 17, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = utm_zone_for(c.lonlat);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->utm, (terravant::core::UtmZone{c.zone, !c.north}));
        EXPECT_EQ(choice->west_zone, c.west);
        EXPECT_EQ(choice->east_zone, c.east);
        EXPECT_EQ(choice->spans_zones(), c.west != c.east);
    }
    EXPECT_FALSE(utm_zone_for({}).has_value());
    const std::vector<std::vector<Coord>> bad = {{{-99, 95}}, {{181, 0}}, {{std::nan(""), 0}}, {{0, INFINITY}}};
    for (const auto& lonlat : bad) EXPECT_THROW(utm_zone_for(lonlat), ValueError);
}

// One mapping of zone and hemisphere to the EPSG code, and back.
TEST(UtmZone, EpsgCodeOfAZoneAndBack) {
    const struct {
        terravant::core::UtmZone zone;
        int code;
    } cases[] = {{{1, false}, 32601}, {{14, false}, 32614}, {{18, true}, 32718}, {{60, true}, 32760}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.zone.epsg(), c.code);
        EXPECT_EQ(terravant::core::utm_zone_of_epsg(c.code), c.zone);
        EXPECT_EQ(terravant::core::ReferenceSystem::utm(c.zone).utm_zone(), c.zone);
    }
    for (const int code : {32600, 32661, 32700, 32761, 4326, 3857, 24878, 0, -32618})
        EXPECT_FALSE(terravant::core::utm_zone_of_epsg(code).has_value()) << code;
    EXPECT_EQ(terravant::core::UtmZone({18, true}).text(), QStringLiteral("18 Sur"));
}

// Files name their system by a code or, without one PROJ knows, by their WKT.
TEST(UtmZone, ReferenceSystemsFromTheirTexts) {
    using terravant::core::ReferenceSystem;
    EXPECT_EQ(terravant::core::reference_system_from_text(QStringLiteral("epsg:32718")), ReferenceSystem::epsg(32718));
    EXPECT_FALSE(terravant::core::reference_system_from_text(QStringLiteral("  ")).has_value());
    const QString wkt = QStringLiteral("PROJCS[\"local\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_Easting\",500000],PARAMETER[\"False_Northing\",0],PARAMETER[\"Central_Meridian\",-72],PARAMETER[\"Standard_Parallel_1\",-12],PARAMETER[\"Standard_Parallel_2\",-15],PARAMETER[\"Latitude_Of_Origin\",-13.5],UNIT[\"Meter\",1]]");
    const ReferenceSystem lambert = *terravant::core::reference_system_from_text(wkt);
    EXPECT_FALSE(lambert.epsg_code().has_value());
    EXPECT_FALSE(lambert.utm_zone().has_value());
    EXPECT_EQ(lambert.definition(), wkt);
    EXPECT_EQ(lambert.label(), QStringLiteral("local"));
    EXPECT_EQ(ReferenceSystem::wgs84().definition(), QStringLiteral("EPSG:4326"));
}

// What the panel and the summary say of where the data are: whole minutes, O for west.
TEST(UtmZone, CentreOfTheData) {
    const std::vector<std::pair<Coord, QString>> cases = {
        {{-71.9675, -13.5170}, QStringLiteral("centro 13°31′S 71°58′O")},
        {{2.1734, 41.3851}, QStringLiteral("centro 41°23′N 2°10′E")},
        {{-99.99999, 19.99999}, QStringLiteral("centro 20°00′N 100°00′O")},  // minutes carry into degrees
        {{0.0, 0.0}, QStringLiteral("centro 0°00′N 0°00′E")},
        {{-0.004, -0.004}, QStringLiteral("centro 0°00′N 0°00′E")},  // rounds to zero: no sign
        {{179.99, -33.0}, QStringLiteral("centro 33°00′S 179°59′E")},
    };
    for (const auto& [lonlat, text] : cases) EXPECT_EQ(centre_text(lonlat), text) << lonlat.x << " " << lonlat.y;

    // The middle of a parcel given in UTM 19 Sur, placed back in degrees.
    const std::vector<Coord> utm = {{178000.0, 8503000.0}, {178400.0, 8503000.0}, {178400.0, 8503300.0}};
    EXPECT_EQ(utm_centre_text(utm, 32719), QStringLiteral("centro 13°31′S 71°58′O"));
    EXPECT_TRUE(utm_centre_text({}, 32719).isEmpty());
}

// Google Maps opens at the mean position, taken on the data's side of the antimeridian.
TEST(UtmZone, MeanPositionAcrossTheAntimeridian) {
    struct Case {
        std::vector<Coord> lonlat;
        Coord mean;
    };
    const std::vector<Case> cases = {
        {{{-99.1332, 19.4326}}, {-99.1332, 19.4326}},
        {{{-77.0, -12.0}, {-77.2, -12.2}}, {-77.1, -12.1}},
        {{{179.9, -16.0}, {-179.9, -16.2}}, {-180.0, -16.1}},  // Fiji: 180°, not 0°
        {{{179.0, 10.0}, {179.5, 10.0}, {-179.5, 10.0}}, {179.666666666667, 10.0}},
    };
    for (const Case& c : cases) {
        const auto mean = mean_position(c.lonlat);
        ASSERT_TRUE(mean.has_value());
        EXPECT_NEAR(mean->x, c.mean.x, 1e-9);
        EXPECT_NEAR(mean->y, c.mean.y, 1e-9);
    }
    EXPECT_FALSE(mean_position(std::vector<Coord>{}).has_value());
}

namespace {

// The data's span by its definition: sort the longitudes and take the widest gap between
// neighbours (the one across 180° first, then the westmost of equal gaps) as outside.
std::pair<double, double> span_by_sorting(const std::vector<Coord>& lonlat) {
    std::vector<double> lons;
    for (const Coord& c : lonlat) lons.push_back(c.x);
    std::sort(lons.begin(), lons.end());
    std::size_t west = 0;
    double widest = lons.front() + 360.0 - lons.back();
    for (std::size_t i = 1; i < lons.size(); ++i)
        if (lons[i] - lons[i - 1] > widest) {
            widest = lons[i] - lons[i - 1];
            west = i;
        }
    return {lons[west], lons[(west + lons.size() - 1) % lons.size()]};
}

}  // namespace

// The zone is found without sorting the longitudes; it is the one the sorted gaps give,
// ties, clusters, repeats and the antimeridian included.
TEST(UtmZone, CentreFoundWithoutSortingIsTheSortedOne) {
    std::uint64_t s = 88172645463325252ULL;
    const auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return double(s % 1000003) / 1000003.0;
    };
    struct Case {
        const char* name;
        std::vector<Coord> lonlat;
    };
    std::vector<Case> cases = {
        {"one position", {{-99.1, 19.4}}},
        {"one position repeated", {{10.0, 1.0}, {10.0, 1.0}, {10.0, 1.0}}},
        {"two equal gaps: the westmost is outside", {{0.0, 0.0}, {120.0, 0.0}, {-120.0, 0.0}}},
        {"an inner gap as wide as the one across 180°", {{-170.0, 0.0}, {-10.0, 0.0}, {10.0, 0.0}, {170.0, 0.0}}},
        {"both sides of the antimeridian", {{179.5, -16.0}, {-179.5, -17.0}, {179.9, -16.5}, {-179.0, -18.0}}},
        {"halves of the world", {{-180.0, 0.0}, {0.0, 0.0}}},
    };
    Case spread{"a million spread over a parcel", {}};
    for (int i = 0; i < 1000000; ++i) spread.lonlat.push_back({-99.2 + 0.05 * next(), 19.3 + 0.05 * next()});
    cases.push_back(std::move(spread));
    Case clusters{"clusters with gaps of every size", {}};
    for (int k = 0; k < 50; ++k) {
        const double at = -180.0 + 359.0 * next();
        for (int i = 0; i < 500; ++i) clusters.lonlat.push_back({std::min(179.99, at + 0.3 * next()), 40.0 * next()});
    }
    cases.push_back(std::move(clusters));
    Case grid{"whole degrees, many repeated", {}};
    for (int i = 0; i < 20000; ++i) grid.lonlat.push_back({std::floor(-20.0 + 60.0 * next()), -5.0});
    cases.push_back(std::move(grid));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = utm_zone_for(c.lonlat);
        ASSERT_TRUE(choice.has_value());
        const auto [west, east] = span_by_sorting(c.lonlat);
        double span = east - west;
        if (span < 0) span += 360.0;
        EXPECT_EQ(choice->west_zone, utm_zone_of_longitude(west));
        EXPECT_EQ(choice->east_zone, utm_zone_of_longitude(east));
        EXPECT_EQ(choice->utm.zone, utm_zone_of_longitude(west + span / 2.0));
        const double centre = std::fmod(west + span / 2.0 + 540.0, 360.0) - 180.0;
        EXPECT_NEAR(choice->centre.x, centre, 1e-12);
    }
}
