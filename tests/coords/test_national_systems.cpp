// The official grids offered first in the system chooser, as PROJ's database knows them.
#include <gtest/gtest.h>

#include <set>

#include "core/national_systems.h"
#include "utils/proj_catalogue.h"

using terravant::core::national_systems;
namespace utils = terravant::utils;

// Walks the chooser's country list. Each country needs at least one system. Each code may appear
// once across all countries, since set::insert reports false on a repeat. Each code must resolve
// in PROJ's catalogue with a name, an area of use, and a south bound below the north bound.
TEST(NationalSystems, EveryListedSystemIsKnownWithItsAreaOfUse) {
    std::set<int> seen;
    for (const auto& country : national_systems()) {
        SCOPED_TRACE(country.country.toStdString());
        EXPECT_FALSE(country.systems.empty());
        for (const auto& system : country.systems) {
            EXPECT_TRUE(seen.insert(system.code).second) << system.code << " listed twice";
            const auto entry = utils::crs_entry(system.code);
            ASSERT_TRUE(entry.has_value()) << system.code;
            EXPECT_FALSE(entry->name.isEmpty());
            EXPECT_FALSE(entry->area.isEmpty());
            EXPECT_LT(entry->south, entry->north);
        }
    }
    // crs_entry gives nullopt for codes absent from the catalogue, 0 included.
    EXPECT_EQ(utils::crs_entry(9377)->name, QStringLiteral("MAGNA-SIRGAS / Origen-Nacional"));
    EXPECT_FALSE(utils::crs_entry(99999).has_value());
    EXPECT_FALSE(utils::crs_entry(0).has_value());
}

// Old datums shift hundreds of metres with a stated accuracy of metres; frames PROJ holds
// equal to WGS 84 shift nothing and say nothing.
TEST(NationalSystems, AccuracyNoticeForOldDatumsOnly) {
    // Pairs a code with the prefix its notice must start with.
    const struct {
        int code;
        const char* notice;  // "" for none
    } cases[] = {
        {24877, "transformación PSAD56 → WGS 84: exactitud ±"},
        {24878, "transformación PSAD56 → WGS 84: exactitud ±"},
        {24818, "transformación PSAD56 → WGS 84: exactitud ±"},
        {23030, "transformación ED50 → WGS 84: exactitud ±"},
        {23028, "transformación ED50 → WGS 84: exactitud ±"},
        {25830, ""},
        {25828, ""},
        {9377, ""},
        {3116, ""},
        {9155, ""},  // PROJ states 22 m for a chain that cancels out: nothing moves
        {32718, ""},
    };
    // *c.notice reads the first character, so an empty literal selects the no-notice branch. With
    // a notice, the shift to WGS 84 must exceed 50 and an accuracy must be present, and the text
    // must end in " m". Without one, the shift must stay under 0.001.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const utils::OperationQuality q = utils::operation_to_wgs84(c.code);
        const QString notice = utils::accuracy_notice(q);
        if (*c.notice) {
            EXPECT_TRUE(notice.startsWith(QString::fromUtf8(c.notice))) << notice.toStdString();
            EXPECT_GT(q.shift, 50.0) << "an old datum is hundreds of metres away";
            ASSERT_TRUE(q.accuracy.has_value());
            EXPECT_TRUE(notice.endsWith(QStringLiteral(" m")));
        } else {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
            EXPECT_LT(q.shift, 0.001);
        }
    }
    // The figure is PROJ's own.
    const utils::OperationQuality psad = utils::operation_to_wgs84(24878);
    EXPECT_EQ(utils::accuracy_notice(psad),
              QStringLiteral("transformación PSAD56 → WGS 84: exactitud ±%1 m").arg(QString::number(*psad.accuracy)));
}

// Traced on one record with a shift of 300. Accuracy 16 gives the ±16 m text. Accuracy 0.05 gives
// no notice at all, despite the large shift. No accuracy gives "desconocida". With a shift of 0,
// the ballpark flag still yields a notice containing "aproximada". A missing grid puts a note
// about the absent grid before the accuracy.
TEST(NationalSystems, NoticeTexts) {
    utils::OperationQuality q;
    q.datum = QStringLiteral("PSAD56");
    q.shift = 300;
    q.accuracy = 16;
    EXPECT_EQ(utils::accuracy_notice(q), QStringLiteral("transformación PSAD56 → WGS 84: exactitud ±16 m"));
    q.accuracy = 0.05;
    EXPECT_EQ(utils::accuracy_notice(q), QString());
    q.accuracy.reset();
    EXPECT_EQ(utils::accuracy_notice(q), QStringLiteral("transformación PSAD56 → WGS 84: exactitud desconocida"));
    q.shift = 0;
    q.ballpark = true;
    EXPECT_TRUE(utils::accuracy_notice(q).contains(QStringLiteral("aproximada")));
    q.ballpark = false;
    q.grid_missing = true;
    q.accuracy = 2;
    EXPECT_EQ(utils::accuracy_notice(q),
              QStringLiteral("transformación PSAD56 → WGS 84: falta la rejilla de la transformación exacta; "
                             "exactitud ±2 m"));
}

// A query may be a code or a code prefix ("937" finds 9377), or words of the name. Name words
// match regardless of case and of the accent, since "bogotá" and "BOGOTA" both find 3116, and
// surrounding blanks are trimmed. The expected code only has to be among the results.
TEST(NationalSystems, SearchByCodeOrByWordsOfTheName) {
    const struct {
        const char* query;
        int expected;  // among the results
    } cases[] = {
        {"9377", 9377}, {"937", 9377}, {"bogotá", 3116}, {"BOGOTA", 3116}, {"magna origen", 9377},
        {"posgar 2007 argentina 3", 5345}, {"  crtm05 ", 5367}, {"psad56 utm 18s", 24878},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto found = utils::search_projected_crs(QString::fromUtf8(c.query));
        ASSERT_FALSE(found.empty());
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const auto& e) { return e.code == c.expected; }));
    }
    // A numeric query returns only codes that begin with those digits.
    const auto by_code = utils::search_projected_crs(QStringLiteral("2531"));
    ASSERT_FALSE(by_code.empty());
    for (const auto& e : by_code) EXPECT_TRUE(QString::number(e.code).startsWith(QStringLiteral("2531")));
    // Blank or unmatched queries return nothing, and the second argument caps the count, here at
    // 5.
    EXPECT_TRUE(utils::search_projected_crs(QStringLiteral("   ")).empty());
    EXPECT_TRUE(utils::search_projected_crs(QStringLiteral("zzzz no existe")).empty());
    EXPECT_EQ(utils::search_projected_crs(QStringLiteral("utm"), 5).size(), 5u);
    // Geographic systems are not grids a table can hold.
    for (const auto& e : utils::search_projected_crs(QStringLiteral("4326"))) EXPECT_NE(e.code, 4326);
}
