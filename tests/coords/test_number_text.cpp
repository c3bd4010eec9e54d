// Reading and writing numbers as text.
#include "utils/number_text.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <clocale>
#include <cmath>
#include <limits>

using namespace terravant::utils;

// Accepted: an optional sign, digits with the point on either side, an optional exponent, leading
// zeros, and surrounding blanks including tab, CR and LF. An exponent too small underflows to 0
// instead of failing, and the largest finite double reads back exactly.
TEST(ParseNumber, AcceptsTheNumberGrammar) {
    const std::vector<std::pair<QString, double>> cases = {
        {"500000", 500000.0},     {"-12.5", -12.5},        {"+3", 3.0},          {"  4000000.25\t", 4000000.25},
        {"1e5", 1e5},             {"2.5E-3", 0.0025},      {"5.", 5.0},          {".5", 0.5},
        {"-0", -0.0},             {"0.0001", 0.0001},      {"1e-999", 0.0},      {"007", 7.0},
        {"1.7976931348623157e308", 1.7976931348623157e308}, {"\n-99.1332\r\n", -99.1332},
        {QString(300, QLatin1Char('0')) + "1", 1.0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        const auto v = parse_number(text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, expected);
    }
    // EXPECT_EQ treats -0 and 0 as equal, so the sign of the parsed "-0" is checked separately.
    EXPECT_TRUE(std::signbit(*parse_number(QStringLiteral("-0"))));
}

TEST(ParseNumber, RefusesEverythingElse) {
    // The embedded NUL must not cut the text short and leave "12" accepted.
    const QString nul = QString(QStringLiteral("12")) + QChar(0) + QStringLiteral("3");
    const QString arabic_digits = QString::fromUtf8("\u0661\u0662");
    const QString fullwidth = QString::fromUtf8("\uFF11\uFF12");
    // Refused: empty or blank text, names of non-finite values, exponents that overflow such as
    // 1e999, incomplete exponents or signs, decimal commas and grouping, hex, underscores, inner
    // blanks, Arabic-Indic and fullwidth digits, and 10000-character strings. Each must give
    // nullopt, never a partial value.
    const std::vector<QString> cases = {
        "",     "   ",   "abc",  "500000,5", "1,5",   "inf",    "-inf", "nan",   "NaN",   "infinity",
        "1e999", "-1e999", "1e",   "1e+",      "e5",    ".",      "-",    "+",     "--1",   "+-1",
        "1.2.3", "12abc", "12 3", "0x10",     "1_000", "١٢", nul,     arabic_digits, fullwidth,
        QString(10000, QLatin1Char('9')), QString(10000, QLatin1Char('x')), "1e5.5", "١.٥",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(parse_number(text).has_value());
    }
}

// Arguments are value, decimals and grouping. 999.999 rounds to 1,000.00, so rounding can add a
// digit group. -0.001 keeps its sign as "-0.00", and 1e21 prints every integer digit with no
// exponent.
TEST(FormatFixed, RoundsLikeFixedOutput) {
    struct Case {
        double value;
        int decimals;
        bool thousands;
        const char* text;
    };
    const std::vector<Case> cases = {
        {500000.0, 2, false, "500000.00"},     {-99.1332, 6, false, "-99.133200"},
        {1523456.0, 2, true, "1,523,456.00"},  {1234.5678, 2, true, "1,234.57"},
        {999.999, 2, true, "1,000.00"},        {-1234567.891, 2, true, "-1,234,567.89"},
        {0.5, 4, false, "0.5000"},             {0.125, 2, false, "0.12"},  // binary value is exact: half to even
        {0.375, 2, false, "0.38"},             {2.675, 2, false, "2.67"},  // 2.675 is 2.67499999...
        {123.0, 0, true, "123"},               {1e21, 2, true, "1,000,000,000,000,000,000,000.00"},
        {-0.001, 2, false, "-0.00"},           {4000000.0, 2, false, "4000000.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_fixed(c.value, c.decimals, c.thousands), QString::fromLatin1(c.text));
    }
}

// format_shortest gives the fewest digits that read back to the same double. Integral values up to
// 1e15 print with ".0", while 1e16 switches to exponent form. 0.0001 stays fixed, but 5e-05 uses
// an exponent of at least two digits. Each text is parsed back and must equal the input.
TEST(FormatShortest, GivesTheShortestRoundTripText) {
    const std::vector<std::pair<double, const char*>> cases = {
        {500000.0, "500000.0"}, {19.0, "19.0"},   {1e16, "1e+16"},      {5e-05, "5e-05"},
        {0.0001, "0.0001"},     {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {0.0, "0.0"},           {-0.0, "-0.0"},   {-12.5, "-12.5"},     {0.1, "0.1"},
        {1e15, "1000000000000000.0"}, {123456789.125, "123456789.125"}, {61.0, "61.0"},
        {1.5e-7, "1.5e-07"},    {1e100, "1e+100"}, {-2.5e-300, "-2.5e-300"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(format_shortest(value), QString::fromLatin1(text));
        EXPECT_EQ(parse_number(format_shortest(value)), value);
    }
}

// Non-finite values are named, and grouping adds no commas to "-inf".
TEST(NumberText, NonFiniteValuesAreNamedNotDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(format_fixed(inf, 2), QStringLiteral("inf"));
    EXPECT_EQ(format_fixed(-inf, 2, true), QStringLiteral("-inf"));
    EXPECT_EQ(format_shortest(std::nan("")), QStringLiteral("nan"));
}

// Switches to a German or Spanish locale, whose decimal comma would change C-library formatting,
// and checks that text still uses a decimal point and comma grouping. The saved name is copied
// first because later setlocale calls may overwrite the returned string. If neither locale exists,
// only C numerics are set and nothing locale-specific is tested.
TEST(NumberText, IgnoresTheSystemLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "es_ES.UTF-8")) {
        std::setlocale(LC_NUMERIC, "C");
    }
    EXPECT_EQ(format_fixed(1234.5, 2, true), QStringLiteral("1,234.50"));
    EXPECT_EQ(parse_number(QStringLiteral("12.5")), 12.5);
    EXPECT_FALSE(parse_number(QStringLiteral("12,5")).has_value());
    // Restores the locale so later tests in the same process see the original.
    std::setlocale(LC_ALL, saved.c_str());
}

// Grouping works on text: the sign and the fraction are left alone, and non-numeric text passes
// through unchanged.
TEST(GroupThousands, InsertsCommasInTheIntegerPart) {
    EXPECT_EQ(group_thousands(QStringLiteral("-1234567.5")), QStringLiteral("-1,234,567.5"));
    EXPECT_EQ(group_thousands(QStringLiteral("123")), QStringLiteral("123"));
    EXPECT_EQ(group_thousands(QStringLiteral("1000")), QStringLiteral("1,000"));
    EXPECT_EQ(group_thousands(QStringLiteral("nan")), QStringLiteral("nan"));
}
