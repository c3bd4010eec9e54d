// Coordinate-system names and records, EPSG codes and the DMS notation.
#include "core/exceptions.h"
#include "ui/validation_delegate.h"
#include "utils/coordinate_systems.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <cmath>
#include <limits>

using namespace terravant::utils;

// Names come back in a fixed order, and each record must round-trip from type to record to name
// and back to type. Only UTM asks for a zone, and its zone and hemisphere flags are expected to be
// equal.
TEST(CoordinateSystems, NamesRecordsAndOrder) {
    EXPECT_EQ(coordinate_system_names(),
              (QStringList{"UTM", "Geographic (Decimal Degrees)", "Geographic (DMS)", "Web Mercator"}));
    struct Case {
        CoordinateSystemType type;
        const char* name;
        std::optional<int> epsg;
        bool zone;
        const char* x_label;
        const char* y_label;
    };
    const std::vector<Case> cases = {
        {CoordinateSystemType::UTM, "UTM", std::nullopt, true, "Este (X)", "Norte (Y)"},
        {CoordinateSystemType::GEOGRAPHIC_DD, "Geographic (Decimal Degrees)", 4326, false, "Longitud", "Latitud"},
        {CoordinateSystemType::GEOGRAPHIC_DMS, "Geographic (DMS)", 4326, false, "Longitud (DMS)", "Latitud (DMS)"},
        {CoordinateSystemType::WEB_MERCATOR, "Web Mercator", 3857, false, "X (metros)", "Y (metros)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoordinateSystem& cs = get_coordinate_system_info(c.type);
        EXPECT_EQ(cs.name, QString::fromUtf8(c.name));
        EXPECT_EQ(coordinate_system_name(c.type), cs.name);
        // The name lookup must invert coordinate_system_name for each of the four records.
        EXPECT_EQ(coordinate_system_from_name(cs.name), c.type);
        EXPECT_EQ(cs.epsg, c.epsg);
        EXPECT_EQ(cs.requires_zone, c.zone);
        EXPECT_EQ(cs.requires_hemisphere, c.zone);
        EXPECT_EQ(cs.x_label, QString::fromUtf8(c.x_label));
        EXPECT_EQ(cs.y_label, QString::fromUtf8(c.y_label));
    }
    EXPECT_EQ(COORDINATE_SYSTEMS.size(), 4u);
    // The lookup matches names exactly, so lower-case "utm" finds nothing even though "UTM" is a
    // name.
    EXPECT_FALSE(coordinate_system_from_name(QStringLiteral("utm")).has_value());
}

// Expected codes are 32600 plus the zone for the north and 32700 plus the zone for the south. For
// example, zone 14 "Sur" gives 32714. The hemisphere text is trimmed and case-insensitive. N,
// north and Norte mean north, and the other texts shown, the empty one included, mean south. Zones
// 0, 61 and -1 are not range-checked.
TEST(CoordinateSystems, UtmEpsg) {
    const std::vector<std::tuple<int, QString, int>> cases = {
        {14, "Norte", 32614}, {14, "N", 32614},   {14, "north", 32614}, {14, "NORTE", 32614},
        {14, "Sur", 32714},   {14, "S", 32714},   {14, " Norte ", 32614}, {14, "", 32714},
        {1, "n", 32601},      {60, "Sur", 32760}, {0, "Norte", 32600},  {61, "Norte", 32661},
        {-1, "Sur", 32699},   {std::numeric_limits<int>::max(), "Norte", std::numeric_limits<int>::max()},
        {std::numeric_limits<int>::min(), "Sur", std::numeric_limits<int>::min() + 32700},
    };
    for (const auto& [zone, hemisphere, code] : cases) {
        SCOPED_TRACE(hemisphere.toStdString());
        EXPECT_EQ(get_utm_epsg(zone, hemisphere), code);
    }
}

// Symbol marks, blanks and d/m/s letters all parse, and missing seconds read as 0. parse_dms
// checks shape only, so 60 minutes and 181 degrees still parse. "57." reads as 57, and leading
// zeros are dropped.
TEST(Dms, ParsesTheThreeForms) {
    struct Case {
        const char* text;
        double d, m, s;
        const char* dir;
    };
    const std::vector<Case> cases = {
        {"19°25'57.36\"N", 19, 25, 57.36, "N"},
        {"19° 25' 57.36\" N", 19, 25, 57.36, "N"},
        {"19 25 57.36 N", 19, 25, 57.36, "N"},
        {"19d 25m 57.36s N", 19, 25, 57.36, "N"},
        {"  19°25'57.36\"N  ", 19, 25, 57.36, "N"},
        {"19°25'N", 19, 25, 0.0, "N"},
        {"19d 25m N", 19, 25, 0.0, "N"},
        {"99 8 0 w", 99, 8, 0, "W"},
        {"19°60'00\"N", 19, 60, 0, "N"},
        {"7°00'09.00\"N", 7, 0, 9, "N"},
        {"181 0 0 E", 181, 0, 0, "E"},
        {"19°25'57.\"N", 19, 25, 57, "N"},
        {"0019 0025 57.36 n", 19, 25, 57.36, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedDms p = parse_dms(QString::fromUtf8(c.text));
        EXPECT_EQ(p.degrees, c.d);
        EXPECT_EQ(p.minutes, c.m);
        EXPECT_EQ(p.seconds, c.s);
        // The direction comes back upper-case whatever case was typed.
        EXPECT_EQ(p.direction, QString::fromLatin1(c.dir));
    }
}

// What Spanish keyboards, word processors and other programs write.
TEST(Dms, ReadsMarksLettersAndWordsOfOtherKeyboards) {
    struct Case {
        const char* text;
        double d, m, s;
        const char* dir;
    };
    // A lower-case s glued to the seconds digits is their mark, and a letter must still follow it.
    // After a blank or another seconds mark, s is Sur, and upper-case S glued to the digits is
    // also Sur. "O" and the words Oeste and west map to W.
    const std::vector<Case> cases = {
        {"19º25'57.36\"N", 19, 25, 57.36, "N"},  // ordinal sign for degrees
        {"19˚25'57.36\"N", 19, 25, 57.36, "N"},  // ring above
        {"19°25′57.36″N", 19, 25, 57.36, "N"},  // prime, double prime
        {"19°25’57.36”N", 19, 25, 57.36, "N"},  // typographic quotes
        {"19°25'57.36''N", 19, 25, 57.36, "N"},  // two apostrophes
        {"19°25'57,36\"N", 19, 25, 57.36, "N"},  // decimal comma
        {"19 25 57,36 N", 19, 25, 57.36, "N"},
        {"19 25 57.36N", 19, 25, 57.36, "N"},  // no blank before the letter
        {"99°07'59.52\"O", 99, 7, 59.52, "W"},  // Oeste
        {"99 07 59.52 oeste", 99, 7, 59.52, "W"},
        {"99 07 59.52 Oeste", 99, 7, 59.52, "W"},
        {"99°07'59.52\" WEST", 99, 7, 59.52, "W"},
        {"99°07'59.52\"Este", 99, 7, 59.52, "E"},
        {"99°07'59.52\" east", 99, 7, 59.52, "E"},
        {"19°25'57.36\"Norte", 19, 25, 57.36, "N"},
        {"19 25 57.36 north", 19, 25, 57.36, "N"},
        {"19°25'57.36\" Sur", 19, 25, 57.36, "S"},
        {"19°25'57.36sur", 19, 25, 57.36, "S"},  // the word, not a seconds mark
        {"19 25 57.36 SOUTH", 19, 25, 57.36, "S"},
        {"19d25m57.36sN", 19, 25, 57.36, "N"},  // "s" closes the seconds, N follows
        {"19d 25m 57.36s S", 19, 25, 57.36, "S"},
        {"19°25'57.36\"s", 19, 25, 57.36, "S"},  // after a seconds mark, s is Sur
        {"19 25 57.36 s", 19, 25, 57.36, "S"},  // a lone s after blanks is Sur
        {"19°25'57.36 s", 19, 25, 57.36, "S"},
        {"19°25'57.36S", 19, 25, 57.36, "S"},  // upper case: the letter
        {"19° 25’ N", 19, 25, 0.0, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedDms p = parse_dms(QString::fromUtf8(c.text));
        EXPECT_EQ(p.degrees, c.d);
        EXPECT_EQ(p.minutes, c.m);
        // Seconds written with a decimal comma are compared within a few units in the last place,
        // not bit for bit.
        EXPECT_DOUBLE_EQ(p.seconds, c.s);
        EXPECT_EQ(p.direction, QString::fromLatin1(c.dir));
    }
}

// These texts have the wrong shape: decimal minutes, a sign, no hemisphere, the hemisphere first,
// or anything after it. Any exception other than ValidationError escapes the try and fails the
// test.
TEST(Dms, RefusesOtherForms) {
    const std::vector<const char*> cases = {
        "19°25.5'N", "-19°25'57.36\"N", "", "   ", "N 19 25 57.36", "19°25'57.36\"", "abc", "19,25,57.36,N",
        // an "s" glued to the seconds is their mark: no hemisphere is left
        "19d25m57.36s", "19d 25m 57.36s", "19°25'57.36s", "19 25 57.36s",
        // nothing may follow the hemisphere: a pair pasted into one cell, stray text
        "19°25'57.36\"N 99°07'59.52\"W", "19 25 57.36 N xyz", "19°25'57.36\"Nx", "19°25'57.36\"N.",
        "19°25'57.36\"North-west", "19 25 57.36 No", "19 25 57.36 Sud", "19°25'57.36\"\"N", "19°25'57.36'N",
        "19 25 57.36 \"N",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            parse_dms(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            // Both the message and the details quote the trimmed input, so "   " appears as an
            // empty quote.
            const QString trimmed = QString::fromUtf8(text).trimmed();
            EXPECT_EQ(e.message, QString::fromUtf8("Validación fallida para 'DMS format': ") + trimmed +
                                     QString::fromUtf8(". Formato debe ser como: 19°25'57.36\"N o 19 25 57.36 N"));
            EXPECT_EQ(e.details, QStringLiteral("DMS format=") + trimmed);
        }
    }
}

// A text of the right shape with unreadable seconds fails differently from a shape refusal.
// "57.3.6" raises std::invalid_argument naming the text, and a lone "." raises core::ValueError.
TEST(Dms, SecondsThatAreNotANumberFailAsInvalidNumber) {
    try {
        parse_dms(QStringLiteral("19 25 57.3.6 N"));
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("no es un número: '57.3.6'"));
    }
    EXPECT_THROW(parse_dms(QStringLiteral("19 25 . N")), terravant::core::ValueError);
}

// validate_dms_coordinate reports failures as a false flag with no value. This covers parse
// refusals, bad seconds and the empty text. The range applies to the whole value: 90°30' is
// refused, and so is 89°59'60" because 60 seconds is refused. The letter must belong to the axis:
// N or O on the wrong axis is refused.
TEST(Dms, ValidatesAsLatitudeOrLongitude) {
    struct Case {
        const char* text;
        bool is_longitude;
        std::optional<double> dd;
    };
    const std::vector<Case> cases = {
        {"19°25'57.36\"N", false, 19.4326},
        {"19 25 57.36 N", false, 19.4326},
        {"19d 25m 57.36s N", false, 19.4326},
        {"99 8 0 w", true, -(99 + 8 / 60.0)},
        {"90°00'00\"N", false, 90.0},
        {"90°30'00\"N", false, std::nullopt},  // the whole value counts, not the degrees alone
        {"89°59'60\"N", false, std::nullopt},
        {"180 0 0 W", true, -180.0},
        {"180°30'00\"E", true, std::nullopt},
        {"180 0 0.01 O", true, std::nullopt},
        {"99°07'59.52\"O", true, -99.1332},
        {"19 25 57.36N", false, 19.4326},
        {"19°25'57,36\"S", false, -19.4326},
        {"19°25'57.36\"N 99°07'59.52\"W", false, std::nullopt},
        {"19d25m57.36s", false, std::nullopt},
        {"19°25'57.36\"O", false, std::nullopt},
        {"0 0 0 S", false, -0.0},
        {"19°60'00\"N", false, std::nullopt},
        {"19°59'60\"N", false, std::nullopt},
        {"95°00'00\"N", false, std::nullopt},
        {"45°00'00\"N", true, std::nullopt},
        {"45°00'00\"E", false, std::nullopt},
        {"181 0 0 E", true, std::nullopt},
        {"19 25 57.3.6 N", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [ok, dd] = validate_dms_coordinate(QString::fromUtf8(c.text), c.is_longitude);
        EXPECT_EQ(ok, c.dd.has_value());
        ASSERT_EQ(dd.has_value(), c.dd.has_value());
        if (dd) {
            EXPECT_NEAR(*dd, *c.dd, 1e-12);
        }
    }
}

// dms_to_dd ignores the sign on degrees and does not range-check them. The direction is
// case-insensitive and gives the sign, so 99 + 7/60 + 59.52/3600 = 99.1332 with W yields -99.1332.
TEST(Dms, ComponentsToDegreesAndFailures) {
    EXPECT_NEAR(dms_to_dd(19, 25, 57.36, QStringLiteral("n")), 19.4326, 1e-12);
    EXPECT_NEAR(dms_to_dd(-19, 25, 57.36, QStringLiteral("N")), 19.4326, 1e-12);  // sign on degrees dropped
    EXPECT_NEAR(dms_to_dd(99, 7, 59.52, QStringLiteral("W")), -99.1332, 1e-12);
    EXPECT_EQ(dms_to_dd(500, 0, 0, QStringLiteral("E")), 500.0);  // degrees not range-checked

    struct Case {
        double m, s;
        const char* dir;
        const char* message;
    };
    // Minutes must be 0 to 59, seconds must be 0 to under 60, and the direction must be N, S, E or
    // W. Messages print numbers with one decimal (60 becomes "60.0") and the direction
    // upper-cased, and NaN minutes print as "nan".
    const std::vector<Case> cases = {
        {60, 0, "N", "Validación fallida para 'minutes': 60.0. Minutos deben estar entre 0 y 59"},
        {-1, 0, "N", "Validación fallida para 'minutes': -1.0. Minutos deben estar entre 0 y 59"},
        {0, 60, "N", "Validación fallida para 'seconds': 60.0. Segundos deben estar entre 0 y 59.999"},
        {0, -0.5, "N", "Validación fallida para 'seconds': -0.5. Segundos deben estar entre 0 y 59.999"},
        {0, 0, "x", "Validación fallida para 'direction': X. Dirección debe ser N, S, E, o W"},
        {std::nan(""), 0, "N", "Validación fallida para 'minutes': nan. Minutos deben estar entre 0 y 59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            dms_to_dd(1, c.m, c.s, QString::fromLatin1(c.dir));
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        }
    }
    // Degrees are not range-checked, yet an infinite value is still refused.
    EXPECT_THROW(dms_to_dd(std::numeric_limits<double>::infinity(), 0, 0, QStringLiteral("N")), ValidationError);
}

// dd_to_dms splits the absolute value into whole degrees, whole minutes and seconds. The direction
// comes from the sign and the axis, and zero counts as N or E. format_dms pads minutes to two
// digits and writes seconds with two decimals.
TEST(Dms, DegreesToComponentsAndText) {
    const DmsParts p = dd_to_dms(-99.1332, true);
    EXPECT_EQ(p.degrees, 99);
    EXPECT_EQ(p.minutes, 7);
    EXPECT_NEAR(p.seconds, 59.52, 1e-9);
    EXPECT_EQ(p.direction, QStringLiteral("W"));
    EXPECT_EQ(format_dms(p), QString::fromUtf8("99°07'59.52\"W"));

    struct Case {
        double dd;
        bool lon;
        const char* text;
    };
    // Rounding seconds to hundredths can carry. 45.0166666666 gives 0.999999996 minutes, so 0
    // minutes and 59.99999976 seconds, which rounds to 60.00 and becomes 01'00.00".
    const std::vector<Case> cases = {
        {19.4326, false, "19°25'57.36\"N"},   {0.0, false, "0°00'00.00\"N"},
        {0.0, true, "0°00'00.00\"E"},         {7.0025, false, "7°00'09.00\"N"},
        {-0.5, false, "0°30'00.00\"S"},       {-180.0, true, "180°00'00.00\"W"},
        {19.99999999, false, "20°00'00.00\"N"},  // seconds 59.99996 carry into minutes and degrees
        {10.9999986, true, "10°59'59.99\"E"},    // 59.99496 rounds down
        {45.0166666666, false, "45°01'00.00\"N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dd_to_dms_text(c.dd, c.lon), QString::fromUtf8(c.text));
    }
    const DmsParts zero = dd_to_dms(0.0, true);
    EXPECT_EQ(zero.degrees, 0);
    EXPECT_EQ(zero.minutes, 0);
    EXPECT_EQ(zero.seconds, 0.0);

    // 59.996 seconds rounds to 60.00, which carries through 59 minutes into 6°00'00.00".
    EXPECT_EQ(format_dms(5, 3, 1.5, QStringLiteral("S")), QString::fromUtf8("5°03'01.50\"S"));
    EXPECT_EQ(format_dms(5, 59, 59.996, QStringLiteral("E")), QString::fromUtf8("6°00'00.00\"E"));
    // NaN and 1e300 are refused as degrees, and infinite seconds are refused by format_dms.
    EXPECT_THROW(dd_to_dms(std::nan(""), false), ValidationError);
    EXPECT_THROW(dd_to_dms(1e300, false), ValidationError);
    EXPECT_THROW(format_dms(1, 2, std::numeric_limits<double>::infinity(), QStringLiteral("N")), ValidationError);
}

// Every text format_dms writes re-validates and reads back within 0.005".
TEST(Dms, SweepRoundTrips) {
    int count = 0;
    for (int lon_axis = 0; lon_axis < 2; ++lon_axis) {
        const bool is_longitude = lon_axis == 1;
        const double limit = is_longitude ? 180.0 : 90.0;
        for (double dd = -limit; dd <= limit; dd += 0.0137) {
            for (const double v : {dd, dd + 0.99999999 / 3600.0, dd + 0.004999 / 3600.0}) {
                if (std::fabs(v) > limit) {
                    continue;
                }
                const QString text = dd_to_dms_text(v, is_longitude);
                const auto [ok, back] = validate_dms_coordinate(text, is_longitude);
                ASSERT_TRUE(ok) << text.toStdString();
                // The difference is in degrees, so times 3600 gives seconds. The bound is half of
                // the last written digit plus a small slack.
                ASSERT_LE(std::fabs(*back - v) * 3600.0, 0.005 + 1e-9) << text.toStdString();
                ++count;
            }
        }
    }
    // About 13,139 latitude steps and 26,278 longitude steps, three values each, give roughly
    // 118,000 checks. The minimum guards against a loop that silently ran short.
    EXPECT_GT(count, 100000);
}

// What the table's validator shows for a DMS cell it refuses.
TEST(Dms, RefusalTextNamesTheLettersOfItsAxis) {
    // In validation_message, column 1 is longitude and column 2 is latitude, judging by the hints
    // returned. A refusal is a shared block of examples followed by a hint for that axis, and an
    // accepted text returns an empty QString.
    terravant::ui::CoordinateValidationDelegate delegate;
    delegate.set_coordinate_system(QStringLiteral("Geographic (DMS)"));
    const QString examples = QString::fromUtf8(
        "Formato DMS inválido.\nEjemplos válidos:\n• 19°25'57.36\"N\n• 19 25 57.36 N\n• 19d 25m 57.36s N\n");
    // "19d25m57.36s" is refused for its shape, while 90°30' parses but lies out of range. Both get
    // the same text.
    EXPECT_EQ(delegate.validation_message(1, QStringLiteral("19d25m57.36s")),
              examples + QString::fromUtf8("Longitud (hasta 180°): E, W u O (Este, Oeste), p. ej. 99°07'59.52\"W"));
    EXPECT_EQ(delegate.validation_message(2, QString::fromUtf8("90°30'00\"N")),
              examples + QString::fromUtf8("Latitud (hasta 90°): N o S (Norte, Sur), p. ej. 19°25'57.36\"S"));
    // The ordinal sign, a decimal comma, O for west and the word Sur are all accepted in a cell.
    EXPECT_EQ(delegate.validation_message(1, QString::fromUtf8("99º07'59,52\"O")), QString());
    EXPECT_EQ(delegate.validation_message(2, QString::fromUtf8("19 25 57.36 Sur")), QString());
}
