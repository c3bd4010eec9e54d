// Rows of table texts to UTM coordinates and numbered features, checked against PROJ's
// own command-line tool.
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "core/exceptions.h"
#include "core/table_features.h"

namespace {

using terravant::core::build_table_features;
using terravant::core::CoordList;
using terravant::core::table_rows_to_utm;
using terravant::utils::RowTexts;

// The four system names, compared by equality when choosing which good row to build and passed as
// the system argument of table_rows_to_utm.
const QString kUtm = QStringLiteral("UTM");
const QString kDecimal = QStringLiteral("Geographic (Decimal Degrees)");
const QString kDms = QStringLiteral("Geographic (DMS)");
const QString kMercator = QStringLiteral("Web Mercator");

// (easting, northing) from cs2cs for one "a b" input line in `from`'s axis order.
std::pair<double, double> cs2cs(const QString& from, const QString& to, const QString& input) {
    // cs2cs is started with nine-decimal output, fed one line, and its first two output fields are
    // read back. If the program does not start, its output is empty and the NaN branch below is
    // taken.
    QProcess p;
    p.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.9f"), from, to});
    p.waitForStarted();
    p.write((input + QLatin1Char('\n')).toUtf8());
    // Closing stdin lets cs2cs see end of input and exit. Without it, waitForFinished would sit
    // out its default timeout with the process still reading.
    p.closeWriteChannel();
    p.waitForFinished();
    // simplified() turns the tab and newline in cs2cs's "e\tn h" output into single spaces, so the
    // split yields easting, northing and height. The height is ignored.
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (parts.size() < 2) ADD_FAILURE() << "cs2cs gave no answer for " << input.toStdString();
    // ADD_FAILURE does not stop the test, so NaN is returned to make the caller's EXPECT_NEAR fail
    // rather than compare against garbage.
    if (parts.size() < 2) return {NAN, NAN};
    return {parts[0].toDouble(), parts[1].toDouble()};
}

// Surrounding spaces are trimmed, and exponent ("5e5") and leading plus signs are accepted.
// out.rows records the source index of each coordinate.
TEST(TableRowsToUtm, UtmRowsAreReadAsTheyAre) {
    const std::vector<RowTexts> rows = {{QStringLiteral(" 500000 "), QStringLiteral("4000000")},
                                        {QStringLiteral("5e5"), QStringLiteral("+4000000.25")}};
    // The second UtmZone field marks the southern hemisphere, as the zone 18 test below pairs true
    // with EPSG:32718 and "Sur".
    const auto out = table_rows_to_utm(rows, kUtm, terravant::core::UtmZone{14, false});
    ASSERT_EQ(out.coords.size(), 2u);
    EXPECT_EQ(out.coords[0].x, 500000.0);
    EXPECT_EQ(out.coords[0].y, 4000000.0);
    EXPECT_EQ(out.coords[1].y, 4000000.25);
    EXPECT_EQ(out.rows, (std::vector<int>{0, 1}));
    EXPECT_TRUE(out.warnings.empty());
}

// Each case: the system, the X and Y texts of row 1 (row 0 and row 2 are good), and
// whether row 1 is left out with a warning or silently.
struct BadRow {
    // Also becomes the test name through the instantiation lambda, so it may hold only letters,
    // digits and underscores.
    const char* name;
    QString system;
    QString x;
    QString y;
    // True means exactly one warning, at row 1, with a non-empty message. False means the row is
    // dropped and no warning is produced.
    bool warned;
};

class TableRowsBadInput : public ::testing::TestWithParam<BadRow> {};

TEST_P(TableRowsBadInput, RowIsLeftOutAndTheOthersCount) {
    const BadRow& c = GetParam();
    // The good row is written in the same system as the bad one, so rows 0 and 2 convert. The DMS
    // and decimal samples are the same place: 99 + 7/60 + 59.52/3600 = 99.1332 and 19 + 25/60 +
    // 57.36/3600 = 19.4326.
    const bool dms = c.system == kDms;
    const bool degrees = c.system == kDecimal;
    const RowTexts good = dms       ? RowTexts{QStringLiteral("99°07'59.52\"W"), QStringLiteral("19°25'57.36\"N")}
                          : degrees ? RowTexts{QStringLiteral("-99.1332"), QStringLiteral("19.4326")}
                          : c.system == kMercator
                              ? RowTexts{QStringLiteral("-11035470.0"), QStringLiteral("2206914.0")}
                              : RowTexts{QStringLiteral("500000"), QStringLiteral("4000000")};
    // The bad row sits between two good ones. This checks that it is skipped and that row 2 keeps
    // its own index, giving rows {0, 2}.
    const std::vector<RowTexts> rows = {good, {c.x, c.y}, good};
    const auto out = table_rows_to_utm(rows, c.system, terravant::core::UtmZone{14, false});

    EXPECT_EQ(out.rows, (std::vector<int>{0, 2}));
    // Every kept coordinate must be finite, so no NaN or infinity from a bad neighbour can slip
    // into the output.
    for (const auto& coord : out.coords) EXPECT_TRUE(std::isfinite(coord.x) && std::isfinite(coord.y));
    if (c.warned) {
        ASSERT_EQ(out.warnings.size(), 1u);
        EXPECT_EQ(out.warnings[0].row, 1);
        EXPECT_FALSE(out.warnings[0].message.isEmpty());
    } else {
        EXPECT_TRUE(out.warnings.empty());
    }
}

// Ten thousand nines, an integer far beyond the double range. It is a warned case in UTM and a
// silent one in DMS.
const QString kLong = QString(10000, QLatin1Char('9'));

// A blank text on either axis drops the row silently, even when the other text is bad
// ("bad_x_blank_y"). The DMS cases listed here are all silent, while numeric failures, including
// NaN, infinity, overflow, non-ASCII digits and embedded NUL, warn.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableRowsBadInput,
    ::testing::Values(
        BadRow{"letters", kUtm, QStringLiteral("abc"), QStringLiteral("4000000"), true},
        BadRow{"letters_in_y", kUtm, QStringLiteral("500000"), QStringLiteral("abc"), true},
        BadRow{"comma_and_point", kUtm, QStringLiteral("500,000.5"), QStringLiteral("4000000"), true},
        BadRow{"two_decimal_commas", kDecimal, QStringLiteral("-99,1,3"), QStringLiteral("19"), true},
        BadRow{"nan", kUtm, QStringLiteral("nan"), QStringLiteral("4000000"), true},
        BadRow{"inf", kUtm, QStringLiteral("500000"), QStringLiteral("-inf"), true},
        BadRow{"overflow", kUtm, QStringLiteral("1e999"), QStringLiteral("4000000"), true},
        BadRow{"ten_thousand_digits", kUtm, kLong, QStringLiteral("4000000"), true},
        BadRow{"arabic_indic_digits", kUtm, QString::fromUtf8("٥٠٠٠٠٠"), QStringLiteral("4000000"), true},
        BadRow{"fullwidth_digits", kDecimal, QString::fromUtf8("－９９"), QStringLiteral("19"), true},
        BadRow{"nul", kUtm, QStringLiteral("500000") + QChar(0) + QStringLiteral("1"), QStringLiteral("4000000"),
               true},
        BadRow{"blank_x", kUtm, QStringLiteral("   "), QStringLiteral("4000000"), false},
        BadRow{"bad_x_blank_y", kUtm, QStringLiteral("abc"), QString(), false},
        BadRow{"degrees_overflow", kDecimal, QStringLiteral("1e999"), QStringLiteral("19"), true},
        BadRow{"latitude_beyond_pole", kDecimal, QStringLiteral("-99"), QStringLiteral("95"), true},
        BadRow{"mercator_nan", kMercator, QStringLiteral("nan"), QStringLiteral("0"), true},
        BadRow{"dms_wrong_axis_letter", kDms, QStringLiteral("99°07'59.52\"W"), QStringLiteral("19°25'57.36\"E"),
               false},
        BadRow{"dms_latitude_in_x", kDms, QStringLiteral("19°25'57.36\"N"), QStringLiteral("19°25'57.36\"N"),
               false},
        BadRow{"dms_garbage", kDms, kLong, QStringLiteral("19°25'57.36\"N"), false},
        BadRow{"dms_nul", kDms, QStringLiteral("99°07'") + QChar(0) + QStringLiteral("59.52\"W"),
               QStringLiteral("19°25'57.36\"N"), false}),
    [](const ::testing::TestParamInfo<BadRow>& info) { return std::string(info.param.name); });

// The warning quotes the offending text verbatim inside single quotes.
TEST(TableRowsToUtm, NotANumberMessageNamesTheText) {
    const std::vector<RowTexts> rows = {{QStringLiteral("abc"), QStringLiteral("1")}};
    const auto out = table_rows_to_utm(rows, kUtm, terravant::core::UtmZone{14, false});
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0].message, QStringLiteral("could not convert string to float: 'abc'"));
}

// Geographic and Web Mercator rows land where cs2cs puts them, in the zone and
// hemisphere asked for.
TEST(TableRowsToUtm, TransformsMatchCs2cs) {
    // peer_input is written in peer_from's axis order. EPSG:4326 takes latitude first in cs2cs, so
    // longitude -75, latitude -10 becomes "-10 -75".
    struct Case {
        QString system;
        RowTexts row;
        QString peer_from;
        QString peer_input;
    };
    // The DMS case checks both notations. 75°30'00.00"W is -75.5, and "10 15 36.00 S" is -(10 +
    // 15/60 + 36/3600) = -10.26, matching its peer input.
    const std::vector<Case> cases = {
        {kDecimal, {QStringLiteral("-75.0"), QStringLiteral("-10.0")}, QStringLiteral("EPSG:4326"),
         QStringLiteral("-10 -75")},
        {kDms, {QStringLiteral("75°30'00.00\"W"), QStringLiteral("10 15 36.00 S")}, QStringLiteral("EPSG:4326"),
         QStringLiteral("-10.26 -75.5")},
        {kMercator, {QStringLiteral("-8348961.81"), QStringLiteral("-1118889.97")}, QStringLiteral("EPSG:3857"),
         QStringLiteral("-8348961.81 -1118889.97")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.toStdString());
        const std::vector<RowTexts> rows = {c.row};
        const auto out = table_rows_to_utm(rows, c.system, terravant::core::UtmZone{18, true});
        ASSERT_EQ(out.coords.size(), 1u);
        // Every case is compared with cs2cs's zone 18 south projection, to within a millimetre.
        const auto [e, n] = cs2cs(c.peer_from, QStringLiteral("EPSG:32718"), c.peer_input);
        EXPECT_NEAR(out.coords[0].x, e, 1e-3);
        EXPECT_NEAR(out.coords[0].y, n, 1e-3);
        EXPECT_GT(out.coords[0].y, 8e6);  // southern false northing: EPSG:32718, not 32618
    }
}

// Only the filled row 0 warns. The all-empty row 1 is skipped silently, so one warning comes out
// for two rows.
TEST(TableRowsToUtm, UnknownSystemLeavesEveryFilledRowOutWithAWarning) {
    const std::vector<RowTexts> rows = {{QStringLiteral("1"), QStringLiteral("2")}, {QString(), QString()}};
    const auto out = table_rows_to_utm(rows, QStringLiteral("Lambert"), terravant::core::UtmZone{14, false});
    EXPECT_TRUE(out.coords.empty());
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0].row, 0);
}

// ---- numbering and problems ----

std::vector<std::pair<int, QString>> ids_and_types(const terravant::core::CoordinateManager& m) {
    // Pairs each feature's id with its display name, so numbering and kind are checked together in
    // order.
    std::vector<std::pair<int, QString>> out;
    for (const auto& f : m.get_features()) out.emplace_back(f.id, terravant::core::geometry_kind_name(f.type));
    return out;
}

TEST(BuildTableFeatures, NumbersPointsThenPolylineThenPolygon) {
    const CoordList four = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    // The three flags ask for points, a polyline and a polygon. Each point is numbered first (1 to
    // 4), then the polyline (5), then the polygon (6). Zone 18 south is stored as zone 18,
    // hemisphere "Sur".
    const auto all = build_table_features(four, true, true, true, terravant::core::UtmZone{18, true});
    EXPECT_TRUE(all.problems.empty());
    EXPECT_EQ(ids_and_types(all.manager),
              (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Punto")},
                                                    {2, QStringLiteral("Punto")},
                                                    {3, QStringLiteral("Punto")},
                                                    {4, QStringLiteral("Punto")},
                                                    {5, QStringLiteral("Polilínea")},
                                                    {6, QStringLiteral("Polígono")}}));
    EXPECT_EQ(all.manager.hemisphere, QStringLiteral("Sur"));
    EXPECT_EQ(all.manager.zone, 18);
    // The polygon's ring stays open: the same four vertices, the first not repeated.
    EXPECT_EQ(all.manager.features[5].points(), four);
    // features[2] is the third point, holding only the third coordinate.
    EXPECT_EQ(all.manager.features[2].points(), (CoordList{{2, 2}}));

    // With only the polygon asked for, numbering starts at 1 for it.
    const auto polygon_only = build_table_features(four, false, false, true, terravant::core::UtmZone{14, false});
    EXPECT_EQ(ids_and_types(polygon_only.manager),
              (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Polígono")}}));
}

TEST(BuildTableFeatures, TooFewCoordinatesGiveInsufficientDataAndTheRestIsBuilt) {
    struct Case {
        CoordList coords;
        bool polyline;
        bool polygon;
        QStringList messages;
    };
    // A geometry with too few coordinates adds a problem instead of a feature. The polyline's
    // problem comes before the polygon's, and an empty list yields no problems at all.
    const std::vector<Case> cases = {
        {{{1, 1}, {2, 2}}, false, true, {QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono")}},
        {{{1, 1}}, true, false, {QStringLiteral("Se necesitan al menos 2 coordenadas para una Polilínea")}},
        {{{1, 1}},
         true,
         true,
         {QStringLiteral("Se necesitan al menos 2 coordenadas para una Polilínea"),
          QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono")}},
        {{}, true, true, {}},
    };
    for (const Case& c : cases) {
        // Points are always requested here, so the feature count equals the coordinate count
        // whatever else failed, and ids run 1, 2, ... without gaps.
        const auto built = build_table_features(c.coords, true, c.polyline, c.polygon, terravant::core::UtmZone{14, false});
        QStringList messages;
        for (const auto& p : built.problems) {
            EXPECT_EQ(p.level, terravant::utils::LogLevel::Warning);
            // Each problem carries a stored exception. Rethrowing it is the way to check its type
            // and read its user-facing message.
            try {
                std::rethrow_exception(p.error);
            } catch (const terravant::core::InsufficientDataError& e) {
                messages << e.message;
            } catch (...) {
                ADD_FAILURE() << "not an InsufficientDataError";
            }
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(built.manager.features.size(), c.coords.size());  // the points are still there
        for (std::size_t i = 0; i < built.manager.features.size(); ++i)
            EXPECT_EQ(built.manager.features[i].id, static_cast<int>(i) + 1);
    }
    // log_message is a separate text from the exception's message, checked here for each geometry
    // kind.
    EXPECT_EQ(build_table_features({{1, 1}}, false, true, false, {}, 14).problems[0].log_message,
              QStringLiteral("Insufficient coordinates for polyline"));
    EXPECT_EQ(build_table_features({{1, 1}}, false, false, true, {}, 14).problems[0].log_message,
              QStringLiteral("Insufficient coordinates for polygon"));
}

}  // namespace
