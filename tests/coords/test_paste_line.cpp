// Reading one clipboard line for a table in a given system: separators, IDs in front,
// decimal commas, DMS texts, and lines that must be refused rather than misplaced.
#include "core/clipboard_rows.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

using terravant::core::parse_paste_line;
using terravant::core::PasteLine;
using terravant::utils::CoordinateSystemType;
using Kind = PasteLine::Kind;

// Each case gives a line, the table's system, the expected kind and the x and y texts. Zone 14
// north supplies the UTM ranges.
TEST(PasteLine, ReadsPairsByTheTablesSystem) {
    const auto utm = CoordinateSystemType::UTM;
    const auto dd = CoordinateSystemType::GEOGRAPHIC_DD;
    const auto dms = CoordinateSystemType::GEOGRAPHIC_DMS;
    const auto wm = CoordinateSystemType::WEB_MERCATOR;
    struct Case {
        const char* name;
        CoordinateSystemType system;
        const char* line;  // UTF-8
        Kind kind;
        const char* x;
        const char* y;
    };
    // Tab, semicolon and blank fields allow decimal commas, rewritten as points (500000,5 →
    // 500000.5). A line with only commas splits at every comma, so "500000,5" is x 500000 and y 5.
    // In degrees, "7\t10.5\t20.5" takes the last two fields, while "-99.1332\t19.4326\t45" takes
    // the first two. DMS text comes back as typed, decimal comma included. Latitude-first lines,
    // the wrong notation for the system, four fields, and comma- or blank-grouped thousands are
    // refused as NotNumeric.
    const std::vector<Case> cases = {
        {"comma pair", utm, "500000,4000000", Kind::Pair, "500000", "4000000"},
        {"tab pair, blanks around", utm, " 500000 \t 4000000 ", Kind::Pair, "500000", "4000000"},
        {"semicolon pair", utm, "500000;4000000", Kind::Pair, "500000", "4000000"},
        {"id, x, y copied from the table", utm, "1\t500000\t4000000", Kind::Pair, "500000", "4000000"},
        {"text id", utm, "P1\t500000.25\t4000000.5", Kind::Pair, "500000.25", "4000000.5"},
        {"empty id cell", utm, "\t500000\t4000000", Kind::Pair, "500000", "4000000"},
        {"id in a semicolon csv line", utm, "P1;500000;4000000", Kind::Pair, "500000", "4000000"},
        {"id in a comma line", utm, "P1,500000,4000000", Kind::Pair, "500000", "4000000"},
        {"decimal commas in tab fields", utm, "500000,5\t4000000,25", Kind::Pair, "500000.5", "4000000.25"},
        {"decimal commas in a semicolon csv", utm, "P7;500000,5;4000000,25", Kind::Pair, "500000.5", "4000000.25"},
        {"a comma line cuts at commas", utm, "500000,5", Kind::Pair, "500000", "5"},
        {"trailing separator", utm, "P1;500000;4000000;", Kind::Pair, "500000", "4000000"},
        {"x, y, elevation", utm, "500000\t4000000\t2300", Kind::Pair, "500000", "4000000"},
        {"degrees with an id", dd, "1\t-99.1332\t19.4326", Kind::Pair, "-99.1332", "19.4326"},
        {"degrees, id and both pairs in range", dd, "7\t10.5\t20.5", Kind::Pair, "10.5", "20.5"},
        {"degrees with a small elevation", dd, "-99.1332\t19.4326\t45", Kind::Pair, "-99.1332", "19.4326"},
        {"degrees with decimal commas", dd, "P1;-99,1332;19,4326", Kind::Pair, "-99.1332", "19.4326"},
        {"dms pair", dms, "99°07'59.52\"W\t19°25'57.36\"N", Kind::Pair, "99°07'59.52\"W", "19°25'57.36\"N"},
        {"dms with id and decimal comma", dms, "P1;99°07'59,52\"O;19°25'57,36\"N", Kind::Pair,
         "99°07'59,52\"O", "19°25'57,36\"N"},
        {"dms comma pair", dms, "99 07 59.52 W, 19 25 57.36 N", Kind::Pair, "99 07 59.52 W", "19 25 57.36 N"},
        {"web mercator with an id", wm, "A-3\t-11035000\t2206000", Kind::Pair, "-11035000", "2206000"},
        // blanks: one or several spaces, as a text file or an e-mail holds them
        {"space pair", utm, "500200.5 4000000.25", Kind::Pair, "500200.5", "4000000.25"},
        {"id and a pair, several spaces", utm, "7   500200.5  4000000.25", Kind::Pair, "500200.5", "4000000.25"},
        {"blank pair with decimal commas", utm, "500200,5 4000000,25", Kind::Pair, "500200.5", "4000000.25"},
        {"blank line with id and decimal commas", utm, "P7 500200,5 4000000,25 ", Kind::Pair, "500200.5",
         "4000000.25"},
        {"degrees after blanks", dd, "  -99.1332 19.4326", Kind::Pair, "-99.1332", "19.4326"},
        {"dms pair between blanks", dms, "99°07'59.52\"W 19°25'57.36\"N", Kind::Pair, "99°07'59.52\"W",
         "19°25'57.36\"N"},
        {"comma pair with a blank after the comma", utm, "500000, 4000000", Kind::Pair, "500000", "4000000"},
        {"blank line", utm, "  \t ", Kind::Blank, "", ""},
        {"one value", utm, "500000", Kind::TooFewFields, "", ""},
        {"one value and a trailing tab", utm, "500000\t", Kind::TooFewFields, "", ""},
        // refused, never a value in the wrong column
        {"latitude first", dd, "19.4326, -99.1332", Kind::NotNumeric, "", ""},
        {"dms latitude first", dms, "19°25'57.36\"N\t99°07'59.52\"W", Kind::NotNumeric, "", ""},
        {"numbers in a dms table", dms, "-99.1332\t19.4326", Kind::NotNumeric, "", ""},
        {"dms in a degree table", dd, "99°07'59.52\"W\t19°25'57.36\"N", Kind::NotNumeric, "", ""},
        {"easting out of the zone's range", utm, "1\t500000", Kind::NotNumeric, "", ""},
        {"id, x, y, z", utm, "1\t500000\t500000\t2600", Kind::NotNumeric, "", ""},
        {"thousands separators", utm, "1,234.5\t4000000", Kind::NotNumeric, "", ""},
        {"one decimal-comma value before a tab", utm, "500000,5\t", Kind::TooFewFields, "", ""},
        {"letters", utm, "abc\tdef", Kind::NotNumeric, "", ""},
        {"letters between blanks", utm, "abc def", Kind::NotNumeric, "", ""},
        {"id, x, y, z between blanks", utm, "1 500000 4000000 2600", Kind::NotNumeric, "", ""},
        {"blank-separated thousands", utm, "500 200,5 4000000", Kind::NotNumeric, "", ""},
        {"blank-grouped thousands after a tab", utm, "500000\t1 000,5", Kind::NotNumeric, "", ""},
        {"degrees beyond the range", dd, "-99.1\t95", Kind::NotNumeric, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same zone, so range checks differ only by system.
        const PasteLine p = parse_paste_line(QString::fromUtf8(c.line), c.system, {14, false});
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.x, QString::fromUtf8(c.x));
        EXPECT_EQ(p.y, QString::fromUtf8(c.y));
    }
}

// A line refused for its range says which range, in the table's zone; one that does not
// read as numbers says nothing more.
TEST(PasteLine, RefusedRangesAreNamed) {
    // Each case pairs a line with the table's zone and the exact problem text expected.
    const auto utm = CoordinateSystemType::UTM;
    struct Case {
        const char* line;
        terravant::core::UtmZone zone;
        const char* problem;
    };
    // The problem names the axis, the valid range with thousands commas, and the zone with its
    // hemisphere. The traced ranges are eastings 100,000–900,000, northings 0–10,000,000 in a
    // northern zone, and 1,000,000–10,500,000 in the southern zone shown. A line with letters
    // leaves the problem empty even when another field, 950000 here, is out of range.
    const std::vector<Case> cases = {
        {"950000\t8500000", {18, true}, "UTM Este (X): Rango válido 100,000 - 900,000 (zona 18 Sur)"},
        {"P4\t500000\t10600000", {17, true}, "UTM Norte (Y): Rango válido 1,000,000 - 10,500,000 (zona 17 Sur)"},
        {"500000;-1", {14, false}, "UTM Norte (Y): Rango válido 0 - 10,000,000 (zona 14 Norte)"},
        {"abc\t950000", {18, true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PasteLine p = parse_paste_line(QString::fromUtf8(c.line), utm, c.zone);
        EXPECT_EQ(p.kind, Kind::NotNumeric);
        EXPECT_EQ(p.problem, QString::fromUtf8(c.problem));
    }
}

// The one-argument reading stays as it was for callers that have not moved.
TEST(PasteLine, OldReadingIsUnchanged) {
    // Without a system and a zone, the first two fields become x and y even when the first is an
    // ID, and decimal commas in tab fields are refused.
    const PasteLine id_first = parse_paste_line(QStringLiteral("1\t500000\t4000000"));
    EXPECT_EQ(id_first.kind, Kind::Pair);
    EXPECT_EQ(id_first.x, QStringLiteral("1"));
    EXPECT_EQ(id_first.y, QStringLiteral("500000"));
    EXPECT_EQ(parse_paste_line(QStringLiteral("500000,5\t4000000,25")).kind, Kind::NotNumeric);
}
