// Batch conversion of table rows between the four systems.
#include "core/exceptions.h"
#include "utils/coordinate_systems.h"
#include "utils/proj.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

using namespace terravant::utils;
using Status = RowConversion::Status;

TEST(RowConversion, UtmToEveryOtherSystem) {
    const std::vector<RowTexts> rows = {{"500000", "4000000"}, {" 500000.00 ", "4000000.00"}};
    const auto dd = convert_rows("UTM", "Geographic (Decimal Degrees)", 18, "Norte", rows);
    ASSERT_EQ(dd.size(), 2u);
    EXPECT_EQ(dd[0].status, Status::Converted);
    EXPECT_EQ(dd[0].x_text, QStringLiteral("-75.000000"));
    EXPECT_EQ(dd[0].y_text, QStringLiteral("36.144718"));
    EXPECT_EQ(dd[1].x_text, dd[0].x_text);

    const auto dms = convert_rows("UTM", "Geographic (DMS)", 18, "Norte", rows);
    EXPECT_EQ(dms[0].x_text, QString::fromUtf8("75°00'00.00\"W"));
    EXPECT_EQ(dms[0].y_text, QString::fromUtf8("36°08'40.99\"N"));

    const auto wm = convert_rows("UTM", "Web Mercator", 18, "Norte", rows);
    EXPECT_EQ(wm[0].x_text, QStringLiteral("-8348961.81"));

    const auto same = convert_rows("UTM", "UTM", 18, "Norte", rows);
    EXPECT_EQ(same[0].x_text, QStringLiteral("500000.00"));
    EXPECT_EQ(same[0].y_text, QStringLiteral("4000000.00"));
}

TEST(RowConversion, IntoUtmUsesZoneAndHemisphere) {
    const std::vector<RowTexts> rows = {{"-75.0", "-10.0"}};
    const auto south = transform_rows("Geographic (Decimal Degrees)", "UTM", 18, "Sur", rows);
    ASSERT_EQ(south[0].status, Status::Converted);
    EXPECT_NEAR(south[0].x, 500000.0, 1e-6);
    EXPECT_NEAR(south[0].y, 8894587.508699, 1e-3);

    const std::vector<RowTexts> dms = {{"75 0 0 W", "10 0 0 S"}};
    const auto from_dms = convert_rows("Geographic (DMS)", "UTM", 18, "Sur", dms);
    EXPECT_EQ(from_dms[0].x_text, QStringLiteral("500000.00"));
    EXPECT_EQ(from_dms[0].y_text, QStringLiteral("8894587.51"));

    // Web Mercator goes through WGS 84 degrees.
    const std::vector<RowTexts> wm = {{"-8348961.81", "4319546.09"}};
    const auto from_wm = convert_rows("Web Mercator", "UTM", 18, "Norte", wm);
    EXPECT_EQ(from_wm[0].x_text, QStringLiteral("500000.00"));
}

TEST(RowConversion, SkipsAndFailuresPerRow) {
    const std::vector<RowTexts> rows = {
        {"500000", "4000000"}, {"", "4000000"},   {"  ", "1"},     {"abc", "4000000"},
        {"500000", "1,5"},     {"500000,5", "1"}, {"1e999", "1"},  {"500000", "4000000"},
    };
    const auto out = convert_rows("UTM", "Geographic (Decimal Degrees)", 18, "Norte", rows);
    const std::vector<Status> expected = {Status::Converted, Status::Skipped, Status::Skipped, Status::Failed,
                                          Status::Failed,    Status::Failed,  Status::Failed,  Status::Converted};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].status, expected[i]) << i;
    EXPECT_EQ(out[3].error, QStringLiteral("could not convert string to float: 'abc'"));
    EXPECT_EQ(out[4].error, QStringLiteral("could not convert string to float: '1,5'"));
    EXPECT_TRUE(out[3].x_text.isEmpty());

    const std::vector<RowTexts> dms = {{"19 25 57.36 N", "99 8 0 W"}, {"99 8 0 W", "19 25 57.36 N"}};
    const auto from_dms = convert_rows("Geographic (DMS)", "Geographic (Decimal Degrees)", 14, "Norte", dms);
    EXPECT_EQ(from_dms[0].status, Status::Skipped);  // letters on the wrong axes
    EXPECT_EQ(from_dms[1].status, Status::Converted);
    EXPECT_EQ(from_dms[1].x_text, QStringLiteral("-99.133333"));
    EXPECT_EQ(from_dms[1].y_text, QStringLiteral("19.432600"));
}

TEST(RowConversion, ProjFailuresCarryTheirText) {
    const std::vector<RowTexts> rows = {{"-75", "95"}, {"-75", "10"}};
    const auto out = convert_rows("Geographic (Decimal Degrees)", "UTM", 18, "Norte", rows);
    EXPECT_EQ(out[0].status, Status::Failed);
    EXPECT_TRUE(out[0].error.startsWith(QStringLiteral("Error transformando coordenadas de EPSG:4326 a EPSG:32618: ")));
    EXPECT_EQ(out[1].status, Status::Converted);

    const auto bad_zone = convert_rows("Geographic (Decimal Degrees)", "UTM", -1, "Norte", rows);
    EXPECT_EQ(bad_zone[1].status, Status::Failed);
    EXPECT_TRUE(bad_zone[1].error.contains(QStringLiteral("EPSG:32599")));

    const std::vector<RowTexts> huge = {{"1e300", "1"}};
    const auto to_dms = convert_rows("Geographic (Decimal Degrees)", "Geographic (DMS)", 18, "Norte", huge);
    EXPECT_EQ(to_dms[0].status, Status::Failed);
}

TEST(RowConversion, UnknownSystemNames) {
    const std::vector<RowTexts> rows = {{"1", "2"}};
    EXPECT_THROW(convert_rows("utm", "UTM", 18, "Norte", rows), terravant::core::InvalidCoordinateSystemError);
    EXPECT_THROW(transform_rows("UTM", "WGS84", 18, "Norte", rows), terravant::core::InvalidCoordinateSystemError);
    EXPECT_TRUE(convert_rows("UTM", "Web Mercator", 18, "Norte", {}).empty());
}
