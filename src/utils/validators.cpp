/*
 * Checks text and QVariant values entered by the user and returns (valid, normalised value) pairs
 * rather than throwing; only get_epsg_code throws, turning a failed zone or hemisphere check into
 * ValidationError. Number texts go through parse_number. Coordinates must also match
 * COORDINATE_PATTERN in full, and the decimal-degree and Web Mercator checks add closed ranges. A
 * zone of any accepted QVariant type is first reduced to a whole number, then looked up in
 * UTM_ZONES. The regular expressions are compiled once and kept as function statics.
 */
#include "utils/validators.h"

#include "utils/coordinate_systems.h"

#include "constants.h"
#include "core/coordinate_manager.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace terravant::utils {

namespace {

namespace constants = terravant::constants;

// Blank covers empty text and text of white space only; a null QString is empty too.
bool is_blank(const QString& value) { return value.trimmed().isEmpty(); }

// Compiled on first call and reused afterwards; initialising a function-local static is
// thread-safe in C++11.
const QRegularExpression& coordinate_pattern() {
    static const QRegularExpression re(QString::fromLatin1(constants::COORDINATE_PATTERN));
    return re;
}

const QRegularExpression& id_pattern() {
    static const QRegularExpression re(QString::fromLatin1(constants::ID_PATTERN));
    return re;
}

// "Matches in full": the pattern's own anchors, and the whole text consumed.
bool full_match(const QRegularExpression& re, const QString& text) {
    // A start of 0 and a length equal to the text's size together mean the whole text was
    // consumed: "12" found inside "a12" is rejected.
    const auto m = re.match(text);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == text.size();
}

// Validity comes from membership in UTM_ZONES, not from a range test.
bool in_zones(long long zone) {
    return std::find(constants::UTM_ZONES.begin(), constants::UTM_ZONES.end(), zone) != constants::UTM_ZONES.end();
}

// An optionally signed whole number with white space around ("+18", " -3 ").
std::optional<long long> whole_number(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    // At most one leading sign is taken; "+-3" then fails in the digit loop.
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text or a sign on its own gives no value.
    if (i == t.size()) return std::nullopt;
    long long value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // Only ASCII digits count; inner spaces or a point ("14.0") make the text invalid.
        if (c < u'0' || c > u'9') return std::nullopt;
        // Checking before multiplying keeps the result at most 10^13 + 9, well inside long long,
        // so the negation at the end cannot overflow either.
        if (value > 1000000000000LL) return std::nullopt;  // far outside any zone; no overflow
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

std::pair<bool, std::optional<double>> number_in_range(const QString& value, double lo, double hi) {
    if (is_blank(value)) return {false, std::nullopt};
    const auto v = parse_number(value);
    // The negated form also rejects NaN, since every comparison with NaN is false.
    if (!v || !(*v >= lo && *v <= hi)) return {false, std::nullopt};
    return {true, *v};
}

}  // namespace

std::pair<bool, std::optional<double>> validate_coordinate(const QString& value, bool allow_empty) {
    // For blank text the verdict is allow_empty itself, and no value comes back either way.
    if (is_blank(value)) return {allow_empty, std::nullopt};
    const QString t = value.trimmed();
    if (!full_match(coordinate_pattern(), t)) return {false, std::nullopt};
    const auto v = parse_number(t);
    if (!v) return {false, std::nullopt};  // digits beyond the largest double
    return {true, *v};
}

std::pair<bool, std::optional<double>> validate_numeric(const QString& value, std::optional<double> min_val,
                                                        std::optional<double> max_val) {
    const auto [ok, v] = validate_coordinate(value, false);
    if (!ok || !v) return {false, std::nullopt};
    // Both bounds are inclusive, and each is checked only when it is given.
    if (min_val && *v < *min_val) return {false, std::nullopt};
    if (max_val && *v > *max_val) return {false, std::nullopt};
    return {true, *v};
}

std::pair<bool, std::optional<int>> validate_utm_zone(const QVariant& zone) {
    std::optional<long long> z;
    // Bool has no case and falls to default, so true and false are invalid rather than 1 and 0.
    switch (zone.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        z = zone.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong u = zone.toULongLong();
        // Larger unsigned values are dropped before the cast: ULLONG_MAX would otherwise turn into
        // -1.
        if (u <= 1000) z = static_cast<long long>(u);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = zone.toDouble();
        // The 1e12 bound keeps the cast to long long defined; 14.9 truncates to 14, and -0.5 to 0,
        // which is no zone.
        if (std::isfinite(d) && std::fabs(d) < 1e12) z = static_cast<long long>(std::trunc(d));
        break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // A QByteArray is converted to text first, then parsed the same way as a QString.
        z = whole_number(zone.toString());
        break;
    default:
        break;
    }
    if (!z || !in_zones(*z)) return {false, std::nullopt};
    // The narrowing to int is exact because the value was found in UTM_ZONES.
    return {true, static_cast<int>(*z)};
}

std::pair<bool, std::optional<QString>> validate_hemisphere(const QString& hemisphere) {
    if (is_blank(hemisphere)) return {false, std::nullopt};
    const QString t = hemisphere.trimmed();
    // A capitalised match comes first: "sUR" becomes "Sur" and is looked up directly.
    const QString capitalised = t.left(1).toUpper() + t.mid(1).toLower();
    if (constants::HEMISPHERES.contains(capitalised)) return {true, capitalised};
    const QString lower = t.toLower();
    // Otherwise the first HEMISPHERES entry whose lowercase form starts with the lowercased text
    // wins: "nOr" becomes "nor".
    for (const QString& h : constants::HEMISPHERES)
        if (h.toLower().startsWith(lower)) return {true, h};
    return {false, std::nullopt};
}

std::pair<bool, std::optional<QString>> validate_geometry_type(const QString& geom_type) {
    // Only empty text is rejected here; white space alone trims to "" and fails the lookup
    // instead.
    if (geom_type.isEmpty()) return {false, std::nullopt};
    const QString t = geom_type.trimmed();
    if (core::GeometryType::VALID_TYPES.contains(t)) return {true, t};
    return {false, std::nullopt};
}

std::pair<bool, std::optional<qint64>> validate_id(const QString& value) {
    if (is_blank(value)) return {false, std::nullopt};
    const QString t = value.trimmed();
    if (!full_match(id_pattern(), t)) return {false, std::nullopt};
    bool ok = false;
    const qint64 id = t.toLongLong(&ok);
    // toLongLong reports failure beyond 64 bits; "000" parses to 0 and is rejected by the id > 0
    // rule.
    if (!ok || id <= 0) return {false, std::nullopt};
    return {true, id};
}

int get_epsg_code(const QVariant& zone, const QString& hemisphere) {
    const auto [zone_ok, z] = validate_utm_zone(zone);
    if (!zone_ok) throw ValidationError(QStringLiteral("zona"), zone, QStringLiteral("Zona UTM debe estar entre 1 y 60"));
    const auto [hemi_ok, h] = validate_hemisphere(hemisphere);
    if (!hemi_ok)
        throw ValidationError(QStringLiteral("hemisferio"), hemisphere, QStringLiteral("Debe ser 'Norte' o 'Sur'"));
    // Any checked hemisphere other than "Norte" is taken as south.
    return utm_epsg(*z, *h != QLatin1String("Norte"));
}

bool validate_file_extension(const QString& filename, const QString& expected_extension) {
    if (filename.isEmpty()) return false;
    QString ext = expected_extension;
    // "shp" becomes ".shp", so "datos.SHP" matches and "datosshp" does not.
    if (!ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
    return filename.toLower().endsWith(ext.toLower());
}

std::pair<bool, std::optional<QString>> validate_coordinates_for_geometry(std::span<const Coord> coords,
                                                                          const QString& geom_type) {
    if (coords.empty()) return {false, QStringLiteral("Lista de coordenadas vacía")};
    const auto [type_ok, type] = validate_geometry_type(geom_type);
    if (!type_ok) return {false, QStringLiteral("Tipo de geometría inválido: %1").arg(geom_type)};
    const auto n = static_cast<qsizetype>(coords.size());
    // Checks run in order (empty list, type, then count for the type); a type other than these
    // three needs only a non-empty list.
    if (*type == core::GeometryType::PUNTO && n != 1)
        return {false, QStringLiteral("Punto debe tener exactamente 1 coordenada, tiene %1").arg(n)};
    if (*type == core::GeometryType::POLILINEA && n < 2)
        return {false, QStringLiteral("Polilínea debe tener al menos 2 coordenadas, tiene %1").arg(n)};
    if (*type == core::GeometryType::POLIGONO && n < 3)
        return {false, QStringLiteral("Polígono debe tener al menos 3 coordenadas, tiene %1").arg(n)};
    return {true, std::nullopt};
}

std::pair<bool, std::optional<double>> validate_decimal_degrees(const QString& value, bool is_longitude) {
    // Bounds are inclusive: 180 passes as a longitude, while 180.0001 and any latitude past ±90
    // fail.
    const double bound = is_longitude ? 180.0 : 90.0;
    return number_in_range(value, -bound, bound);
}

std::pair<bool, std::optional<double>> validate_web_mercator(const QString& value) {
    // The bound lies just past the Web Mercator extent of about ±20037508.34 m.
    return number_in_range(value, -20037509.0, 20037509.0);
}

}  // namespace terravant::utils
