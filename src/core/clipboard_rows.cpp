#include "core/clipboard_rows.h"

#include <QStringView>

#include "utils/coordinate_systems.h"
#include "utils/number_text.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "utils/coordinate_rules.h"

namespace terravant::core {

QStringList split_clipboard_lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

namespace {

// The first two fields of `line` cut at `separator`; false when there are fewer.
bool first_two_fields(QStringView line, QChar separator, QStringView& first, QStringView& second) {
    const qsizetype a = line.indexOf(separator);
    if (a < 0) return false;
    qsizetype b = line.indexOf(separator, a + 1);
    if (b < 0) b = line.size();
    first = line.left(a).trimmed();
    second = line.mid(a + 1, b - a - 1).trimmed();
    return true;
}

}  // namespace

PasteLine parse_paste_line(const QString& line) {
    PasteLine result;
    const QStringView view(line);
    if (view.trimmed().isEmpty()) return result;
    QStringView first;
    QStringView second;
    if (!first_two_fields(view, QLatin1Char(','), first, second) &&
        !first_two_fields(view, QLatin1Char('\t'), first, second)) {
        result.kind = PasteLine::Kind::TooFewFields;
        return result;
    }
    if (!utils::parse_number(first) || !utils::parse_number(second)) {
        result.kind = PasteLine::Kind::NotNumeric;
        return result;
    }
    result.kind = PasteLine::Kind::Pair;
    result.x = first.toString();
    result.y = second.toString();
    return result;
}

namespace {

using utils::CoordinateSystemType;

// How a field reads as X (or Y) of `system`, by the cell validator's rule.
struct Field {
    utils::CoordinateCheck check;
    QString text;  // as the table holds it: a decimal comma comes back as a point
};

Field read_field(const QString& field, CoordinateSystemType system, const UtmZone& zone, bool is_x) {
    Field out{utils::check_coordinate_text(system, is_x, field, zone.zone, zone.south), field};
    if (system != CoordinateSystemType::GEOGRAPHIC_DMS) out.text.replace(QLatin1Char(','), QLatin1Char('.'));
    return out;
}

// A field as the table would hold it, or no value when it is no X (or Y) of `system`.
std::optional<QString> coordinate_text(const QString& field, CoordinateSystemType system, const UtmZone& zone,
                                       bool is_x) {
    if (field.isEmpty()) return std::nullopt;
    Field read = read_field(field, system, zone, is_x);
    if (!read.check.valid()) return std::nullopt;
    return read.text;
}

// "P1", "7", "": a first field that names a vertex rather than places it.
bool looks_like_id(const QString& field, CoordinateSystemType system, const UtmZone& zone) {
    if (!coordinate_text(field, system, zone, true)) return true;
    for (const QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Trimmed fields of `line` cut at `separator`, or at runs of white space when it is
// null; trailing empty fields dropped.
QStringList cut_fields(const QString& line, QChar separator) {
    QStringList fields = separator.isNull() ? line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                            : line.split(separator);
    for (QString& f : fields) f = f.trimmed();
    while (!fields.isEmpty() && fields.back().isEmpty()) fields.removeLast();
    return fields;
}

// Why the pair at `i` is no X and Y although both fields read: the range message of the
// first field out of range; empty otherwise.
QString range_problem(const QStringList& fields, qsizetype i, CoordinateSystemType system, const UtmZone& zone) {
    const Field x = read_field(fields[i], system, zone, true);
    const Field y = read_field(fields[i + 1], system, zone, false);
    using Verdict = utils::CoordinateCheck::Verdict;
    if (x.check.verdict == Verdict::NotReadable || y.check.verdict == Verdict::NotReadable) return QString();
    return !x.check.valid() ? x.check.message : y.check.message;
}

PasteLine read_fields(const QStringList& fields, CoordinateSystemType system, const UtmZone& zone) {
    PasteLine result;
    if (fields.size() < 2) {
        result.kind = PasteLine::Kind::TooFewFields;
        return result;
    }
    const auto pair_at = [&](qsizetype i) -> std::optional<std::pair<QString, QString>> {
        auto x = coordinate_text(fields[i], system, zone, true);
        auto y = coordinate_text(fields[i + 1], system, zone, false);
        if (!x || !y) return std::nullopt;
        return std::pair{*x, *y};
    };
    std::optional<std::pair<QString, QString>> pair;
    if (fields.size() == 2) {
        pair = pair_at(0);
    } else if (fields.size() == 3) {
        const auto last = pair_at(1);
        const auto first = pair_at(0);
        if (last && (!first || looks_like_id(fields[0], system, zone))) {
            pair = last;
            result.id = fields[0].trimmed();
        } else {
            pair = first;
        }
    }
    if (!pair) {
        result.kind = PasteLine::Kind::NotNumeric;
        // An ID, X, Y line is the likelier reading of three fields when the first is a
        // plain number of digits or no number at all.
        if (fields.size() == 2) {
            result.problem = range_problem(fields, 0, system, zone);
        } else if (fields.size() == 3) {
            const bool id_first = !utils::parse_coordinate_number(fields[0]) ||
                                  std::all_of(fields[0].begin(), fields[0].end(), [](QChar c) { return c.isDigit(); });
            result.problem = range_problem(fields, id_first ? 1 : 0, system, zone);
        }
        return result;
    }
    result.kind = PasteLine::Kind::Pair;
    result.x = pair->first;
    result.y = pair->second;
    return result;
}

}  // namespace

PasteLine parse_paste_line(const QString& line, utils::CoordinateSystemType system, const UtmZone& zone) {
    if (QStringView(line).trimmed().isEmpty()) return {};
    QChar separator;
    if (line.contains(QLatin1Char('\t'))) separator = QLatin1Char('\t');
    else if (line.contains(QLatin1Char(';'))) separator = QLatin1Char(';');
    else if (line.contains(QLatin1Char(','))) separator = QLatin1Char(',');
    const PasteLine read = read_fields(cut_fields(line, separator), system, zone);
    // A comma line that does not read may be blank-separated numbers with decimal commas
    // ("500200,5 4000000,25"). TABs and semicolons are chosen on purpose and stay the
    // only cut: "500000\t1 000,5" must not become 500000, 1.
    if (read.kind == PasteLine::Kind::Pair || separator != QLatin1Char(',')) return read;
    const PasteLine blank_cut = read_fields(cut_fields(line, QChar()), system, zone);
    return blank_cut.kind == PasteLine::Kind::Pair ? blank_cut : read;
}

}  // namespace terravant::core
