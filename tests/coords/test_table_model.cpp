// The table model on plain rows: switching is a view of full-precision positions, edits
// take their position from what was typed, keys stay with rows, features carry them.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <functional>
#include <random>

#include "core/table_model.h"

namespace {

using terravant::core::build_keyed_features;
using terravant::core::CoordinateSystemType;
using terravant::core::RowKey;
using terravant::core::TableModel;
using terravant::core::TableRow;
using terravant::core::UtmZone;

constexpr auto kUtm = CoordinateSystemType::UTM;
constexpr auto kDd = CoordinateSystemType::GEOGRAPHIC_DD;
constexpr auto kDms = CoordinateSystemType::GEOGRAPHIC_DMS;
constexpr auto kWm = CoordinateSystemType::WEB_MERCATOR;

TableModel utm_model(const std::vector<std::pair<QString, QString>>& rows, UtmZone zone = {14, false}) {
    TableModel model;
    std::vector<TableRow> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.push_back({model.new_key(), QString::number(i + 1),
                       {kUtm, rows[i].first, rows[i].second, zone}});
    model.reset(std::move(out), kUtm, zone);
    return model;
}

std::vector<std::pair<QString, QString>> shown(TableModel& model) {
    std::vector<std::pair<QString, QString>> out;
    for (int i = 0; i < model.row_count(); ++i) out.emplace_back(model.texts(i).x, model.texts(i).y);
    return out;
}

// Rows nobody edited come back byte-identical, whatever path the switches take.
TEST(TableModel, UntouchedRowsComeBackByteIdenticalAlongAnyPath) {
    const std::vector<std::pair<QString, QString>> typed = {
        {"500200.000", "4000000.000"}, {" 500123.456", "2100000.5 "}, {"499999.994", "1999999.995"}, {"500000", ""}};
    TableModel model = utm_model(typed);
    const std::vector<std::vector<CoordinateSystemType>> paths = {
        {kDd, kUtm}, {kDd, kDms, kWm, kUtm}, {kWm, kDms, kDd, kWm, kUtm}, {kDms, kUtm, kDms, kDd, kUtm}};
    for (const auto& path : paths) {
        for (CoordinateSystemType s : path) model.set_system(s);
        EXPECT_EQ(shown(model), typed);
    }
}

// Every system's texts come from the position, never from another system's rounded
// text: DD -> DMS -> Web Mercator gives what UTM -> Web Mercator gives.
TEST(TableModel, EachSystemIsMadeFromThePositionNotFromAnotherText) {
    TableModel direct = utm_model({{"500200.000", "4000000.000"}});
    direct.set_system(kWm);
    TableModel chained = utm_model({{"500200.000", "4000000.000"}});
    for (CoordinateSystemType s : {kDd, kDms, kWm}) chained.set_system(s);
    EXPECT_EQ(shown(chained), shown(direct));
}

// An edit made in degrees takes its position from the typed degrees; the other rows,
// never edited, keep their UTM texts to the byte when the table goes back to UTM.
TEST(TableModel, AnEditInDegreesMovesOnlyItsRow) {
    TableModel model = utm_model({{"500200.000", "4000000.000"}, {"500300.000", "4000100.000"}});
    model.set_system(kDd);
    const TableRow& first = model.row(0);
    model.set_row(0, model.make_row(first.key, first.id, QStringLiteral("-99.1"), QStringLiteral("36.1")));
    model.set_system(kUtm);
    EXPECT_EQ(model.texts(1).x, QStringLiteral("500300.000"));
    EXPECT_EQ(model.texts(1).y, QStringLiteral("4000100.000"));
    EXPECT_NE(model.texts(0).x, QStringLiteral("500200.000"));
    EXPECT_EQ(model.texts(0).x.section('.', 1).size(), 2);
}

// Going back to a system already shown costs no conversion.
TEST(TableModel, ReturningToASystemAlreadyShownConvertsNothing) {
    TableModel model = utm_model({{"500200", "4000000"}, {"500300", "4000100"}});
    model.set_system(kDd);
    EXPECT_EQ(model.last_converted(), 2);
    model.set_system(kUtm);
    EXPECT_EQ(model.last_converted(), 0);
    model.set_system(kDd);
    EXPECT_EQ(model.last_converted(), 0);
}

// 20,000 vertices a centimetre apart stay distinct through a degrees round trip.
TEST(TableModel, NeighbouringVerticesNeverCollapse) {
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < 20000; ++i)
        rows.emplace_back(QString::number(500000.0 + i * 0.01, 'f', 2), QStringLiteral("4000000.00"));
    TableModel model = utm_model(rows);
    model.set_system(kDd);
    model.set_system(kDms);
    model.set_system(kUtm);
    EXPECT_EQ(shown(model), rows);
}

// While the table shows UTM, a new zone reads the same texts in that zone.
TEST(TableModel, AZoneChangeWhileShowingUtmKeepsTheTexts) {
    TableModel model = utm_model({{"500000", "2000000"}});
    const auto before = model.position(0);
    model.set_zone({15, false});
    EXPECT_EQ(model.texts(0).x, QStringLiteral("500000"));
    ASSERT_TRUE(before && model.position(0));
    EXPECT_NEAR(model.position(0)->x - before->x, 6.0, 1e-9);
}

struct Unreadable {
    const char* name;
    CoordinateSystemType system;
    QString x, y;
    bool warned;
};

// Rows that do not read keep their texts in every system, and never turn into a
// position read in another system's terms.
TEST(TableModel, RowsThatDoNotReadKeepTheirTextsAndStayOutOfTheFeatures) {
    const std::vector<Unreadable> cases = {
        {"blank Y", kUtm, "500000", "", false},
        {"not a number", kDd, "abc", "19", true},
        {"DMS with the wrong letter", kDms, "19°25'57.36\"N", "19°25'57.36\"N", false},
        {"latitude beyond 90", kDd, "-99", "95", true},
    };
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.name);
        TableModel model;
        model.reset({{model.new_key(), "1", {c.system, c.x, c.y, {14, false}}}}, c.system, {14, false});
        for (CoordinateSystemType s : {kUtm, kDd, kDms, kWm}) {
            model.set_system(s);
            EXPECT_EQ(model.texts(0).x, c.x);
        }
        const auto utm = model.utm_coordinates({14, false});
        EXPECT_TRUE(utm.coords.empty());
        EXPECT_EQ(!utm.warnings.empty(), c.warned);
    }
}

TEST(TableModel, FeaturesCarryTheKeysOfTheirRows) {
    TableModel model = utm_model({{"500000", "2000000"}, {"", ""}, {"500100", "2000000"}, {"500100", "2000100"}});
    const auto rows = model.utm_coordinates({14, false});
    ASSERT_EQ(rows.keys.size(), 3u);
    const auto built = build_keyed_features(rows, true, true, true, {14, false});
    const auto& features = built.manager.get_features();
    ASSERT_EQ(features.size(), 5u);
    EXPECT_EQ((*features[1].row_keys)[0], model.row(2).key);  // the blank row is skipped
    EXPECT_EQ(*features[3].row_keys, (std::vector<RowKey>{model.row(0).key, model.row(2).key, model.row(3).key}));
    EXPECT_EQ(features[3].row_keys, features[4].row_keys);  // polyline and polygon share
}

// A rebuild that shares the previous build's points gives what a build from nothing
// gives: same numbers, places and keys, after an edit, an insertion and a removal.
TEST(TableModel, RebuildSharingPointsEqualsAFreshBuild) {
    using terravant::core::Feature;
    TableModel model = utm_model({{"500000", "2000000"}, {"500100", "2000000"}, {"500100", "2000100"}, {"500000", "2000100"}});
    const UtmZone zone{14, false};
    auto previous = build_keyed_features(model.utm_coordinates(zone), true, true, true, zone).manager;
    auto same_content = [](const std::vector<Feature>& a, const std::vector<Feature>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].id != b[i].id || a[i].type != b[i].type || *a[i].coords != *b[i].coords ||
                *a[i].row_keys != *b[i].row_keys)
                return false;
        return true;
    };
    struct Step {
        const char* what;
        std::function<void(TableModel&)> change;
        int shared_points;  // points of the previous build reused
    };
    const Step steps[] = {
        {"one cell typed", [](TableModel& m) { m.set_row(1, m.make_row(m.row(1).key, "2", "500150", "2000000")); }, 3},
        {"row inserted on top", [](TableModel& m) { m.splice(0, 0, {m.make_row(m.new_key(), "0", "499900", "2000000")}); }, 4},
        {"row removed", [](TableModel& m) { m.splice(2, 1, {}); }, 4},
        {"nothing changed", [](TableModel&) {}, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(model);
        const auto rows = model.utm_coordinates(zone);
        const auto fresh = build_keyed_features(rows, true, true, true, zone).manager;
        const auto rebuilt = build_keyed_features(rows, true, true, true, zone, &previous).manager;
        EXPECT_TRUE(same_content(rebuilt.get_features(), fresh.get_features()));
        int shared = 0;
        for (const Feature& f : rebuilt.get_features())
            for (const Feature& p : previous.get_features())
                if (f.type == terravant::core::GeometryKind::Point && f.coords == p.coords) ++shared;
        EXPECT_EQ(shared, step.shared_points);
        previous = rebuilt;
    }
}

TEST(TableModel, KeysFollowTheirRowsThroughSplices) {
    TableModel model = utm_model({{"1", "1"}, {"2", "2"}, {"3", "3"}});
    const RowKey third = model.row(2).key;
    model.splice(0, 0, {model.make_row(model.new_key(), "0", "0", "0")});
    EXPECT_EQ(model.index_of(third), 3);
    model.splice(1, 2, {});
    EXPECT_EQ(model.index_of(third), 1);
    EXPECT_EQ(model.texts(1).x, QStringLiteral("3"));
}

TEST(TableModel, WebMercatorRefusesLatitudesItCannotHold) {
    TableModel model;
    model.reset({{model.new_key(), "1", {kDd, "-99", "89", {14, false}}}}, kDd, {14, false});
    const auto failures = model.set_system(kWm);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].second.contains(QStringLiteral("Web Mercator")));
    EXPECT_EQ(model.texts(0).y, QStringLiteral("89"));
}

}  // namespace

namespace {

// The batch an export reads and the texts a view asks for row by row are the same, in
// every system, for rows typed in several systems and a row that cannot be written in
// the target (Web Mercator beyond ±85.0511°), which keeps its own texts and is named.
TEST(TableModel, BatchTextsAreTheTextsShownRowByRow) {
    TableModel model;
    const UtmZone zone{14, false};
    std::vector<TableRow> rows;
    rows.push_back({model.new_key(), QStringLiteral("1"), {kUtm, QStringLiteral("500000.12"), QStringLiteral("2000000.34"), zone}});
    rows.push_back({model.new_key(), QStringLiteral("2"), {kDd, QStringLiteral("-99.123456"), QStringLiteral("19.5"), zone}});
    rows.push_back({model.new_key(), QStringLiteral("3"), {kDd, QStringLiteral("-99"), QStringLiteral("89.5"), zone}});
    rows.push_back({model.new_key(), QStringLiteral("4"), {kUtm, QStringLiteral("abc"), QStringLiteral("2000000"), zone}});
    rows.push_back({model.new_key(), QStringLiteral("5"), {kUtm, QString(), QString(), zone}});
    model.reset(std::move(rows), kUtm, zone);
    for (CoordinateSystemType system : {kDd, kDms, kWm, kUtm}) {
        SCOPED_TRACE(static_cast<int>(system));
        const auto failures = model.set_system(system);
        const auto batch = model.all_texts();
        ASSERT_EQ(batch.size(), 5u);
        for (int i = 0; i < model.row_count(); ++i) {
            EXPECT_EQ(batch[i].x, model.texts(i).x) << "row " << i;
            EXPECT_EQ(batch[i].y, model.texts(i).y) << "row " << i;
        }
        EXPECT_EQ(model.texts(4).x, QString());
        EXPECT_EQ(model.texts(3).x, QStringLiteral("abc"));
        if (system == kWm) {
            EXPECT_EQ(model.texts(2).y, QStringLiteral("89.5")) << "kept its own text";
            ASSERT_FALSE(failures.empty());
            EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [](const auto& f) { return f.first == 2; }));
        }
        if (system == kDd || system == kDms) {
            // The UTM row's own text never reached degrees: it cannot read.
            EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [](const auto& f) { return f.first == 3; }));
        }
    }
    // Texts made on screen follow an edit of the row at once.
    model.set_system(kDd);
    const QString before = model.texts(0).x;
    const TableRow& first = model.row(0);
    model.set_row(0, TableRow{first.key, first.id, {kUtm, QStringLiteral("500100.00"), QStringLiteral("2000000.34"), zone}});
    EXPECT_NE(model.texts(0).x, before);
    EXPECT_EQ(model.texts(0).x, model.all_texts()[0].x);
}

}  // namespace
