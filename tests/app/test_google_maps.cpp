// Where "Abrir en Google Maps" opens, and with what address.
#include "app/google_maps.h"
#include "app_helpers.h"
#include "core/exceptions.h"

using namespace terravant;

namespace {

// The system name used for decimal degrees, shared by both tests.
const QString kDd = QStringLiteral("Geographic (Decimal Degrees)");

// Each pair is (x, y); for a geographic system x is the longitude, as the URL order q=lat,lng in
// the first case shows.
std::vector<utils::RowTexts> rows(std::initializer_list<std::pair<const char*, const char*>> texts) {
    std::vector<utils::RowTexts> out;
    for (const auto& [x, y] : texts) out.push_back({QString::fromUtf8(x), QString::fromUtf8(y)});
    return out;
}

}  // namespace

TEST(GoogleMaps, TheMeanPositionOfTheRowsShown) {
    struct Case {
        const char* name;
        std::vector<utils::RowTexts> shown;
        QString system;
        const char* url;
        int count;
    };
    // Antimeridian: 179.5 and -179.5 meet at ±180 rather than averaging to 0, and the latitude is
    // (-17 + -16) / 2 = -16.5; the URL gives the longitude as -180.0.
    const std::vector<Case> cases = {
        {"one point", rows({{"-99.5", "19.25"}}), kDd, "https://www.google.com/maps?q=19.25,-99.5", 1},
        {"blank rows are skipped", rows({{" -99.5 ", "19.25"}, {"", ""}, {"-98", ""}}), kDd,
         "https://www.google.com/maps?q=19.25,-99.5", 1},
        {"a line across the antimeridian opens at 180°, not near Greenwich",
         rows({{"179.5", "-17"}, {"-179.5", "-16"}}), kDd, "https://www.google.com/maps?q=-16.5,-180.0", 2},
        {"DMS", rows({{"99°30'00.00\"W", "19°15'00.00\"N"}}), QStringLiteral("Geographic (DMS)"),
         "https://www.google.com/maps?q=19.25,-99.5", 1},
        // The central meridian of zone 14 on the equator.
        {"UTM", rows({{"500000", "0"}}), QStringLiteral("UTM"), "https://www.google.com/maps?q=0.0,-99.0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone "14" and "Norte" are passed to every case, including the geographic ones.
        const auto target = app::google_maps_target(c.shown, c.system, QStringLiteral("14"), QStringLiteral("Norte"));
        ASSERT_TRUE(target);
        EXPECT_EQ(target->url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url));
        EXPECT_EQ(target->count, c.count);
    }
}

TEST(GoogleMaps, NoDataAndRowsThatCannotBeConverted) {
    EXPECT_FALSE(app::google_maps_target({}, kDd, QStringLiteral("14"), QStringLiteral("Norte")));
    // Blank rows are skipped, so rows that are all blank give no target even with an empty zone
    // text.
    EXPECT_FALSE(app::google_maps_target(rows({{"", "1"}, {" ", " "}}), kDd, {}, QStringLiteral("Norte")));
    // One row that cannot be parsed throws ValueError instead of being skipped.
    EXPECT_THROW(app::google_maps_target(rows({{"-99", "19"}, {"abc", "19"}}), kDd, {}, QStringLiteral("Norte")),
                 core::ValueError);
    // Only some std::exception is required for a zone text that is no number.
    EXPECT_THROW(app::google_maps_target(rows({{"500000", "0"}}), QStringLiteral("UTM"), QStringLiteral("x"),
                                         QStringLiteral("Norte")),
                 std::exception)
        << "a zone text that is no zone";
}

TEST(GoogleMaps, TheAddressHoldsTheShortestTexts) {
    EXPECT_EQ(app::google_maps_url(-12.0464, -77.0428).toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.google.com/maps?q=-12.0464,-77.0428"));
    // 0.1 + 0.2 prints with 17 significant digits, the shortest text that reads back as the same
    // double, while the whole number 5 is written as "5.0".
    EXPECT_EQ(app::google_maps_url(0.1 + 0.2, 5).toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.google.com/maps?q=0.30000000000000004,5.0"));
}
