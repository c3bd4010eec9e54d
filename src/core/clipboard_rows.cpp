#include "core/clipboard_rows.h"

#include <QStringView>

#include "utils/coordinate_systems.h"
#include "utils/number_text.h"

#include <optional>
#include <vector>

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

// A field as the table would hold it, or no value when it is no X (or Y) of `system`
// within the cell validator's range. Numbers are read as cells read them; a decimal
// comma comes back as a point.
std::optional<QString> coordinate_text(const QString& field, CoordinateSystemType system, bool is_x) {
    if (system == CoordinateSystemType::GEOGRAPHIC_DMS) {
        if (!utils::validate_dms_coordinate(field, is_x).first) return std::nullopt;
        return field;
    }
    const auto value = utils::parse_coordinate_number(field);
    if (!value) return std::nullopt;
    double low = 0.0, high = 0.0;
    switch (system) {
    case CoordinateSystemType::UTM:
        low = is_x ? 160000.0 : 0.0;
        high = is_x ? 840000.0 : 10000000.0;
        break;
    case CoordinateSystemType::GEOGRAPHIC_DD:
        high = is_x ? 180.0 : 90.0;
        low = -high;
        break;
    default:
        high = 20037508.0;
        low = -high;
        break;
    }
    if (!(*value >= low && *value <= high)) return std::nullopt;
    return QString(field).replace(QLatin1Char(','), QLatin1Char('.'));
}

// "P1", "7", "": a first field that names a vertex rather than places it.
bool looks_like_id(const QString& field, CoordinateSystemType system) {
    if (!coordinate_text(field, system, true)) return true;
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

PasteLine read_fields(const QStringList& fields, CoordinateSystemType system) {
    PasteLine result;
    if (fields.size() < 2) {
        result.kind = PasteLine::Kind::TooFewFields;
        return result;
    }
    const auto pair_at = [&](qsizetype i) -> std::optional<std::pair<QString, QString>> {
        auto x = coordinate_text(fields[i], system, true);
        auto y = coordinate_text(fields[i + 1], system, false);
        if (!x || !y) return std::nullopt;
        return std::pair{*x, *y};
    };
    std::optional<std::pair<QString, QString>> pair;
    if (fields.size() == 2) {
        pair = pair_at(0);
    } else if (fields.size() == 3) {
        const auto last = pair_at(1);
        const auto first = pair_at(0);
        if (last && (!first || looks_like_id(fields[0], system))) {
            pair = last;
            result.id = fields[0].trimmed();
        } else {
            pair = first;
        }
    }
    if (!pair) {
        result.kind = PasteLine::Kind::NotNumeric;
        return result;
    }
    result.kind = PasteLine::Kind::Pair;
    result.x = pair->first;
    result.y = pair->second;
    return result;
}

}  // namespace

PasteLine parse_paste_line(const QString& line, utils::CoordinateSystemType system) {
    if (QStringView(line).trimmed().isEmpty()) return {};
    QChar separator;
    if (line.contains(QLatin1Char('\t'))) separator = QLatin1Char('\t');
    else if (line.contains(QLatin1Char(';'))) separator = QLatin1Char(';');
    else if (line.contains(QLatin1Char(','))) separator = QLatin1Char(',');
    const PasteLine read = read_fields(cut_fields(line, separator), system);
    // A comma line that does not read may be blank-separated numbers with decimal commas
    // ("500200,5 4000000,25"). TABs and semicolons are chosen on purpose and stay the
    // only cut: "500000\t1 000,5" must not become 500000, 1.
    if (read.kind == PasteLine::Kind::Pair || separator != QLatin1Char(',')) return read;
    const PasteLine blank_cut = read_fields(cut_fields(line, QChar()), system);
    return blank_cut.kind == PasteLine::Kind::Pair ? blank_cut : read;
}

}  // namespace terravant::core
