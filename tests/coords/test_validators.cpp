// Input validators: normalisation, bounds and the two failures of get_epsg_code.
#include "utils/exceptions.h"
#include "utils/validators.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <limits>

using namespace terravant::utils;

namespace {
using NumberResult = std::pair<bool, std::optional<double>>;
// The (false, nullopt) pair that every validator returning an optional number gives on rejection;
// valid(v) builds the accepted (true, v) pair, so each check compares the flag and the value
// together.
const NumberResult kInvalid{false, std::nullopt};
NumberResult valid(double v) { return {true, v}; }
}  // namespace

// Only a plain decimal is accepted: an optional leading minus, digits with an optional fractional
// part, and spaces around it. Trailing or leading dots, a plus sign, exponents, a decimal comma,
// non-ASCII digits, nan/inf, an overflowing run of 10000 nines and an embedded NUL are all
// rejected. Blank text gives (true, nullopt) only when allow_empty is true; otherwise even a lone
// tab is invalid.
TEST(Validators, Coordinate) {
    const std::vector<std::tuple<QString, bool, NumberResult>> cases = {
        {"-12.5", false, valid(-12.5)}, {" 500000 ", false, valid(500000)}, {"0", false, valid(0)},
        {"12.", false, kInvalid},       {".5", false, kInvalid},            {"+3", false, kInvalid},
        {"1e5", false, kInvalid},       {"12,5", false, kInvalid},          {"--1", false, kInvalid},
        {"", true, {true, std::nullopt}}, {"   ", true, {true, std::nullopt}}, {QString(), true, {true, std::nullopt}},
        {"", false, kInvalid},          {"\t", false, kInvalid},            {"١٢", false, kInvalid},
        {"nan", false, kInvalid},       {"inf", false, kInvalid},           {QString(10000, QLatin1Char('9')), false, kInvalid},
        {QStringLiteral("1") + QChar(0), false, kInvalid},
    };
    for (const auto& [text, allow_empty, expected] : cases) {
        // The trace is cut to 20 characters because one case is 10000 characters long.
        SCOPED_TRACE(text.left(20).toStdString());
        EXPECT_EQ(validate_coordinate(text, allow_empty), expected);
    }
}

// Both bounds are inclusive: 10 passes with max 10 and 0 passes with min 0. Passing std::nullopt
// as min leaves the lower side open. Unlike validate_decimal_degrees, an exponent such as "1e3" is
// rejected.
TEST(Validators, Numeric) {
    EXPECT_EQ(validate_numeric(QStringLiteral("10"), 0.0, 10.0), valid(10));
    EXPECT_EQ(validate_numeric(QStringLiteral("0"), 0.0, 10.0), valid(0));
    EXPECT_EQ(validate_numeric(QStringLiteral("15"), 0.0, 10.0), kInvalid);
    EXPECT_EQ(validate_numeric(QStringLiteral("-1"), 0.0), kInvalid);
    EXPECT_EQ(validate_numeric(QStringLiteral("1e3")), kInvalid);
    EXPECT_EQ(validate_numeric(QStringLiteral("")), kInvalid);
    EXPECT_EQ(validate_numeric(QStringLiteral("99999"), std::nullopt, 100000.0), valid(99999));
}

TEST(Validators, UtmZone) {
    using ZoneResult = std::pair<bool, std::optional<int>>;
    const ZoneResult bad{false, std::nullopt};
    const std::vector<std::pair<QVariant, ZoneResult>> cases = {
        {QVariant(QStringLiteral("18")), {true, 18}}, {QVariant(18), {true, 18}},
        {QVariant(18.9), {true, 18}},                 {QVariant(QStringLiteral(" +7 ")), {true, 7}},
        {QVariant(1), {true, 1}},                     {QVariant(60), {true, 60}},
        {QVariant(0), bad},                           {QVariant(61), bad},
        {QVariant(-1), bad},                          {QVariant(QStringLiteral("18.5")), bad},
        {QVariant(QStringLiteral("")), bad},          {QVariant(QStringLiteral("abc")), bad},
        {QVariant(std::numeric_limits<qint64>::max()), bad},
        {QVariant(1e300), bad},                       {QVariant(std::nan("")), bad},
        {QVariant(QString(10000, QLatin1Char('1'))), bad},
        {QVariant(), bad},                            {QVariant(true), bad},
        {QVariant(-0.5), bad},                        {QVariant(60.99), {true, 60}},
    };
    for (const auto& [zone, expected] : cases) {
        // The trace goes through toString and is cut short for the 10000-digit case.
        SCOPED_TRACE(zone.toString().left(20).toStdString());
        EXPECT_EQ(validate_utm_zone(zone), expected);
    }
}

// Matching ignores case and surrounding spaces, and accepts any prefix of "Norte" or "Sur" ("N",
// "nOr", "s"), normalising it to the full capitalised word. English "North", the longer "nortes"
// and blank input are refused.
TEST(Validators, Hemisphere) {
    using R = std::pair<bool, std::optional<QString>>;
    const R bad{false, std::nullopt};
    const std::vector<std::pair<QString, R>> cases = {
        {"sur", {true, "Sur"}},     {"N", {true, "Norte"}},    {"nOr", {true, "Norte"}},
        {" NORTE ", {true, "Norte"}}, {"s", {true, "Sur"}},    {"Norte", {true, "Norte"}},
        {"North", bad},             {"", bad},                 {"   ", bad},
        {QString(), bad},           {"Este", bad},             {"nortes", bad},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(validate_hemisphere(text), expected);
    }
}

// Type names are trimmed, but accents and case must match exactly, so "poligono" fails where "
// Polígono " passes.
TEST(Validators, GeometryTypeAndId) {
    using R = std::pair<bool, std::optional<QString>>;
    EXPECT_EQ(validate_geometry_type(QStringLiteral(" Polígono ")), (R{true, QStringLiteral("Polígono")}));
    EXPECT_EQ(validate_geometry_type(QStringLiteral("Polilínea")), (R{true, QStringLiteral("Polilínea")}));
    EXPECT_EQ(validate_geometry_type(QStringLiteral("poligono")), (R{false, std::nullopt}));
    EXPECT_EQ(validate_geometry_type(QString()), (R{false, std::nullopt}));
    EXPECT_EQ(validate_geometry_type(QStringLiteral("  ")), (R{false, std::nullopt}));

    using IdR = std::pair<bool, std::optional<qint64>>;
    const IdR bad{false, std::nullopt};
    // Ids are positive integers returned as qint64. Leading zeros and spaces are allowed. Zero,
    // negatives, decimals, a value past qint64 (twenty nines) and an Arabic-Indic digit are
    // rejected.
    const std::vector<std::pair<QString, IdR>> cases = {
        {"007", {true, 7}}, {" 12 ", {true, 12}}, {"0", bad}, {"-1", bad}, {"1.0", bad},
        {"", bad}, {"  ", bad}, {"99999999999999999999", bad}, {"١", bad},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(validate_id(text), expected);
    }
}

// The codes follow 32600 + zone for Norte and 32700 + zone for Sur: 18 Norte gives 32618 and "18"
// with "s" gives 32718. The zone may be an int or a string.
TEST(Validators, EpsgCode) {
    EXPECT_EQ(get_epsg_code(18, QStringLiteral("Norte")), 32618);
    EXPECT_EQ(get_epsg_code(QStringLiteral("18"), QStringLiteral("s")), 32718);
    EXPECT_EQ(get_epsg_code(60, QStringLiteral("sur")), 32760);

    struct Case {
        QVariant zone;
        QString hemisphere;
        const char* message;
        const char* details;
    };
    // ValidationError carries a Spanish message and a details string of the form "field=value".
    // The last case, with a bad zone and a bad hemisphere, shows that the zone is checked first.
    const std::vector<Case> cases = {
        {0, "Norte", "Validación fallida para 'zona': 0. Zona UTM debe estar entre 1 y 60", "zona=0"},
        {61, "Norte", "Validación fallida para 'zona': 61. Zona UTM debe estar entre 1 y 60", "zona=61"},
        {QStringLiteral("abc"), "Norte", "Validación fallida para 'zona': abc. Zona UTM debe estar entre 1 y 60", "zona=abc"},
        {18, "Este", "Validación fallida para 'hemisferio': Este. Debe ser 'Norte' o 'Sur'", "hemisferio=Este"},
        {0, "Este", "Validación fallida para 'zona': 0. Zona UTM debe estar entre 1 y 60", "zona=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A call that returns normally is recorded as a failure. Any other exception type escapes
        // the catch and fails the test.
        try {
            get_epsg_code(c.zone, c.hemisphere);
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message, QString::fromUtf8(c.message));
            EXPECT_EQ(e.details, QString::fromUtf8(c.details));
        }
    }
}

// Matching ignores case, ".SHP" and "SHP" are treated alike, and only the last suffix counts
// ("x.tar.gz" matches "gz"). A bare "kml" with no dot does not match, and neither does ".kmz"
// against "kml".
TEST(Validators, FileExtension) {
    const std::vector<std::tuple<QString, QString, bool>> cases = {
        {"Mapa.KML", "kml", true}, {"mapa.kmz", ".kml", false}, {"", "kml", false},
        {"a.shp", ".SHP", true},   {"kml", "kml", false},       {"x.tar.gz", "gz", true},
    };
    for (const auto& [name, ext, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(validate_file_extension(name, ext), expected);
    }
}

// The empty list is reported before the type is checked, even for an unknown type such as "Nada".
// An unknown type is echoed untrimmed in its message, while " Polígono" is accepted after
// trimming. Required counts: Punto exactly 1, Polilínea at least 2, Polígono at least 3. A closing
// repeat of the first point counts toward the three.
TEST(Validators, CoordinatesForGeometry) {
    using R = std::pair<bool, std::optional<QString>>;
    const std::vector<Coord> one{{1, 2}}, two{{1, 2}, {3, 4}}, three{{0, 0}, {1, 0}, {0, 0}};
    struct Case {
        std::vector<Coord> coords;
        QString type;
        R expected;
    };
    const std::vector<Case> cases = {
        {{}, "Punto", {false, QStringLiteral("Lista de coordenadas vacía")}},
        {{}, "Nada", {false, QStringLiteral("Lista de coordenadas vacía")}},
        {one, " Línea ", {false, QStringLiteral("Tipo de geometría inválido:  Línea ")}},
        {two, "Punto", {false, QStringLiteral("Punto debe tener exactamente 1 coordenada, tiene 2")}},
        {one, "Polilínea", {false, QStringLiteral("Polilínea debe tener al menos 2 coordenadas, tiene 1")}},
        {two, "Polígono", {false, QStringLiteral("Polígono debe tener al menos 3 coordenadas, tiene 2")}},
        {three, " Polígono", {true, std::nullopt}},
        {one, "Punto", {true, std::nullopt}},
        {two, "Polilínea", {true, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        EXPECT_EQ(validate_coordinates_for_geometry(c.coords, c.type), c.expected);
    }
}

// The second argument selects the longitude range ±180; otherwise the range is ±90. Unlike
// validate_coordinate, exponents and a plus sign are accepted. Web Mercator values are bounded so
// that 20037509 passes and 20037510 fails, and the overflowing "1e999" is rejected.
TEST(Validators, DecimalDegreesAndWebMercator) {
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("-180"), true), valid(-180));
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("180.0001"), true), kInvalid);
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("-90.0001")), kInvalid);
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("90")), valid(90));
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("1e1")), valid(10.0));
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("+45.5")), valid(45.5));
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("45,5")), kInvalid);
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("nan")), kInvalid);
    EXPECT_EQ(validate_decimal_degrees(QStringLiteral("  ")), kInvalid);
    EXPECT_EQ(validate_web_mercator(QStringLiteral("20037509")), valid(20037509));
    EXPECT_EQ(validate_web_mercator(QStringLiteral("-20037509")), valid(-20037509));
    EXPECT_EQ(validate_web_mercator(QStringLiteral("20037510")), kInvalid);
    EXPECT_EQ(validate_web_mercator(QStringLiteral("1e999")), kInvalid);
    EXPECT_EQ(validate_web_mercator(QString()), kInvalid);
}
