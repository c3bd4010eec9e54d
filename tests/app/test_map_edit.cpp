// Whether a drag or an added vertex on the map is taken, and the row it writes.
#include "app/map_edit.h"
#include "app_helpers.h"
#include "core/exceptions.h"

#include <cmath>
#include <limits>

using namespace terravant;
using app::DragEndDecision;
using Kind = DragEndDecision::Kind;

// Latitude must lie within ±90 inclusive and both values must be finite; a longitude 720° off is
// still accepted as another copy of the world, but 36000.5 is refused.
TEST(MapPosition, PlausiblePositions) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lat, lon;
        bool plausible;
    };
    for (const Case& c : std::vector<Case>{{0, 0, true},
                                           {90, 180, true},
                                           {-90, -180, true},
                                           {19.4, -99.1 + 720, true},  // another copy of the world
                                           {90.0001, 0, false},
                                           {0, 36000.5, false},
                                           {nan, 0, false},
                                           {0, inf, false}}) {
        SCOPED_TRACE(std::to_string(c.lat) + ", " + std::to_string(c.lon));
        // plausible_position takes latitude first and longitude second.
        EXPECT_EQ(app::plausible_position(c.lat, c.lon), c.plausible);
    }
}

// say_latitude picks the message for an out-of-range latitude: true gives the −90 to 90 range
// text, false the general "fuera del mundo" text; text that is not a number, including empty text
// and "nan", gives "no es un número".
TEST(MapPosition, RefusalsSayWhy) {
    struct Case {
        const char* lat;
        const char* lon;
        bool say_latitude;
        const char* message;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"19.5", "-99.25", true, nullptr},
        {" 19.5 ", "-99.25", false, nullptr},
        {"abc", "-99", true, "no es un número: 'abc'"},
        {"19", "", true, "no es un número: ''"},
        {"95", "-99", true, "Latitud fuera de rango (-90 a 90): 95"},
        {"95", "-99", false, "posición fuera del mundo: (95, -99)"},
        {"19", "40000", true, "posición fuera del mundo: (19, 40000)"},
        {"nan", "0", true, "no es un número: 'nan'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + ", " + c.lon);
        const QString lat = QString::fromUtf8(c.lat), lon = QString::fromUtf8(c.lon);
        // An accepted case must parse, after trimming spaces, to exactly 19.5, −99.25 in both
        // calls, and the bool form page_position must agree with the throwing form.
        if (!c.message) {
            const app::LatLon at = app::checked_page_position(lat, lon, c.say_latitude);
            EXPECT_EQ(at.lat, 19.5);
            EXPECT_EQ(at.lon, -99.25);
            EXPECT_TRUE(app::page_position(lat, lon));
            continue;
        }
        try {
            app::checked_page_position(lat, lon, c.say_latitude);
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& e) {
            // Only a substring is checked, so the thrown text may hold more than the expected
            // part.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message))) << e.what();
        }
        EXPECT_FALSE(app::page_position(lat, lon));
    }
}

TEST(MapDragEnd, AcceptedOnlyForTheRowWhoseDragStarted) {
    // A drag of k7 that also started on k7, at (19, −99), with its start row known, row 3 and that
    // row unchanged; each case below changes one field of this.
    const app::DragEnd moved{QStringLiteral("k7"), QStringLiteral("19.5"), QStringLiteral("-99.25"),
                             QStringLiteral("k7"), {19.0, -99.0}, true, 3, true};
    struct Case {
        const char* name;
        app::DragEnd end;
        Kind kind;
        const char* refusal;
    };
    // with copies moved and applies one change, so each refusal is traced to the single field it
    // changed.
    auto with = [&](auto change) {
        app::DragEnd e = moved;
        change(e);
        return e;
    };
    // Ending at the start position gives Unmoved rather than Moved; a wrong point, an unknown,
    // gone or replaced row, and an unreadable or off-world position are each refused with their
    // own text.
    const std::vector<Case> cases = {
        {"moved", moved, Kind::Moved, ""},
        {"ends where it began", with([](app::DragEnd& e) { e.lat = "19"; e.lon = "-99"; }), Kind::Unmoved, ""},
        {"another vertex", with([](app::DragEnd& e) { e.point_id = "k8"; }), Kind::Refused,
         "the drag started on point k7"},
        {"no start row", with([](app::DragEnd& e) { e.start_row_known = false; }), Kind::Refused,
         "no table row for point k7"},
        {"row gone", with([](app::DragEnd& e) { e.row = -1; }), Kind::Refused, "no table row for point k7"},
        {"row replaced", with([](app::DragEnd& e) { e.same_row = false; }), Kind::Refused,
         "no table row for point k7"},
        {"not a number", with([](app::DragEnd& e) { e.lat = "x"; }), Kind::Refused,
         "position (x, -99.25) is not a position on the map"},
        {"off the world", with([](app::DragEnd& e) { e.lat = "-91"; }), Kind::Refused,
         "position (-91, -99.25) is not a position on the map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DragEndDecision d = app::decide_drag_end(c.end);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.refusal, QString::fromUtf8(c.refusal));
        // Only a Moved decision carries a position, so only that case checks it.
        if (c.kind == Kind::Moved) {
            EXPECT_EQ(d.position.lat, 19.5);
            EXPECT_EQ(d.position.lon, -99.25);
        }
    }
}

TEST(MapDragEnd, TheMovedRowIsWrittenInTheTableSystemOnAnyCopyOfTheWorld) {
    core::TableModel model;
    test::load(model, {{"1", "400000", "2000000"}, {"2", "", ""}});
    // On the central meridian of zone 14 at the equator: exactly 500 km east, 0 north.
    for (double lon : {-99.0, -99.0 + 360.0, -99.0 - 720.0}) {
        SCOPED_TRACE(lon);
        // Longitudes 360° and 720° apart give the same row, so moved_row brings any copy of the
        // world back before converting; key and ID are kept.
        const core::TableRow row = app::moved_row(model, 0, 0.0, lon);
        EXPECT_EQ(row.key, model.row(0).key);
        EXPECT_EQ(row.id, QStringLiteral("1"));
        EXPECT_EQ(row.source.x, QStringLiteral("500000.00"));
        EXPECT_EQ(row.source.y, QStringLiteral("0.00"));
    }
    // The same move in a DD table writes degrees with six decimals, where UTM used two.
    test::load(model, {{"1", "-98", "19"}}, utils::CoordinateSystemType::GEOGRAPHIC_DD);
    const core::TableRow row = app::moved_row(model, 0, 19.5, -99.25);
    EXPECT_EQ(row.source.x, QStringLiteral("-99.250000"));
    EXPECT_EQ(row.source.y, QStringLiteral("19.500000"));
}
