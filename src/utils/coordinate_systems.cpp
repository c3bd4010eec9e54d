/*
 * Names and looks up the four coordinate systems, reads and writes DMS texts, and converts batches
 * of coordinate rows between systems. parse_dms sends text that is ASCII plus the degree, minute
 * and second marks to a hand-written matcher, and any other text to three regular expressions of
 * the same shapes; both read the groups in the same order. Batch conversion always passes through
 * WGS 84. rows_to_wgs84 reads each row with read_row and runs transform_step for UTM or Web
 * Mercator, wgs84_to_system transforms onward, and write_row_texts formats the Converted rows.
 * Problems with a row's text or its transformation are recorded in that row's Status and error
 * rather than thrown.
 */
#include "utils/coordinate_systems.h"

#include "constants.h"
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

// EPSG codes for geographic WGS 84 and for Web Mercator; every batch conversion passes through
// kWgs84.
constexpr int kWgs84 = 4326;
constexpr int kWebMercator = 3857;

// The text in quotes with escapes: single quotes, or double quotes when the text holds
// a single quote and no double quote; backslashes and control characters escaped.
QString quoted(const QString& text) {
    const bool has_single = text.contains(QLatin1Char('\''));
    const bool has_double = text.contains(QLatin1Char('"'));
    // A text with a single quote and no double quote goes in double quotes; any other text goes in
    // single quotes. Whichever quote is chosen is escaped inside the text.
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
    // A group that does not read throws a ValueError whose message quotes the group.
    if (!value) throw core::ValueError(not_a_number_message(group.toString()));
    return *value;
}

// Seconds may carry a decimal comma ("57,36"); a failure names the group as typed.
double seconds_number(QStringView group) {
    // A group without a comma is read as it is; "57,36" becomes "57.36" before reading.
    if (!group.contains(QLatin1Char(','))) return group_number(group);
    QString dotted = group.toString();
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto value = parse_number(dotted);
    if (!value) throw core::ValueError(not_a_number_message(group.toString()));
    return *value;
}

// ---- Marks and hemisphere words ----

constexpr char16_t kDegreeSign = 0x00B0;
constexpr char16_t kOrdinalSign = 0x00BA;       // º, what Spanish keyboards give for °
constexpr char16_t kRingAbove = 0x02DA;         // ˚
constexpr char16_t kPrime = 0x2032;             // ′
constexpr char16_t kRightSingleQuote = 0x2019;  // ’ (word processors)
constexpr char16_t kDoublePrime = 0x2033;       // ″
constexpr char16_t kRightDoubleQuote = 0x201D;  // ”

// The letters d and m count as marks, matching the character classes of the regular expressions
// below.
bool is_degree_mark(char16_t c) { return c == kDegreeSign || c == kOrdinalSign || c == kRingAbove || c == u'd'; }
bool is_minute_mark(char16_t c) { return c == u'\'' || c == kPrime || c == kRightSingleQuote || c == u'm'; }

inline char16_t hemisphere_of_letter(char16_t c) {
    switch (c) {
    case u'N': case u'n': return u'N';
    case u'S': case u's': return u'S';
    case u'E': case u'e': return u'E';
    // O and o stand for Oeste, so they give W.
    case u'W': case u'w': case u'O': case u'o': return u'W';
    default: return 0;
    }
}

// The hemisphere a whole word names (any case), as its one letter; 0 for no word.
char16_t hemisphere_letter(QStringView word) {
    struct Entry {
        const char* word;
        char16_t letter;
    };
    static constexpr Entry kWords[] = {
        {"norte", u'N'}, {"north", u'N'}, {"sur", u'S'},   {"south", u'S'},
        {"este", u'E'},  {"east", u'E'},  {"oeste", u'W'}, {"west", u'W'},
    };
    // A lone character is read as a hemisphere letter. Only lengths 3 to 5 can match a word, from
    // "sur" up to "north", "south" or "oeste".
    if (word.size() == 1) return hemisphere_of_letter(word[0].unicode());
    if (word.size() < 3 || word.size() > 5) return 0;
    for (const Entry& e : kWords) {
        const std::string_view w(e.word);
        if (static_cast<qsizetype>(w.size()) != word.size()) continue;
        bool same = true;
        for (qsizetype i = 0; i < word.size() && same; ++i) {
            char16_t c = word[i].unicode();
            // Only ASCII capitals are folded, so "SUR" and "Sur" match, while a word containing
            // any non-ASCII letter never does.
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
            same = c == static_cast<char16_t>(w[static_cast<std::size_t>(i)]);
        }
        if (same) return e.letter;
    }
    return 0;
}

QString direction_text(char16_t letter) {
    switch (letter) {
    case u'N': return QStringLiteral("N");
    case u'S': return QStringLiteral("S");
    case u'E': return QStringLiteral("E");
    // Any letter other than N, S or E, including 0, yields W.
    default: return QStringLiteral("W");
    }
}

// ---- The reader by regular expressions ----
// Every pattern spans the whole trimmed text: anything after the hemisphere is refused.
// A lower-case "s" glued to the seconds closes them (19d25m57.36s): it is never Sur.

QString hemisphere_pattern() {
    static const char* const words[] = {"norte", "north", "sur", "south", "este", "east", "oeste", "west"};
    QString alternatives;
    for (const char* w : words) {
        for (const char* c = w; *c; ++c) {
            alternatives += QLatin1Char('[');
            alternatives += QLatin1Char(static_cast<char>(*c - 'a' + 'A'));
            alternatives += QLatin1Char(*c);
            alternatives += QLatin1Char(']');
        }
        alternatives += QLatin1Char('|');
    }
    return QStringLiteral("(%1[NnSsEeWwOo])").arg(alternatives);
}

// Built once on first call. Pattern 1 has marks and seconds, pattern 2 has bare groups separated
// by white space, and pattern 3 has marks without seconds. parse_dms_regex relies on this order:
// index 2 has no seconds group.
const std::array<QRegularExpression, 3>& dms_patterns() {
    // \d written as [0-9]; \s matches Unicode white space like the trimming does.
    static const std::array<QRegularExpression, 3> patterns = [] {
        const QString hemi = hemisphere_pattern();
        const QString deg = QStringLiteral("([0-9]+)[\u00B0\u00BA\u02DAd]\\s*");
        const QString min = QStringLiteral("([0-9]+)['\u2032\u2019m]\\s*");
        const QString sec = QStringLiteral("([0-9.,]+)");
        // A seconds mark is two apostrophes, or one of the double quote, the double prime, the
        // right double quote or "s".
        const QString sec_mark = QStringLiteral("(?:''|[\"\u2033\u201Ds])");
        // After the seconds: a mark and the hemisphere, or the hemisphere alone unless
        // it is a lone glued "s".
        const QString after_seconds = QStringLiteral("(?:%1\\s*%2|\\s+%2|(?!s\\z)%2)").arg(sec_mark, hemi);
        const auto re = [](const QString& p) {
            // \A and \z anchor the whole text, and the Unicode option makes \s match Unicode white
            // space.
            return QRegularExpression(QStringLiteral("\\A") + p + QStringLiteral("\\z"),
                                      QRegularExpression::UseUnicodePropertiesOption);
        };
        return std::array<QRegularExpression, 3>{
            re(deg + min + sec + after_seconds),
            re(QStringLiteral("([0-9]+)\\s+([0-9]+)\\s+([0-9.,]+)(?:\\s+%1|(?!s\\z)%1)").arg(hemi)),
            re(deg + min + hemi),
        };
    }();
    return patterns;
}

// Declared noreturn, so parse_dms_regex can end on this call without returning a value.
[[noreturn]] void throw_dms_format(const QString& trimmed) {
    throw ValidationError(QStringLiteral("DMS format"), trimmed,
                          QStringLiteral("Formato debe ser como: 19°25'57.36\"N o 19 25 57.36 N"));
}

// ---- Hand-written matcher for the same three patterns ----
// Valid only on text of ASCII and the marks above, where \s is exactly the ASCII white
// space below.

bool is_ascii_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_seconds_char(char16_t c) { return is_ascii_digit(c) || c == u'.' || c == u','; }

// The views point into the text given to match_dms_ascii, so a match must not outlive that text;
// letter holds N, S, E or W.
struct DmsMatch {
    QStringView degrees, minutes, seconds;  // seconds empty for the pattern without them
    char16_t letter = 0;
};

// Number of a seconds run, with a decimal comma read as a point.
double seconds_value(QStringView run) {
    for (const QChar c : run)
        if (c == QLatin1Char(',')) return seconds_number(run);
    return group_number(run);
}

// Every run below is forced: giving back a character of a digit, white space or
// seconds run leaves a character of the same kind next, which the following item
// never accepts. The choices after the seconds cannot both succeed (see the patterns).
std::optional<DmsMatch> match_dms_ascii(QStringView t) {
    const qsizetype n = t.size();
    // Reading past the end yields 0, which is no digit, space, mark or letter, so every scan stops
    // at the end on its own.
    const auto at = [&](qsizetype i) -> char16_t { return i < n ? t[i].unicode() : char16_t(0); };
    const auto skip = [&](qsizetype i, bool (*pred)(char16_t)) {
        while (i < n && pred(t[i].unicode())) ++i;
        return i;
    };
    // The hemisphere word filling the text from `i` to its end.
    const auto word_from = [&](qsizetype i) -> char16_t {
        // One character left is read as a letter and several as a whole word; none (i equal to n)
        // gives 0, so a missing hemisphere fails the match.
        if (i + 1 == n) return hemisphere_of_letter(t[i].unicode());
        return i < n ? hemisphere_letter(t.sliced(i)) : char16_t(0);
    };
    // After the seconds ending at `p`: a mark then the word, blanks then the word, or the
    // glued word unless it is a lone "s".
    const auto after_seconds = [&](qsizetype p) -> char16_t {
        const char16_t c = at(p);
        qsizetype mark = 0;
        // Two apostrophes form one mark of length 2; a single apostrophe is no seconds mark, as in
        // the patterns.
        if (c == u'\'' && at(p + 1) == u'\'') mark = 2;
        else if (c == u'"' || c == kDoublePrime || c == kRightDoubleQuote || c == u's') mark = 1;
        if (mark) {
            // If a word follows the mark and any blanks, it wins. Otherwise the same characters
            // are tried below as blanks or a glued word, so "57.36sur" falls through to the glued
            // "sur" and reads S.
            if (const char16_t letter = word_from(skip(p + mark, is_ascii_space))) return letter;
        }
        if (is_ascii_space(c)) return word_from(skip(p, is_ascii_space));
        // A lone "s" right after the seconds closes them and names no hemisphere, so "57.36s" is
        // refused.
        if (c == u's' && p + 1 == n) return 0;
        return word_from(p);
    };

    // Degrees need at least one digit at the very start, so a leading sign is refused, as in the
    // patterns.
    const qsizetype deg_end = skip(0, is_ascii_digit);
    if (deg_end == 0) return std::nullopt;
    DmsMatch m;
    m.degrees = t.first(deg_end);

    if (is_degree_mark(at(deg_end))) {
        // Patterns 1 and 3 share "(\d+)[°d]\s*(\d+)['m]\s*".
        const qsizetype min_begin = skip(deg_end + 1, is_ascii_space);
        const qsizetype min_end = skip(min_begin, is_ascii_digit);
        // Minutes are digits followed directly by a minute mark, so a blank before the mark fails.
        if (min_end == min_begin || !is_minute_mark(at(min_end))) return std::nullopt;
        m.minutes = t.sliced(min_begin, min_end - min_begin);
        const qsizetype sec_begin = skip(min_end + 1, is_ascii_space);
        const qsizetype sec_end = skip(sec_begin, is_seconds_char);
        // A seconds run makes this pattern 1. Without one, the text after the minutes must be the
        // hemisphere alone, as in "19°25'N".
        if (sec_end > sec_begin) {
            m.letter = after_seconds(sec_end);
            if (!m.letter) return std::nullopt;
            m.seconds = t.sliced(sec_begin, sec_end - sec_begin);
            return m;
        }
        m.letter = word_from(sec_begin);  // pattern 3
        if (!m.letter) return std::nullopt;
        return m;
    }

    // Pattern 2: groups separated by at least one white-space character each.
    if (!is_ascii_space(at(deg_end))) return std::nullopt;
    const qsizetype min_begin = skip(deg_end, is_ascii_space);
    const qsizetype min_end = skip(min_begin, is_ascii_digit);
    if (min_end == min_begin || !is_ascii_space(at(min_end))) return std::nullopt;
    const qsizetype sec_begin = skip(min_end, is_ascii_space);
    const qsizetype sec_end = skip(sec_begin, is_seconds_char);
    if (sec_end == sec_begin) return std::nullopt;
    const char16_t c = at(sec_end);
    // Accepts white space then a word, or a glued word unless it is a lone final "s"; in that case
    // letter stays 0 and the match fails.
    if (is_ascii_space(c)) m.letter = word_from(skip(sec_end, is_ascii_space));
    else if (!(c == u's' && sec_end + 1 == n)) m.letter = word_from(sec_end);
    if (!m.letter) return std::nullopt;
    m.minutes = t.sliced(min_begin, min_end - min_begin);
    m.seconds = t.sliced(sec_begin, sec_end - sec_begin);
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
    // Reached only for a value outside the four enumerators.
    return QString();
}

std::optional<CoordinateSystemType> coordinate_system_from_name(const QString& name) {
    // An exact, case-sensitive comparison with the names above; any other spelling gives nullopt.
    for (const auto type : COORDINATE_SYSTEM_TYPES)
        if (coordinate_system_name(type) == name) return type;
    return std::nullopt;
}

QStringList coordinate_system_names() {
    QStringList names;
    for (const auto type : COORDINATE_SYSTEM_TYPES) names << coordinate_system_name(type);
    return names;
}

// Built from the name functions, so each entry's name equals coordinate_system_name. UTM has
// std::nullopt where the others have 4326 or 3857, the codes also held by kWgs84 and kWebMercator,
// because its code depends on zone and hemisphere (utm_epsg).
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

// std::map::at throws std::out_of_range for a type with no entry.
const CoordinateSystem& get_coordinate_system_info(CoordinateSystemType cs_type) {
    return COORDINATE_SYSTEMS.at(cs_type);
}

int utm_epsg(int zone, bool south) {
    const long long code =
        static_cast<long long>(south ? constants::DEFAULT_EPSG_SOUTH_BASE : constants::DEFAULT_EPSG_NORTH_BASE) + zone;
    // Base and zone are added as long long and clamped, so a zone near INT_MAX yields INT_MAX
    // instead of overflowing int.
    return static_cast<int>(std::clamp<long long>(code, INT_MIN, INT_MAX));
}

std::optional<bool> parse_hemisphere_is_south(const QString& hemisphere) {
    // The text is trimmed and lower-cased first, so " Sur " and "S" both read as south; any other
    // text, including an empty one, gives nullopt.
    const QString h = hemisphere.trimmed().toLower();
    if (h == QLatin1String("norte") || h == QLatin1String("north") || h == QLatin1String("n")) return false;
    if (h == QLatin1String("sur") || h == QLatin1String("south") || h == QLatin1String("s")) return true;
    return std::nullopt;
}

int get_utm_epsg(int zone, const QString& hemisphere) {
    // A hemisphere text that is not recognised is taken as south.
    return utm_epsg(zone, parse_hemisphere_is_south(hemisphere).value_or(true));
}

double dms_to_dd(double degrees, double minutes, double seconds, const QString& direction) {
    // Written as !(in range) so that NaN minutes or seconds are refused too; 60 itself is out of
    // range.
    if (!(minutes >= 0 && minutes < 60))
        throw ValidationError(QStringLiteral("minutes"), minutes, QStringLiteral("Minutos deben estar entre 0 y 59"));
    if (!(seconds >= 0 && seconds < 60))
        throw ValidationError(QStringLiteral("seconds"), seconds,
                              QStringLiteral("Segundos deben estar entre 0 y 59.999"));
    // The direction is upper-cased first, so "w" passes and is treated as W.
    const QString dir = direction.toUpper();
    if (dir != QLatin1String("N") && dir != QLatin1String("S") && dir != QLatin1String("E") &&
        dir != QLatin1String("W"))
        throw ValidationError(QStringLiteral("direction"), dir, QStringLiteral("Dirección debe ser N, S, E, o W"));
    if (!std::isfinite(degrees))
        throw ValidationError(QStringLiteral("degrees"), degrees, QStringLiteral("Grados deben ser un número finito"));
    // The sign of degrees is dropped, and only the direction signs the result. For example, 19,
    // 25, 57.36 and N give 19 + 0.416667 + 0.015933 = 19.4326; with W the result is -19.4326.
    const double dd = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return (dir == QLatin1String("S") || dir == QLatin1String("W")) ? -dd : dd;
}

DmsParts dd_to_dms(double dd, bool is_longitude) {
    // The 2^31 bound keeps the truncated degrees within int.
    if (!std::isfinite(dd) || std::fabs(dd) >= 2147483648.0)
        throw ValidationError(QStringLiteral("dd"), dd, QStringLiteral("Debe ser un número finito"));
    DmsParts parts;
    // Zero counts as positive, so 0.0 reads as E or N.
    if (is_longitude) parts.direction = dd >= 0 ? QStringLiteral("E") : QStringLiteral("W");
    else parts.direction = dd >= 0 ? QStringLiteral("N") : QStringLiteral("S");
    const double a = std::fabs(dd);
    parts.degrees = static_cast<int>(std::trunc(a));
    const double m = (a - parts.degrees) * 60.0;
    parts.minutes = static_cast<int>(std::trunc(m));
    // For example, -99.1332 gives a = 99.1332, degrees 99, m = 7.992, minutes 7, seconds about
    // 59.52 and direction W.
    parts.seconds = (m - parts.minutes) * 60.0;
    return parts;
}

namespace detail {

// Tries the three patterns in order on the trimmed text and reads the first one that matches.
ParsedDms parse_dms_regex(const QString& dms_str) {
    const QString text = dms_str.trimmed();
    const auto& patterns = dms_patterns();
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        const QRegularExpressionMatch match = patterns[k].match(text);
        if (!match.hasMatch()) continue;
        const bool with_seconds = k != 2;
        // The hemisphere is whichever of its alternative groups took part.
        QString word;
        // Only one hemisphere alternative takes part and the others capture empty, so the first
        // non-empty group from 4 (from 3 for pattern 3) is the word.
        for (int g = with_seconds ? 4 : 3; g <= patterns[k].captureCount() && word.isEmpty(); ++g)
            word = match.captured(g);
        ParsedDms parts;
        parts.degrees = group_number(match.captured(1));
        parts.minutes = group_number(match.captured(2));
        parts.seconds = with_seconds ? seconds_number(match.captured(3)) : 0.0;
        parts.direction = direction_text(hemisphere_letter(word));
        return parts;
    }
    // No pattern matched, so a ValidationError quoting the trimmed text is thrown.
    throw_dms_format(text);
}

// True when every character is ASCII or one of the seven marks. An empty text also qualifies, and
// the matcher then refuses it.
bool dms_fast_path_applies(QStringView trimmed) {
    for (const QChar c : trimmed) {
        switch (c.unicode()) {
        case kDegreeSign: case kOrdinalSign: case kRingAbove: case kPrime:
        case kRightSingleQuote: case kDoublePrime: case kRightDoubleQuote: continue;
        default:
            if (c.unicode() > 0x7f) return false;
        }
    }
    return true;
}

ParsedDms parse_dms_ascii(QStringView trimmed) {
    const std::optional<DmsMatch> m = match_dms_ascii(trimmed);
    // Throws the same ValidationError as the regex reader when nothing matches.
    if (!m) throw_dms_format(trimmed.toString());
    // Groups read in the same order as the regex reader, so the first bad group reports.
    ParsedDms parts;
    parts.degrees = group_number(m->degrees);
    parts.minutes = group_number(m->minutes);
    parts.seconds = m->seconds.isEmpty() ? 0.0 : seconds_value(m->seconds);
    parts.direction = direction_text(m->letter);
    return parts;
}

}  // namespace detail

ParsedDms parse_dms(const QString& dms_str) {
    // Unicode white space or other non-ASCII text keeps the regular expressions.
    const QStringView text = QStringView(dms_str).trimmed();
    // The regex reader receives the untrimmed dms_str and trims it itself.
    if (detail::dms_fast_path_applies(text)) return detail::parse_dms_ascii(text);
    return detail::parse_dms_regex(dms_str);
}

QString format_dms(int degrees, int minutes, double seconds, const QString& direction) {
    if (!std::isfinite(seconds))
        throw ValidationError(QStringLiteral("seconds"), seconds, QStringLiteral("Segundos deben ser un número finito"));
    // Seconds with two decimals, correctly rounded; "60.00" carries into the minutes.
    std::array<char, 400> sec;
    // Fixed notation with two decimals rounds correctly. The 400-byte buffer holds the longest
    // fixed form of a finite double, about 309 integer digits.
    char* sec_end = std::to_chars(sec.data(), sec.data() + sec.size(), seconds, std::chars_format::fixed, 2).ptr;
    long long deg = degrees;
    long long min = minutes;
    // Seconds that round to 60.00, such as 59.999, become "0.00" and carry one minute, and minute
    // 60 then carries one degree: 19, 59, 59.999 formats as 20°00'00.00".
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
    // Only minutes 0 to 9 get a leading zero; negative minutes are written as they are.
    if (min >= 0 && min < 10) out += '0';  // two digits, like "%02d"
    out.append(number.data(), std::to_chars(number.data(), number.data() + number.size(), min).ptr);
    out += '\'';
    if (sec_end - sec.data() < 5) out += '0';  // "5.25" -> "05.25"; a sign keeps it at five already
    out.append(sec.data(), sec_end);
    out += '"';
    // The direction is appended exactly as it was passed.
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size())) + direction;
}

QString format_dms(const DmsParts& parts) {
    return format_dms(parts.degrees, parts.minutes, parts.seconds, parts.direction);
}

QString dd_to_dms_text(double dd, bool is_longitude) { return format_dms(dd_to_dms(dd, is_longitude)); }

// Turns parse_dms's result into a status for one axis; any exception from parsing or conversion
// leaves the default reading.
DmsReading read_dms_coordinate(const QString& dms_str, bool is_longitude) {
    DmsReading out;
    try {
        const ParsedDms parts = parse_dms(dms_str);
        const char16_t d = parts.direction.size() == 1 ? parts.direction[0].unicode() : u'\0';
        // A hemisphere belonging to the other axis fails, so 19°25'57.36"N read as a longitude
        // returns the default reading.
        const bool suits = is_longitude ? (d == u'E' || d == u'W') : (d == u'N' || d == u'S');
        if (!suits) return out;
        const double limit = is_longitude ? 180.0 : 90.0;
        // Minutes or seconds that are negative, or 60 or more, return the default reading rather
        // than OutOfRange.
        if (!(parts.minutes >= 0 && parts.minutes < 60 && parts.seconds >= 0 && parts.seconds < 60)) return out;
        // Degrees beyond the limit are OutOfRange and carry the unsigned degrees, not a converted
        // value: 95°00'00"N gives value 95.
        if (!(parts.degrees >= 0 && parts.degrees <= limit)) {
            out.status = DmsReading::Status::OutOfRange;
            out.value = parts.degrees;
            return out;
        }
        out.value = dms_to_dd(parts.degrees, parts.minutes, parts.seconds, parts.direction);
        // The whole value counts: 90°30'00"N is no latitude.
        out.status = std::fabs(out.value) <= limit ? DmsReading::Status::Valid : DmsReading::Status::OutOfRange;
    } catch (...) {
        // A format or number error from parse_dms, or a ValidationError from dms_to_dd, resets the
        // reading to its default.
        out = DmsReading{};
    }
    return out;
}

// Returns (true, degrees) only for a Valid reading; OutOfRange and unreadable texts both give
// (false, nullopt).
std::pair<bool, std::optional<double>> validate_dms_coordinate(const QString& dms_str, bool is_longitude) {
    const DmsReading reading = read_dms_coordinate(dms_str, is_longitude);
    if (reading.status != DmsReading::Status::Valid) return {false, std::nullopt};
    return {true, reading.value};
}

QString not_a_number_message(const QString& text) {
    // A cell or a field may be a megabyte long: the message quotes its start.
    constexpr qsizetype kQuoted = 80;
    if (text.size() <= kQuoted) return QStringLiteral("no es un número: ") + quoted(text);
    // A longer text shows its first 80 characters quoted, then an ellipsis and the full length, so
    // a 1000-character cell reports "(1000 caracteres)".
    return QStringLiteral("no es un número: %1… (%2 caracteres)").arg(quoted(text.left(kQuoted))).arg(text.size());
}

// ---- Batch conversion ----

namespace {

using Status = RowConversion::Status;

// A longitude beyond ±180 or a latitude beyond ±90, as typed, fails the row: no
// conversion may turn it into a plausible-looking value of another system.
void check_geographic_range(QStringView x, QStringView y, RowConversion& out) {
    // The !(… <= …) form also fails NaN. Longitude is checked first, so a row bad on both axes
    // reports only the longitude, quoting the trimmed text as typed.
    if (!(std::fabs(out.x) <= 180.0)) {
        out.status = Status::Failed;
        out.error = QStringLiteral("Longitud fuera de rango (-180 a 180): %1").arg(x);
    } else if (!(std::fabs(out.y) <= 90.0)) {
        out.status = Status::Failed;
        out.error = QStringLiteral("Latitud fuera de rango (-90 a 90): %1").arg(y);
    }
}

// Reads one row's texts in `system` into (x, y): metres or decimal degrees.
void read_row(CoordinateSystemType system, const RowTexts& row, RowConversion& out) {
    const QStringView x = QStringView(row.x).trimmed();
    const QStringView y = QStringView(row.y).trimmed();
    // A blank on either axis skips the row instead of failing it.
    if (x.isEmpty() || y.isEmpty()) {
        out.status = Status::Skipped;
        return;
    }
    if (system == CoordinateSystemType::GEOGRAPHIC_DMS) {
        const DmsReading lon = read_dms_coordinate(x.toString(), true);
        const DmsReading lat = read_dms_coordinate(y.toString(), false);
        using S = DmsReading::Status;
        // An unreadable DMS text skips the row. An OutOfRange one carries on with its value, and
        // check_geographic_range then fails it, since that value lies beyond ±180 or ±90.
        if (lon.status == S::Unreadable || lat.status == S::Unreadable) {
            out.status = Status::Skipped;
            return;
        }
        out.x = lon.value;
        out.y = lat.value;
        out.status = Status::Converted;
        check_geographic_range(x, y, out);
        return;
    }
    // x is read before y, so a row bad on both reports x. UTM and Web Mercator numbers get no
    // range check here.
    const auto xv = parse_coordinate_number(x);
    if (!xv) {
        out.status = Status::Failed;
        out.error = not_a_number_message(x.toString());
        return;
    }
    const auto yv = parse_coordinate_number(y);
    if (!yv) {
        out.status = Status::Failed;
        out.error = not_a_number_message(y.toString());
        return;
    }
    out.x = *xv;
    out.y = *yv;
    out.status = Status::Converted;
    if (system == CoordinateSystemType::GEOGRAPHIC_DD) check_geographic_range(x, y, out);
}

// Web Mercator stops short of the poles: atan(sinh(pi)).
constexpr double kWebMercatorMaxLatitude = 85.05112877980659;

// Rows whose latitude Web Mercator cannot hold fail instead of reaching PROJ, which
// would give huge or infinite northings.
void check_web_mercator_latitude(std::vector<RowConversion>& rows) {
    for (RowConversion& row : rows) {
        // Only Converted rows are checked, and a latitude exactly at the limit passes.
        if (row.status != Status::Converted || std::fabs(row.y) <= kWebMercatorMaxLatitude) continue;
        row.status = Status::Failed;
        row.error = QStringLiteral("Latitud fuera del alcance de Web Mercator (-85.0511 a 85.0511): %1")
                        .arg(format_fixed(row.y, 6));
    }
}

// Transforms the Converted rows of `rows` from one EPSG code to another; rows PROJ
// refuses become Failed with its text.
void transform_step(int from_epsg, int to_epsg, std::vector<RowConversion>& rows) {
    // Collects indices of Converted rows only, so Skipped and Failed rows keep their values and
    // errors and never reach the transformer.
    std::vector<std::size_t> index;
    index.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].status == Status::Converted) index.push_back(i);
    // With no row to transform, the transformer is not even looked up, so an unusable EPSG pair
    // matters only when a row needs it.
    if (index.empty()) return;

    const Transformer* transformer = nullptr;
    try {
        transformer = &get_transformer(from_epsg, to_epsg);
    } catch (const TerravantError& e) {
        // A transformer that cannot be obtained fails every Converted row with the same message.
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
        // Coordinates are copied back for every row in the batch, including those marked Failed
        // just below.
        row.x = xs[k];
        row.y = ys[k];
    }
    // k indexes the batch, not rows; index[k] maps it back to the row.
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

std::vector<RowConversion> rows_to_wgs84(const QString& from_system, int zone, const QString& hemisphere,
                                         std::span<const RowTexts> rows) {
    const CoordinateSystemType from = system_or_throw(from_system);
    // Holds one RowConversion per input row, in the same order. After read_row, decimal-degree and
    // DMS rows already hold WGS 84 degrees; UTM uses the code get_utm_epsg derives from zone and
    // hemisphere.
    std::vector<RowConversion> out(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) read_row(from, rows[i], out[i]);
    if (from == CoordinateSystemType::UTM) transform_step(get_utm_epsg(zone, hemisphere), kWgs84, out);
    else if (from == CoordinateSystemType::WEB_MERCATOR) transform_step(kWebMercator, kWgs84, out);
    return out;
}

void wgs84_to_system(const QString& to_system, int zone, const QString& hemisphere, std::vector<RowConversion>& rows,
                     bool from_web_mercator) {
    const CoordinateSystemType to = system_or_throw(to_system);
    // Decimal-degree and DMS targets need no step, because the rows already hold WGS 84 degrees.
    if (to == CoordinateSystemType::UTM) transform_step(kWgs84, get_utm_epsg(zone, hemisphere), rows);
    else if (to == CoordinateSystemType::WEB_MERCATOR) {
        // The latitude check is skipped when the rows came from Web Mercator.
        if (!from_web_mercator) check_web_mercator_latitude(rows);
        transform_step(kWgs84, kWebMercator, rows);
    }
}

std::vector<RowConversion> transform_rows(const QString& from_system, const QString& to_system, int zone,
                                          const QString& hemisphere, std::span<const RowTexts> rows) {
    // The target name is validated first, so an unknown target throws before any row is read;
    // rows_to_wgs84 validates the source name again.
    system_or_throw(to_system);
    std::vector<RowConversion> out = rows_to_wgs84(from_system, zone, hemisphere, rows);
    wgs84_to_system(to_system, zone, hemisphere, out,
                    system_or_throw(from_system) == CoordinateSystemType::WEB_MERCATOR);
    return out;
}

void write_row_texts(const QString& to_system, std::vector<RowConversion>& rows) {
    const CoordinateSystemType to = system_or_throw(to_system);
    for (RowConversion& row : rows) {
        // Rows that are not Converted are left untouched.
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
            // A formatting error fails the row and clears both texts, since x_text may already be
            // set when y fails.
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
}

std::vector<RowConversion> convert_rows(const QString& from_system, const QString& to_system, int zone,
                                        const QString& hemisphere, std::span<const RowTexts> rows) {
    // Transformation runs first and formatting second, so write_row_texts sees the final statuses.
    std::vector<RowConversion> out = transform_rows(from_system, to_system, zone, hemisphere, rows);
    write_row_texts(to_system, out);
    return out;
}

}  // namespace terravant::utils
