// The table model in a national grid (an EPSG system beside the four): the same cases
// for each grid, differing only by their data.
#include <gtest/gtest.h>

#include <cmath>

#include "core/system_conversion.h"
#include "core/table_model.h"
#include "utils/number_text.h"

namespace {

using terravant::core::CoordinateSystemType;
using terravant::core::RowSource;
using terravant::core::system_step;
using terravant::core::TableModel;
using terravant::core::TableRow;
using terravant::core::UtmZone;

struct GridCase {
    int code;
    const char* x;  // typed in the grid
    const char* y;
    UtmZone zone;   // the UTM zone of the place
};

// Bogotá, Madrid, Quito (PSAD56, a metre-level datum) and Madrid again in ED50.
const GridCase kCases[] = {
    {9377, "4880000.00", "2070000.00", {18, false}},
    {25830, "440000.00", "4474000.00", {30, false}},
    {24877, "778000.00", "9976000.00", {17, true}},
    {23030, "440100.00", "4474200.00", {30, false}},
};

class GridTable : public ::testing::TestWithParam<GridCase> {
protected:
    // Two rows typed in the grid, one typed in UTM and an empty one.
    TableModel model() const {
        const GridCase& c = GetParam();
        TableModel m;
        std::vector<TableRow> rows;
        const double x = std::stod(c.x), y = std::stod(c.y);
        rows.push_back({m.new_key(), "1", RowSource{CoordinateSystemType::UTM, c.x, c.y, c.zone, c.code}});
        rows.push_back({m.new_key(), "2",
                        RowSource{CoordinateSystemType::UTM, QString::number(x + 35.5, 'f', 2),
                                  QString::number(y + 12.25, 'f', 2), c.zone, c.code}});
        rows.push_back({m.new_key(), "3", RowSource{CoordinateSystemType::UTM, {}, {}, c.zone, c.code}});
        m.reset(std::move(rows), CoordinateSystemType::UTM, c.zone, c.code);
        return m;
    }
};

TEST_P(GridTable, TypedRowsComeBackByteIdenticalAfterEverySwitch) {
    const GridCase& c = GetParam();
    TableModel m = model();
    EXPECT_EQ(m.grid(), c.code);
    const auto before = m.all_texts();
    for (auto s : {CoordinateSystemType::GEOGRAPHIC_DD, CoordinateSystemType::GEOGRAPHIC_DMS,
                   CoordinateSystemType::WEB_MERCATOR, CoordinateSystemType::UTM}) {
        EXPECT_TRUE(m.set_system(s).empty());
        EXPECT_EQ(m.grid(), 0);
        EXPECT_TRUE(m.set_grid(c.code).empty());
        const auto after = m.all_texts();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].x, before[i].x);
            EXPECT_EQ(after[i].y, before[i].y);
        }
    }
}

TEST_P(GridTable, DegreesAreTheStepsOwnTransformation) {
    const GridCase& c = GetParam();
    TableModel m = model();
    m.set_system(CoordinateSystemType::GEOGRAPHIC_DD);
    std::vector<double> xs{std::stod(c.x)}, ys{std::stod(c.y)};
    system_step(c.code).to_wgs84(xs, ys);
    EXPECT_EQ(m.texts(0).x, terravant::utils::format_fixed(xs[0], 6));
    EXPECT_EQ(m.texts(0).y, terravant::utils::format_fixed(ys[0], 6));
}

TEST_P(GridTable, UtmRowsShownInTheGridAndBackStayAsTyped) {
    const GridCase& c = GetParam();
    TableModel m;
    // The place's UTM texts, from the grid position through WGS 84.
    std::vector<double> xs{std::stod(c.x)}, ys{std::stod(c.y)};
    system_step(c.code).to_wgs84(xs, ys);
    const double lon = xs[0], lat = ys[0];
    system_step(c.zone.epsg()).from_wgs84(xs, ys);
    const QString ux = terravant::utils::format_fixed(xs[0], 3), uy = terravant::utils::format_fixed(ys[0], 3);
    std::vector<TableRow> rows{{m.new_key(), "1", RowSource{CoordinateSystemType::UTM, ux, uy, c.zone, 0}}};
    m.reset(std::move(rows), CoordinateSystemType::UTM, c.zone);
    EXPECT_TRUE(m.set_grid(c.code).empty());
    // Within a centimetre of the typed grid values (the UTM texts hold a millimetre).
    EXPECT_NEAR(m.texts(0).x.toDouble(), std::stod(c.x), 0.01);
    EXPECT_NEAR(m.texts(0).y.toDouble(), std::stod(c.y), 0.01);
    const auto grid = m.grid_coordinates(c.code);
    ASSERT_EQ(grid.coords.size(), 1u);
    EXPECT_NEAR(grid.coords[0].x, std::stod(c.x), 0.01);
    ASSERT_TRUE(m.position(0));
    EXPECT_NEAR(m.position(0)->x, lon, 1e-7);
    EXPECT_NEAR(m.position(0)->y, lat, 1e-7);
    m.set_system(CoordinateSystemType::UTM);
    EXPECT_EQ(m.texts(0).x, ux);
    EXPECT_EQ(m.texts(0).y, uy);
}

TEST_P(GridTable, GridCoordinatesAreTheTypedValuesAndNewRowsAreTypedInTheGrid) {
    const GridCase& c = GetParam();
    TableModel m = model();
    const auto grid = m.grid_coordinates(c.code);
    ASSERT_EQ(grid.coords.size(), 2u);
    EXPECT_EQ(grid.coords[0].x, std::stod(c.x));
    EXPECT_EQ(grid.coords[1].y, std::stod(c.y) + 12.25);
    EXPECT_TRUE(grid.excluded.empty());
    const TableRow typed = m.make_row(m.new_key(), "4", "1", "2");
    EXPECT_EQ(typed.source.grid, c.code);
    // In the features' UTM zone the rows are where their positions are.
    const auto utm = m.utm_coordinates(c.zone);
    EXPECT_EQ(utm.coords.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Grids, GridTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "EPSG" + std::to_string(info.param.code); });

// Not a grid: the model refuses before anything changes.
TEST(GridTableRefusal, UnknownCodeThrowsAndLeavesTheTable) {
    TableModel m;
    std::vector<TableRow> rows{{m.new_key(), "1", RowSource{CoordinateSystemType::UTM, "500000", "4000000", {14, false}, 0}}};
    m.reset(std::move(rows), CoordinateSystemType::UTM, {14, false});
    EXPECT_ANY_THROW(m.set_grid(999999));
    EXPECT_EQ(m.grid(), 0);
    EXPECT_EQ(m.texts(0).x, QStringLiteral("500000"));
}

}  // namespace
