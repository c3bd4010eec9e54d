#include "utils/coordinate_systems.h"

#include "core/exceptions.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"
#include "utils/proj.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

namespace terravant::utils {

namespace {

// The four name texts; function-local so they are ready even during static start-up.
const QString& system_name_utm() { static const QString s = QStringLiteral("UTM"); return s; }
const QString& system_name_dd() { static const QString s = QStringLiteral("Geographic (Decimal Degrees)"); return s; }
const QString& system_name_dms() { static const QString s = QStringLiteral("Geographic (DMS)"); return s; }
const QString& system_name_wm() { static const QString s = QStringLiteral("Web Mercator"); return s; }

constexpr int kWgs84 = 4326;
constexpr int kWebMercator = 3857;

// The text in quotes with escapes: single quotes, or double quotes when the text holds
// a single quote and no double quote; backslashes and control characters escaped.
QString quoted(const QString& text) {
    const bool has_single = text.contains(QLatin1Char('\''));
    const bool has_double = text.contains(QLatin1Char('"'));
    const QChar quote = (has_single && !has_double) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == quote) out += QLatin1Char('\\') + QString(quote);
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else out += c;
    }
    out += quote;
    return out;
}

double group_number(QStringView group) {
    const auto value = parse_number(group);
    if (!value) throw core::ValueError(not_a_number_message(group.toString()));
    return *value;
}

const std::array<QRegularExpression, 3>& dms_patterns() {
    // \d written as [0-9]; \s matches Unicode white space like the trimming does.
    static const std::array<QRegularExpression, 3> patterns = {
        QRegularExpression(QStringLiteral(R"(([0-9]+)[°d]\s*([0-9]+)['m]\s*([0-9.]+)["s]?\s*([NSEWnsew]))"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"(([0-9]+)\s+([0-9]+)\s+([0-9.]+)\s+([NSEWnsew]))"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"(([0-9]+)[°d]\s*([0-9]+)['m]\s*([NSEWnsew]))"),
                           QRegularExpression::UseUnicodePropertiesOption),
    };
    return patterns;
}

[[noreturn]] void throw_dms_format(const QString& trimmed) {
    throw ValidationError(QStringLiteral("DMS format"), trimmed,
                          QStringLiteral("Formato debe ser como: 19°25'57.36\"N o 19 25 57.36 N"));
}

// ---- Hand-written matcher for the three patterns ----
// Valid only on text of ASCII and "°", where \s is exactly the ASCII white space below.

constexpr char16_t kDegreeSign = 0x00B0;

bool is_ascii_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_seconds_char(char16_t c) { return is_ascii_digit(c) || c == u'.'; }
bool is_direction(char16_t c) {
    switch (c) {
    case u'N': case u'S': case u'E': case u'W':
    case u'n': case u's': case u'e': case u'w': return true;
    default: return false;
    }
}

// Upper-cased letter as a static text: no allocation.
QString direction_text(char16_t letter) {
    switch (letter) {
    case u'N': case u'n': return QStringLiteral("N");
    case u'S': case u's': return QStringLiteral("S");
    case u'E': case u'e': return QStringLiteral("E");
    default: return QStringLiteral("W");
    }
}

struct DmsMatch {
    QStringView degrees, minutes, seconds;  // seconds empty for the pattern without them
    char16_t letter = 0;
};

// Every group below is forced: giving back a character of a digit, white space or
// [0-9.] run leaves a character of the same kind next, which the following item never
// accepts. The only real choice is the optional ["s] of the first pattern.
std::optional<DmsMatch> match_dms_ascii(QStringView t) {
    const qsizetype n = t.size();
    const auto at = [&](qsizetype i) -> char16_t { return i < n ? t[i].unicode() : char16_t(0); };
    const auto skip = [&](qsizetype i, bool (*pred)(char16_t)) {
        while (i < n && pred(t[i].unicode())) ++i;
        return i;
    };

    const qsizetype deg_end = skip(0, is_ascii_digit);
    if (deg_end == 0) return std::nullopt;
    DmsMatch m;
    m.degrees = t.first(deg_end);

    const char16_t mark = at(deg_end);
    if (mark == kDegreeSign || mark == u'd') {
        // Patterns 1 and 3 share "(\d+)[°d]\s*(\d+)['m]\s*"; pattern 2 needs white space here.
        const qsizetype min_begin = skip(deg_end + 1, is_ascii_space);
        const qsizetype min_end = skip(min_begin, is_ascii_digit);
        if (min_end == min_begin) return std::nullopt;
        const char16_t min_mark = at(min_end);
        if (min_mark != u'\'' && min_mark != u'm') return std::nullopt;
        m.minutes = t.sliced(min_begin, min_end - min_begin);
        const qsizetype sec_begin = skip(min_end + 1, is_ascii_space);
        const qsizetype sec_end = skip(sec_begin, is_seconds_char);
        if (sec_end > sec_begin) {
            // Pattern 1: ["s]? tried first with its character, then without it (so a
            // lone trailing "s" becomes the letter).
            const char16_t after = at(sec_end);
            qsizetype letter = n;
            if (after == u'"' || after == u's') {
                const qsizetype q = skip(sec_end + 1, is_ascii_space);
                if (is_direction(at(q))) letter = q;
            }
            if (letter == n) {
                const qsizetype q = skip(sec_end, is_ascii_space);
                if (is_direction(at(q))) letter = q;
            }
            if (letter != n) {
                m.seconds = t.sliced(sec_begin, sec_end - sec_begin);
                m.letter = t[letter].unicode();
                return m;
            }
            return std::nullopt;  // pattern 3 needs a letter where the seconds stand
        }
        // Pattern 3.
        if (!is_direction(at(sec_begin))) return std::nullopt;
        m.letter = t[sec_begin].unicode();
        return m;
    }

    // Pattern 2: groups separated by at least one white-space character each.
    if (!is_ascii_space(mark)) return std::nullopt;
    const qsizetype min_begin = skip(deg_end, is_ascii_space);
    const qsizetype min_end = skip(min_begin, is_ascii_digit);
    if (min_end == min_begin || !is_ascii_space(at(min_end))) return std::nullopt;
    const qsizetype sec_begin = skip(min_end, is_ascii_space);
    const qsizetype sec_end = skip(sec_begin, is_seconds_char);
    if (sec_end == sec_begin || !is_ascii_space(at(sec_end))) return std::nullopt;
    const qsizetype letter = skip(sec_end, is_ascii_space);
    if (!is_direction(at(letter))) return std::nullopt;
    m.minutes = t.sliced(min_begin, min_end - min_begin);
    m.seconds = t.sliced(sec_begin, sec_end - sec_begin);
    m.letter = t[letter].unicode();
    return m;
}

}  // namespace

QString coordinate_system_name(CoordinateSystemType type) {
    switch (type) {
    case CoordinateSystemType::UTM: return system_name_utm();
    case CoordinateSystemType::GEOGRAPHIC_DD: return system_name_dd();
    case CoordinateSystemType::GEOGRAPHIC_DMS: return system_name_dms();
    case CoordinateSystemType::WEB_MERCATOR: return system_name_wm();
    }
    return QString();
}

std::optional<CoordinateSystemType> coordinate_system_from_name(const QString& name) {
    for (const auto type : COORDINATE_SYSTEM_TYPES)
        if (coordinate_system_name(type) == name) return type;
    return std::nullopt;
}

QStringList coordinate_system_names() {
    QStringList names;
    for (const auto type : COORDINATE_SYSTEM_TYPES) names << coordinate_system_name(type);
    return names;
}

const std::map<CoordinateSystemType, CoordinateSystem> COORDINATE_SYSTEMS = {
    {CoordinateSystemType::UTM,
     {system_name_utm(), std::nullopt, true, true, QStringLiteral("Este (X)"), QStringLiteral("Norte (Y)")}},
    {CoordinateSystemType::GEOGRAPHIC_DD,
     {system_name_dd(), 4326, false, false, QStringLiteral("Longitud"), QStringLiteral("Latitud")}},
    {CoordinateSystemType::GEOGRAPHIC_DMS,
     {system_name_dms(), 4326, false, false, QStringLiteral("Longitud (DMS)"), QStringLiteral("Latitud (DMS)")}},
    {CoordinateSystemType::WEB_MERCATOR,
     {system_name_wm(), 3857, false, false, QStringLiteral("X (metros)"), QStringLiteral("Y (metros)")}},
};

const CoordinateSystem& get_coordinate_system_info(CoordinateSystemType cs_type) {
    return COORDINATE_SYSTEMS.at(cs_type);
}

int get_utm_epsg(int zone, const QString& hemisphere) {
    const QString h = hemisphere.toLower();
    const bool north = h == QLatin1String("norte") || h == QLatin1String("north") || h == QLatin1String("n");
    const long long code = (north ? 32600LL : 32700LL) + zone;
    return static_cast<int>(std::clamp<long long>(code, INT_MIN, INT_MAX));
}

double dms_to_dd(double degrees, double minutes, double seconds, const QString& direction) {
    if (!(minutes >= 0 && minutes < 60))
        throw ValidationError(QStringLiteral("minutes"), minutes, QStringLiteral("Minutos deben estar entre 0 y 59"));
    if (!(seconds >= 0 && seconds < 60))
        throw ValidationError(QStringLiteral("seconds"), seconds,
                              QStringLiteral("Segundos deben estar entre 0 y 59.999"));
    const QString dir = direction.toUpper();
    if (dir != QLatin1String("N") && dir != QLatin1String("S") && dir != QLatin1String("E") &&
        dir != QLatin1String("W"))
        throw ValidationError(QStringLiteral("direction"), dir, QStringLiteral("Dirección debe ser N, S, E, o W"));
    if (!std::isfinite(degrees))
        throw ValidationError(QStringLiteral("degrees"), degrees, QStringLiteral("Grados deben ser un número finito"));
    const double dd = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return (dir == QLatin1String("S") || dir == QLatin1String("W")) ? -dd : dd;
}

DmsParts dd_to_dms(double dd, bool is_longitude) {
    if (!std::isfinite(dd) || std::fabs(dd) >= 2147483648.0)
        throw ValidationError(QStringLiteral("dd"), dd, QStringLiteral("Debe ser un número finito"));
    DmsParts parts;
    if (is_longitude) parts.direction = dd >= 0 ? QStringLiteral("E") : QStringLiteral("W");
    else parts.direction = dd >= 0 ? QStringLiteral("N") : QStringLiteral("S");
    const double a = std::fabs(dd);
    parts.degrees = static_cast<int>(std::trunc(a));
    const double m = (a - parts.degrees) * 60.0;
    parts.minutes = static_cast<int>(std::trunc(m));
    parts.seconds = (m - parts.minutes) * 60.0;
    return parts;
}

namespace detail {

ParsedDms parse_dms_regex(const QString& dms_str) {
    const QString text = dms_str.trimmed();
    for (const QRegularExpression& pattern : dms_patterns()) {
        const QRegularExpressionMatch match =
            pattern.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch()) continue;
        ParsedDms parts;
        parts.degrees = group_number(match.captured(1));
        parts.minutes = group_number(match.captured(2));
        if (pattern.captureCount() == 4) {
            parts.seconds = group_number(match.captured(3));
            parts.direction = match.captured(4).toUpper();
        } else {
            parts.seconds = 0.0;
            parts.direction = match.captured(3).toUpper();
        }
        return parts;
    }
    throw_dms_format(text);
}

bool dms_fast_path_applies(QStringView trimmed) {
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (u > 0x7f && u != kDegreeSign) return false;
    }
    return true;
}

ParsedDms parse_dms_ascii(QStringView trimmed) {
    const std::optional<DmsMatch> m = match_dms_ascii(trimmed);
    if (!m) throw_dms_format(trimmed.toString());
    // Groups read in the same order as the regex reader, so the first bad group reports.
    ParsedDms parts;
    parts.degrees = group_number(m->degrees);
    parts.minutes = group_number(m->minutes);
    parts.seconds = m->seconds.isEmpty() ? 0.0 : group_number(m->seconds);
    parts.direction = direction_text(m->letter);
    return parts;
}

}  // namespace detail

ParsedDms parse_dms(const QString& dms_str) {
    // Unicode white space or other non-ASCII text keeps the regular expressions.
    const QStringView text = QStringView(dms_str).trimmed();
    if (detail::dms_fast_path_applies(text)) return detail::parse_dms_ascii(text);
    return detail::parse_dms_regex(dms_str);
}

QString format_dms(int degrees, int minutes, double seconds, const QString& direction) {
    if (!std::isfinite(seconds))
        throw ValidationError(QStringLiteral("seconds"), seconds, QStringLiteral("Segundos deben ser un número finito"));
    // Seconds with two decimals, correctly rounded; "60.00" carries into the minutes.
    std::array<char, 400> sec;
    char* sec_end = std::to_chars(sec.data(), sec.data() + sec.size(), seconds, std::chars_format::fixed, 2).ptr;
    long long deg = degrees;
    long long min = minutes;
    if (std::string_view(sec.data(), sec_end - sec.data()) == "60.00") {
        sec_end = std::copy_n("0.00", 4, sec.data());
        ++min;
    }
    if (min == 60) {
        min = 0;
        ++deg;
    }
    std::string out;
    out.reserve(24 + static_cast<std::size_t>(sec_end - sec.data()));
    std::array<char, 24> number;
    out.append(number.data(), std::to_chars(number.data(), number.data() + number.size(), deg).ptr);
    out += "\xC2\xB0";                      // "°" in UTF-8
    if (min >= 0 && min < 10) out += '0';  // two digits, like "%02d"
    out.append(number.data(), std::to_chars(number.data(), number.data() + number.size(), min).ptr);
    out += '\'';
    if (sec_end - sec.data() < 5) out += '0';  // "5.25" -> "05.25"; a sign keeps it at five already
    out.append(sec.data(), sec_end);
    out += '"';
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size())) + direction;
}

QString format_dms(const DmsParts& parts) {
    return format_dms(parts.degrees, parts.minutes, parts.seconds, parts.direction);
}

QString dd_to_dms_text(double dd, bool is_longitude) { return format_dms(dd_to_dms(dd, is_longitude)); }

std::pair<bool, std::optional<double>> validate_dms_coordinate(const QString& dms_str, bool is_longitude) {
    try {
        const ParsedDms parts = parse_dms(dms_str);
        const QString& d = parts.direction;
        if (is_longitude) {
            if (d != QLatin1String("E") && d != QLatin1String("W")) return {false, std::nullopt};
            if (!(parts.degrees >= 0 && parts.degrees <= 180)) return {false, std::nullopt};
        } else {
            if (d != QLatin1String("N") && d != QLatin1String("S")) return {false, std::nullopt};
            if (!(parts.degrees >= 0 && parts.degrees <= 90)) return {false, std::nullopt};
        }
        return {true, dms_to_dd(parts.degrees, parts.minutes, parts.seconds, parts.direction)};
    } catch (...) {
        return {false, std::nullopt};
    }
}

QString not_a_number_message(const QString& text) {
    return QStringLiteral("could not convert string to float: ") + quoted(text);
}

// ---- Batch conversion ----

namespace {

using Status = RowConversion::Status;

// Reads one row's texts in `system` into (x, y): metres or decimal degrees.
void read_row(CoordinateSystemType system, const RowTexts& row, RowConversion& out) {
    const QStringView x = QStringView(row.x).trimmed();
    const QStringView y = QStringView(row.y).trimmed();
    if (x.isEmpty() || y.isEmpty()) {
        out.status = Status::Skipped;
        return;
    }
    if (system == CoordinateSystemType::GEOGRAPHIC_DMS) {
        const auto [x_ok, lon] = validate_dms_coordinate(x.toString(), true);
        const auto [y_ok, lat] = validate_dms_coordinate(y.toString(), false);
        if (!x_ok || !y_ok) {
            out.status = Status::Skipped;
            return;
        }
        out.x = *lon;
        out.y = *lat;
        out.status = Status::Converted;
        return;
    }
    const auto xv = parse_number(x);
    if (!xv) {
        out.status = Status::Failed;
        out.error = not_a_number_message(x.toString());
        return;
    }
    const auto yv = parse_number(y);
    if (!yv) {
        out.status = Status::Failed;
        out.error = not_a_number_message(y.toString());
        return;
    }
    out.x = *xv;
    out.y = *yv;
    out.status = Status::Converted;
}

// Transforms the Converted rows of `rows` from one EPSG code to another; rows PROJ
// refuses become Failed with its text.
void transform_step(int from_epsg, int to_epsg, std::vector<RowConversion>& rows) {
    std::vector<std::size_t> index;
    index.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].status == Status::Converted) index.push_back(i);
    if (index.empty()) return;

    const Transformer* transformer = nullptr;
    try {
        transformer = &get_transformer(from_epsg, to_epsg);
    } catch (const TerravantError& e) {
        for (const std::size_t i : index) {
            rows[i].status = Status::Failed;
            rows[i].error = e.message;
        }
        return;
    }
    std::vector<double> xs(index.size()), ys(index.size());
    for (std::size_t k = 0; k < index.size(); ++k) {
        xs[k] = rows[index[k]].x;
        ys[k] = rows[index[k]].y;
    }
    const Transformer::BatchResult result = transformer->transform(xs, ys);
    for (std::size_t k = 0; k < index.size(); ++k) {
        RowConversion& row = rows[index[k]];
        row.x = xs[k];
        row.y = ys[k];
    }
    for (const auto& [k, reason] : result.reasons) {
        RowConversion& row = rows[index[k]];
        row.status = Status::Failed;
        row.error = CoordinateTransformError(QStringLiteral("EPSG:%1").arg(from_epsg),
                                             QStringLiteral("EPSG:%1").arg(to_epsg), reason)
                        .message;
    }
}

CoordinateSystemType system_or_throw(const QString& name) {
    const auto type = coordinate_system_from_name(name);
    if (!type)
        throw core::InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no soportado: %1").arg(name));
    return *type;
}

}  // namespace

std::vector<RowConversion> transform_rows(const QString& from_system, const QString& to_system, int zone,
                                          const QString& hemisphere, std::span<const RowTexts> rows) {
    const CoordinateSystemType from = system_or_throw(from_system);
    const CoordinateSystemType to = system_or_throw(to_system);
    const int utm = get_utm_epsg(zone, hemisphere);

    std::vector<RowConversion> out(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) read_row(from, rows[i], out[i]);

    // To WGS 84 longitude/latitude.
    if (from == CoordinateSystemType::UTM) transform_step(utm, kWgs84, out);
    else if (from == CoordinateSystemType::WEB_MERCATOR) transform_step(kWebMercator, kWgs84, out);
    // From WGS 84 to the target.
    if (to == CoordinateSystemType::UTM) transform_step(kWgs84, utm, out);
    else if (to == CoordinateSystemType::WEB_MERCATOR) transform_step(kWgs84, kWebMercator, out);
    return out;
}

std::vector<RowConversion> convert_rows(const QString& from_system, const QString& to_system, int zone,
                                        const QString& hemisphere, std::span<const RowTexts> rows) {
    std::vector<RowConversion> out = transform_rows(from_system, to_system, zone, hemisphere, rows);
    const CoordinateSystemType to = system_or_throw(to_system);
    for (RowConversion& row : out) {
        if (row.status != Status::Converted) continue;
        switch (to) {
        case CoordinateSystemType::UTM:
        case CoordinateSystemType::WEB_MERCATOR:
            row.x_text = format_fixed(row.x, 2);
            row.y_text = format_fixed(row.y, 2);
            break;
        case CoordinateSystemType::GEOGRAPHIC_DD:
            row.x_text = format_fixed(row.x, 6);
            row.y_text = format_fixed(row.y, 6);
            break;
        case CoordinateSystemType::GEOGRAPHIC_DMS:
            try {
                row.x_text = dd_to_dms_text(row.x, true);
                row.y_text = dd_to_dms_text(row.y, false);
            } catch (const TerravantError& e) {
                row.status = Status::Failed;
                row.error = e.message;
                row.x_text.clear();
                row.y_text.clear();
            }
            break;
        }
    }
    return out;
}

}  // namespace terravant::utils
