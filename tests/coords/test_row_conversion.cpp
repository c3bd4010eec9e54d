// Batch conversion of table rows between the four systems.
#include "core/exceptions.h"
#include "utils/coordinate_systems.h"
#include "utils/proj.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

using namespace terravant::utils;
using Status = RowConversion::Status;

// Zone 18 has its central meridian at -75°, so easting 500000 lies on it and the longitude comes
// out exactly -75. The second row is padded and has trailing zeros, so it shows whether cells are
// trimmed and read as the same number.
TEST(RowConversion, UtmToEveryOtherSystem) {
    const std::vector<RowTexts> rows = {{"500000", "4000000"}, {" 500000.00 ", "4000000.00"}};
    const auto dd = convert_rows("UTM", "Geographic (Decimal Degrees)", 18, "Norte", rows);
    ASSERT_EQ(dd.size(), 2u);
    EXPECT_EQ(dd[0].status, Status::Converted);
    EXPECT_EQ(dd[0].x_text, QStringLiteral("-75.000000"));
    EXPECT_EQ(dd[0].y_text, QStringLiteral("36.144718"));
    // The padded row gives the same text as the plain one, so surrounding spaces and trailing
    // zeros do not change the result.
    EXPECT_EQ(dd[1].x_text, dd[0].x_text);

    // A DMS result carries a hemisphere letter rather than a sign, with seconds to two decimals.
    const auto dms = convert_rows("UTM", "Geographic (DMS)", 18, "Norte", rows);
    EXPECT_EQ(dms[0].x_text, QString::fromUtf8("75°00'00.00\"W"));
    EXPECT_EQ(dms[0].y_text, QString::fromUtf8("36°08'40.99\"N"));

    // On the sphere of radius 6378137 m, Web Mercator x equals the radius times longitude in
    // radians: 6378137 × (-75π/180) ≈ -8348961.81.
    const auto wm = convert_rows("UTM", "Web Mercator", 18, "Norte", rows);
    EXPECT_EQ(wm[0].x_text, QStringLiteral("-8348961.81"));

    // Converting into the same system still rewrites each cell in that system's format, here two
    // decimals.
    const auto same = convert_rows("UTM", "UTM", 18, "Norte", rows);
    EXPECT_EQ(same[0].x_text, QStringLiteral("500000.00"));
    EXPECT_EQ(same[0].y_text, QStringLiteral("4000000.00"));
}

// With the southern hemisphere chosen, northings get the 10,000,000 m false northing, so latitude
// -10 lands near 8894587.5 rather than a negative value. transform_rows is checked through its
// numeric x and y, not through text.
TEST(RowConversion, IntoUtmUsesZoneAndHemisphere) {
    const std::vector<RowTexts> rows = {{"-75.0", "-10.0"}};
    const auto south = transform_rows("Geographic (Decimal Degrees)", "UTM", 18, "Sur", rows);
    ASSERT_EQ(south[0].status, Status::Converted);
    EXPECT_NEAR(south[0].x, 500000.0, 1e-6);
    EXPECT_NEAR(south[0].y, 8894587.508699, 1e-3);

    // DMS input here uses spaces between degrees, minutes and seconds, and a trailing hemisphere
    // letter.
    const std::vector<RowTexts> dms = {{"75 0 0 W", "10 0 0 S"}};
    const auto from_dms = convert_rows("Geographic (DMS)", "UTM", 18, "Sur", dms);
    EXPECT_EQ(from_dms[0].x_text, QStringLiteral("500000.00"));
    EXPECT_EQ(from_dms[0].y_text, QStringLiteral("8894587.51"));

    // Web Mercator goes through WGS 84 degrees.
    const std::vector<RowTexts> wm = {{"-8348961.81", "4319546.09"}};
    // The x value is the Web Mercator easting that -75° gave in the first test, so the conversion
    // should return to the zone's central easting.
    const auto from_wm = convert_rows("Web Mercator", "UTM", 18, "Norte", wm);
    EXPECT_EQ(from_wm[0].x_text, QStringLiteral("500000.00"));
}

// Each row gets its own status. An empty or blank x cell is Skipped. Text that does not parse, or
// a value that overflows a double such as 1e999, is Failed. None of this stops the rows after it.
TEST(RowConversion, SkipsAndFailuresPerRow) {
    const std::vector<RowTexts> rows = {
        {"500000", "4000000"}, {"", "4000000"},   {"  ", "1"},     {"abc", "4000000"},
        {"500000", "1,5,0"},   {"500000,5", "1"}, {"1e999", "1"},  {"500000", "4000000"},
    };
    const auto out = convert_rows("UTM", "Geographic (Decimal Degrees)", 18, "Norte", rows);
    const std::vector<Status> expected = {Status::Converted, Status::Skipped,   Status::Skipped, Status::Failed,
                                          Status::Failed,    Status::Converted, Status::Failed,  Status::Converted};
    ASSERT_EQ(out.size(), expected.size());
    // The index is streamed so that a failing expectation names the row.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].status, expected[i]) << i;
    EXPECT_EQ(out[3].error, QStringLiteral("no es un número: 'abc'"));
    // The error quotes the cell text as typed, so a user can find the bad cell.
    EXPECT_EQ(out[4].error, QStringLiteral("no es un número: '1,5,0'"));
    // A decimal comma reads as the cell reads it.
    EXPECT_EQ(out[5].x_text, convert_rows("UTM", "Geographic (Decimal Degrees)", 18, "Norte",
                                          std::vector<RowTexts>{{"500000.5", "1"}})[0].x_text);
    // A failed row writes no output text.
    EXPECT_TRUE(out[3].x_text.isEmpty());

    // The first row has N on the x cell and W on the y cell, so it is skipped. The swapped row
    // converts: 99°8′0″W = -99.133333 and 19 + 25/60 + 57.36/3600 = 19.432600.
    const std::vector<RowTexts> dms = {{"19 25 57.36 N", "99 8 0 W"}, {"99 8 0 W", "19 25 57.36 N"}};
    const auto from_dms = convert_rows("Geographic (DMS)", "Geographic (Decimal Degrees)", 14, "Norte", dms);
    EXPECT_EQ(from_dms[0].status, Status::Skipped);  // letters on the wrong axes
    EXPECT_EQ(from_dms[1].status, Status::Converted);
    EXPECT_EQ(from_dms[1].x_text, QStringLiteral("-99.133333"));
    EXPECT_EQ(from_dms[1].y_text, QStringLiteral("19.432600"));
}

TEST(RowConversion, ProjFailuresCarryTheirText) {
    // Easting and northing of 1e12 fail inside the projection step, and the message names both
    // EPSG codes.
    const std::vector<RowTexts> rows = {{"1e12", "1e12"}, {"-75", "10"}};
    const auto out = convert_rows("UTM", "Geographic (Decimal Degrees)", 18, "Norte", rows);
    EXPECT_EQ(out[0].status, Status::Failed);
    EXPECT_TRUE(out[0].error.startsWith(QStringLiteral("Error transformando coordenadas de EPSG:32618 a EPSG:4326: ")))
        << out[0].error.toStdString();

    // Zone -1 in the north builds code 32600 + (-1) = 32599, which fails for each row that reaches
    // the transform.
    const auto bad_zone = convert_rows("Geographic (Decimal Degrees)", "UTM", -1, "Norte", rows);
    EXPECT_EQ(bad_zone[1].status, Status::Failed);
    EXPECT_TRUE(bad_zone[1].error.contains(QStringLiteral("EPSG:32599")));

    // A longitude of 1e300 fails on its way into DMS.
    const std::vector<RowTexts> huge = {{"1e300", "1"}};
    const auto to_dms = convert_rows("Geographic (Decimal Degrees)", "Geographic (DMS)", 18, "Norte", huge);
    EXPECT_EQ(to_dms[0].status, Status::Failed);
}

// System names must match exactly, so "utm" throws before any row is read. An empty row list
// returns an empty result without throwing.
TEST(RowConversion, UnknownSystemNames) {
    const std::vector<RowTexts> rows = {{"1", "2"}};
    EXPECT_THROW(convert_rows("utm", "UTM", 18, "Norte", rows), terravant::core::InvalidCoordinateSystemError);
    EXPECT_THROW(transform_rows("UTM", "WGS84", 18, "Norte", rows), terravant::core::InvalidCoordinateSystemError);
    EXPECT_TRUE(convert_rows("UTM", "Web Mercator", 18, "Norte", {}).empty());
}

// Values no system can hold fail their row with a message instead of being written.
TEST(RowConversion, OutOfRangeValuesFailTheirRow) {
    const QString dd = QStringLiteral("Geographic (Decimal Degrees)");
    const QString dms = QStringLiteral("Geographic (DMS)");
    const QString wm = QStringLiteral("Web Mercator");
    const QString lon_range = QStringLiteral("Longitud fuera de rango (-180 a 180): ");
    const QString lat_range = QStringLiteral("Latitud fuera de rango (-90 a 90): ");
    const QString wm_range = QStringLiteral("Latitud fuera del alcance de Web Mercator (-85.0511 a 85.0511): ");
    // Each case converts one row with the hemisphere fixed to north. error is compared only as a
    // prefix, so a case can give just the start of the message.
    struct Case {
        const char* name;
        QString from, to;
        int zone;
        RowTexts row;
        Status status;
        QString error;  // for Failed
        QString x_text, y_text;  // for Converted
    };
    // DMS errors quote the cell as typed. Decimal-degree errors into Web Mercator print the value
    // to six decimals, for example 85°3′5″ = 85 + 3/60 + 5/3600 = 85.051389. "O" is accepted as
    // the west letter, and values exactly at ±180 or ±90 still convert.
    const std::vector<Case> cases = {
        {"dms latitude beyond 90", dms, dd, 18, {"99 0 0 W", "90°30'00\"N"}, Status::Failed,
         lat_range + QString::fromUtf8("90°30'00\"N"), {}, {}},
        {"dms degrees beyond 90", dms, dd, 18, {"99 0 0 W", "95 0 0 S"}, Status::Failed, lat_range + "95 0 0 S",
         {}, {}},
        {"dms longitude beyond 180", dms, dd, 18, {"180°30'00\"E", "0 0 0 N"}, Status::Failed,
         lon_range + QString::fromUtf8("180°30'00\"E"), {}, {}},
        {"dms at the limits", dms, dd, 18, {"180 0 0 O", "90 0 0 S"}, Status::Converted, {}, "-180.000000",
         "-90.000000"},
        {"dms that does not read is still skipped", dms, dd, 18, {"abc", "19 0 0 N"}, Status::Skipped, {}, {}, {}},
        {"dms letters on the wrong axes are still skipped", dms, dd, 18, {"19 0 0 N", "99 0 0 W"},
         Status::Skipped, {}, {}, {}},
        {"degrees beyond 90 into dms", dd, dms, 18, {"-75", "95"}, Status::Failed, lat_range + "95", {}, {}},
        {"degrees beyond 180 into dms", dd, dms, 18, {"181", "0"}, Status::Failed, lon_range + "181", {}, {}},
        {"degrees at the limits into dms", dd, dms, 18, {"180", "-90"}, Status::Converted, {},
         QString::fromUtf8("180°00'00.00\"E"), QString::fromUtf8("90°00'00.00\"S")},
        {"degrees beyond web mercator", dd, wm, 18, {"-75", "85.06"}, Status::Failed, wm_range + "85.060000", {}, {}},
        {"degrees within web mercator", dd, wm, 18, {"-75", "-85.05"}, Status::Converted, {}, "-8348961.81",
         "-20036051.92"},
        {"dms beyond web mercator", dms, wm, 18, {"75 0 0 W", "85 3 5 N"}, Status::Failed,
         wm_range + "85.051389", {}, {}},
        {"utm beyond web mercator", "UTM", wm, 33, {"500000", "9700000"}, Status::Failed, wm_range, {}, {}},
        {"web mercator edge stays", wm, wm, 18, {"0", "20037508.34"}, Status::Converted, {}, "0.00", "20037508.34"},
    };
    // SCOPED_TRACE attaches the case name to any failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RowTexts> rows = {c.row};
        const auto out = convert_rows(c.from, c.to, c.zone, QStringLiteral("Norte"), rows);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].status, c.status) << out[0].error.toStdString();
        // A failed row must leave both output texts empty, not a half-written pair.
        if (c.status == Status::Failed) {
            EXPECT_TRUE(out[0].error.startsWith(c.error)) << out[0].error.toStdString();
            EXPECT_TRUE(out[0].x_text.isEmpty() && out[0].y_text.isEmpty());
        }
        if (c.status == Status::Converted) {
            EXPECT_EQ(out[0].x_text, c.x_text);
            EXPECT_EQ(out[0].y_text, c.y_text);
        }
    }
}
