#include "core/clipboard_rows.h"

#include <QStringView>

#include "utils/number_text.h"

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

}  // namespace terravant::core
