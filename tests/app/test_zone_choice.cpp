// Which zone data are written in, and when the user is asked.
#include "app/zone_choice.h"
#include "app_helpers.h"

#include <memory>

using namespace terravant;
using app::ZoneAction;
using core::UtmZone;

namespace {

// The boxes' zone in most cases below; judging by the case names, the second field is true for a
// south zone, so this is zone 14 north.
const UtmZone k14N{14, false};

// One row of the table: the positions as longitude/latitude pairs, the zone the boxes show, the
// action expected, and the data zone, which is only compared when the action is Ask.
struct ZoneCase {
    const char* name;
    std::vector<utils::Coord> lonlat;
    UtmZone boxes;
    ZoneAction action;
    UtmZone data;  // for Ask
};

}  // namespace

TEST(ZoneOfData, AskedOnlyWhenTheBoxesZoneCannotHoldThePositions) {
    // In the antimeridian cases 179.5 falls in zone 60 and -179.5 in zone 1, so the positions
    // straddle the two ends of the numbering.
    const std::vector<ZoneCase> cases = {
        {"no positions", {}, k14N, ZoneAction::Keep, {}},
        {"in the boxes' zone", {{-99.0, 19.0}, {-98.5, 19.5}}, k14N, ZoneAction::Keep, {}},
        // Just across the edge into 15: eastings near 825 km, still within the zone's range.
        {"just past the zone edge", {{-95.9, 19.0}}, k14N, ZoneAction::Keep, {}},
        {"far past the zone edge", {{-93.0, 19.0}}, k14N, ZoneAction::Ask, {15, false}},
        {"another continent", {{-70.6, -33.4}}, k14N, ZoneAction::Ask, {19, true}},
        {"south of the equator in a north zone", {{-78.5, -5.0}}, {17, false}, ZoneAction::Ask, {17, true}},
        // Ecuador's points just north of the equator belong in its 17 Sur.
        {"just north of the equator in a south zone", {{-78.5, 0.2}}, {17, true}, ZoneAction::Keep, {}},
        {"both hemispheres, south boxes", {{-78.5, -0.5}, {-78.5, 2.0}}, {17, true}, ZoneAction::Keep, {}},
        {"both hemispheres, boxes a zone east", {{-78.5, -0.5}, {-78.5, 2.0}}, {18, false}, ZoneAction::Ask, {17, false}},
        // Across 180°: the centre lies at the antimeridian (zone 1), yet 60 holds both.
        {"across the antimeridian", {{179.5, -17.0}, {-179.5, -17.0}}, {60, true}, ZoneAction::Keep, {}},
        {"across the antimeridian, far boxes", {{179.5, -17.0}, {-179.5, -17.0}}, {55, true}, ZoneAction::Ask,
         {1, true}},
    };
    for (const ZoneCase& c : cases) {
        // Failures report the case name, because the cases share one loop.
        SCOPED_TRACE(c.name);
        const app::ZoneDecision d = app::zone_for_utm_texts(c.lonlat, c.boxes);
        EXPECT_EQ(d.action, c.action);
        // For Keep the test expects no particular zone in d.data, so it is only compared for Ask.
        if (c.action == ZoneAction::Ask) {
            EXPECT_EQ(d.data, c.data) << d.data.text().toStdString();
        }
        // Every case here has positions on the globe, so none of them may report a problem; the
        // next test shows the opposite.
        EXPECT_TRUE(d.problem.isEmpty());
    }
}

// A latitude of 95° lies beyond the pole. The decision falls back to the boxes' zone and explains
// why in problem, instead of asking.
TEST(ZoneOfData, PositionsOffTheWorldKeepTheBoxesAndSayWhy) {
    const std::vector<utils::Coord> bad = {{-99.0, 95.0}};
    const app::ZoneDecision d = app::zone_for_utm_texts(bad, k14N);
    EXPECT_EQ(d.action, ZoneAction::Keep);
    EXPECT_FALSE(d.problem.isEmpty());
}

namespace {

// A feature with id 1 and a one-point coordinate list, enough for zone_for_import to find a zone.
core::Feature point(double lon, double lat) {
    core::Feature f;
    f.id = 1;
    f.coords = std::make_shared<const core::CoordList>(core::CoordList{{lon, lat}});
    return f;
}

}  // namespace

// Lima lies at -77.03, which gives floor(102.97 / 6) + 1 = 18, and its latitude is south, so its
// data zone is 18 south. Boxes in 14 north switch silently on an empty table and ask when rows
// hold data. Boxes already in 18 south keep their zone either way.
TEST(ZoneOfImport, AnEmptyTableTakesTheDataZoneAndRowsPresentAsk) {
    const std::vector<core::Feature> lima = {point(-77.03, -12.05)};
    const auto wgs84 = core::ReferenceSystem::wgs84();
    struct Case {
        UtmZone boxes;
        bool has_data;
        ZoneAction action;
    };
    for (const Case& c : std::vector<Case>{{k14N, false, ZoneAction::UseData},
                                           {k14N, true, ZoneAction::Ask},
                                           {{18, true}, true, ZoneAction::Keep},
                                           {{18, true}, false, ZoneAction::Keep}}) {
        SCOPED_TRACE(c.boxes.text().toStdString() + (c.has_data ? " with rows" : " empty"));
        const app::ZoneDecision d = app::zone_for_import(lima, wgs84, c.boxes, c.has_data);
        EXPECT_EQ(d.action, c.action);
        // UseData and Ask both carry the zone found in the data, 18 south.
        if (c.action != ZoneAction::Keep) {
            EXPECT_EQ(d.data, (UtmZone{18, true}));
        }
    }
    // With no features there is no data zone to offer, so the boxes' zone is kept.
    EXPECT_EQ(app::zone_for_import({}, wgs84, k14N, false).action, ZoneAction::Keep) << "no features";
}

// A row whose X and Y are both empty or only spaces does not count as filled. A Y alone is enough
// to count, and an empty row list has no filled rows.
TEST(ZoneOfImport, FilledRowsAreThoseWithAnXOrAY) {
    core::TableModel model;
    test::load(model, {{"1", "", ""}, {"2", "  ", ""}});
    EXPECT_FALSE(app::has_filled_rows(model.rows()));
    test::load(model, {{"1", "", ""}, {"2", "", "2000000"}});
    EXPECT_TRUE(app::has_filled_rows(model.rows()));
    EXPECT_FALSE(app::has_filled_rows({}));
}

// Asking depends on two things together: the system must be UTM, because only UTM texts depend on
// the zone, and some row must be filled. Geographic and Web Mercator texts never ask, even over
// filled rows.
TEST(ZoneOfImport, ANewZoneAsksOnlyOverUtmTexts) {
    core::TableModel model;
    test::load(model, {{"1", "500000", "2000000"}});
    EXPECT_TRUE(app::zone_change_asks(utils::CoordinateSystemType::UTM, model.rows()));
    EXPECT_FALSE(app::zone_change_asks(utils::CoordinateSystemType::GEOGRAPHIC_DD, model.rows()));
    EXPECT_FALSE(app::zone_change_asks(utils::CoordinateSystemType::WEB_MERCATOR, model.rows()));
    test::load(model, {{"1", "", ""}});
    EXPECT_FALSE(app::zone_change_asks(utils::CoordinateSystemType::UTM, model.rows()));
}
