// The figures of the HTML summary from a table model and the boxes' choices.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/summary_report.h"
#include "app_helpers.h"
#include "core/measurement_texts.h"

namespace terravant::app {
namespace {

using test::load;
using test::Row;

// A 100 m square in metres, listed counterclockwise: closed it measures 400 m around and 10000 m²,
// open it measures 300 m.
const std::vector<Row> kSquare = {
    {"1", "500000", "2000000"}, {"2", "500100", "2000000"}, {"3", "500100", "2000100"}, {"4", "500000", "2000100"}};

// Every test measures in zone 14 north unless it sets its own zone.
SummaryChoices choices(bool polygon, bool polyline = false) {
    SummaryChoices c;
    c.zone = {14, false};
    c.polygon = polygon;
    c.polyline = polyline;
    return c;
}

struct FigureCase {
    const char* name;
    std::vector<Row> rows;
    bool polygon;
    double perimeter;
    std::optional<double> area;
};

TEST(SummaryReport, PerimeterAndAreaFollowThePolygonChoice) {
    // The polygon choice adds the closing side (400 vs 300); two vertices count their single side
    // once, giving 100 rather than 200, and no area even with polygon on.
    const std::vector<FigureCase> cases = {
        {"closed square", kSquare, true, 400.0, 10000.0},
        {"open path", kSquare, false, 300.0, std::nullopt},
        {"two vertices never close", {kSquare[0], kSquare[1]}, true, 100.0, std::nullopt},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::TableModel model;
        load(model, c.rows);
        const std::optional<core::SummaryReport> report = summary_report(model, choices(c.polygon), {});
        ASSERT_TRUE(report.has_value());
        ASSERT_TRUE(report->perimeter.has_value());
        EXPECT_NEAR(*report->perimeter, c.perimeter, 1e-6);
        ASSERT_EQ(report->area.has_value(), c.area.has_value());
        if (c.area) EXPECT_NEAR(*report->area, *c.area, 1e-6);
        EXPECT_EQ(report->rows.size(), c.rows.size());
        EXPECT_TRUE(report->excluded.empty());
        // An empty geometry text means no problem was found in the shape.
        EXPECT_TRUE(report->geometry.isEmpty());
        EXPECT_EQ(report->system, utils::CoordinateSystemType::UTM);
        EXPECT_EQ(report->zone, (core::UtmZone{14, false}));
        EXPECT_TRUE(report->basis.startsWith(core::measurement_basis_text(core::UtmZone{14, false}, false)))
            << report->basis.toStdString();
    }
}

TEST(SummaryReport, FewerThanTwoReadableVerticesGiveNone) {
    // An empty table, one vertex, or two rows of which one has an unreadable X all give nullopt,
    // since fewer than two vertices can be read.
    for (const std::vector<Row>& rows : {std::vector<Row>{}, std::vector<Row>{{"1", "500000", "2000000"}},
                                         std::vector<Row>{{"1", "500000", "2000000"}, {"2", "abc", "2000000"}}}) {
        core::TableModel model;
        load(model, rows);
        EXPECT_FALSE(summary_report(model, choices(true), {}).has_value()) << rows.size() << " rows";
    }
}

TEST(SummaryReport, RowsKeepTheirIdsAndTextsAndALeftOutRowIsNamed) {
    core::TableModel model;
    // Row 2 has no Y, so it is left out: the report lists rows 1, 3 and 4, and excluded holds its
    // zero-based index 1.
    load(model, {{"1", " 500000 ", "2000000"}, {"2", "500050", ""}, {"3", "500100", "2000000"},
                 {"4", "500100", "2000100"}});
    const std::optional<core::SummaryReport> report = summary_report(model, choices(false), {});
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->rows.size(), 3u);
    EXPECT_EQ(report->rows[0].id, QStringLiteral("1"));
    EXPECT_EQ(report->rows[0].x, QStringLiteral("500000"));  // as shown, trimmed
    EXPECT_EQ(report->rows[1].id, QStringLiteral("3"));
    EXPECT_EQ(report->rows[2].y, QStringLiteral("2000100"));
    EXPECT_EQ(report->excluded, std::vector<int>({1}));
    ASSERT_TRUE(report->perimeter.has_value());
    // Open path (500000,2000000)→(500100,2000000)→(500100,2000100): 100 + 100 = 200 m; the
    // left-out row adds no side.
    EXPECT_NEAR(*report->perimeter, 200.0, 1e-6);
}

TEST(SummaryReport, ACrossingPolygonHasNoAreaAndNamesTheFault) {
    core::TableModel model;
    // A bow tie: the first and third sides cross.
    load(model, {{"1", "500000", "2000000"}, {"2", "500100", "2000100"}, {"3", "500100", "2000000"},
                 {"4", "500000", "2000100"}});
    // A crossing ring gets no area but still a perimeter, and the geometry text is not empty.
    const std::optional<core::SummaryReport> report = summary_report(model, choices(true), {});
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(report->area.has_value());
    EXPECT_FALSE(report->geometry.isEmpty());
    EXPECT_TRUE(report->perimeter.has_value());
}

TEST(SummaryReport, GroupedRowsAreMeasuredPolygonByPolygon) {
    core::TableModel model;
    // IDs "1.x" and "2.x" form two polygons: 100×100 and 50×100 give 10000 + 5000 = 15000 m² and
    // 400 + 300 = 700 m.
    load(model, {{"1.1", "500000", "2000000"}, {"1.2", "500100", "2000000"}, {"1.3", "500100", "2000100"},
                 {"1.4", "500000", "2000100"}, {"2.1", "501000", "2000000"}, {"2.2", "501050", "2000000"},
                 {"2.3", "501050", "2000100"}, {"2.4", "501000", "2000100"}});
    const std::optional<core::SummaryReport> report = summary_report(model, choices(true), {});
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->polygons.size(), 2u);
    ASSERT_TRUE(report->area.has_value());
    EXPECT_NEAR(*report->area, 15000.0, 1e-6);
    ASSERT_TRUE(report->perimeter.has_value());
    EXPECT_NEAR(*report->perimeter, 700.0, 1e-6);
    EXPECT_FALSE(report->tables.empty());
}

TEST(SummaryReport, AGridTableIsMeasuredInItsGridAndNamesTheNotice) {
    const int code = 9377;  // Colombia's national origin grid
    const core::UtmZone zone{18, false};
    core::TableModel model;
    std::vector<core::TableRow> rows;
    // Each row's source carries the grid code as well as the zone, and the model is reset with the
    // same code, so the table stays in the grid's metres.
    for (const auto& [id, x, y] : {std::tuple{"1", "4880000.00", "2070000.00"}, std::tuple{"2", "4880100.00", "2070000.00"},
                                   std::tuple{"3", "4880100.00", "2070100.00"}})
        rows.push_back({model.new_key(), id, core::RowSource{utils::CoordinateSystemType::UTM, x, y, zone, code}});
    model.reset(std::move(rows), utils::CoordinateSystemType::UTM, zone, code);
    SummaryChoices c = choices(true);
    c.zone = zone;
    c.grid_notice = QStringLiteral("aviso de la cuadrícula");
    const std::optional<core::SummaryReport> report = summary_report(model, c, {});
    ASSERT_TRUE(report.has_value());
    // The triangle with two 100 m legs measures 5000 m²; the basis starts with the grid's own text
    // and ends with the notice in parentheses.
    EXPECT_EQ(report->grid, code);
    EXPECT_TRUE(report->basis.startsWith(core::measurement_basis_text(code, false))) << report->basis.toStdString();
    EXPECT_TRUE(report->basis.endsWith(QStringLiteral(" (aviso de la cuadrícula)"))) << report->basis.toStdString();
    ASSERT_TRUE(report->area.has_value());
    EXPECT_NEAR(*report->area, 5000.0, 1e-6);
    EXPECT_EQ(report->rows[1].x, QStringLiteral("4880100.00"));
}

}  // namespace
}  // namespace terravant::app
