/*
 * Reads feature, ring and vertex structure out of row IDs and renumbers IDs when a row is
 * inserted. number_suffix finds a trailing dot followed by digits, and parse_row_label applies it
 * twice to split an ID into key and ring. ids_are_grouped decides whether the table holds several
 * features. ids_after_insert combines these with vertex_label and is_plain_number to choose the
 * new IDs.
 */
#include "core/row_labels.h"

#include <algorithm>

namespace terravant::core {

namespace {

// The digits after the last point of `text`, when there are any and something comes before.
qsizetype number_suffix(QStringView text) {
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // Rejects a dot at the start or end and a suffix of more than nine digits, which keeps the
    // later toInt within int range; ".5" and "A." both give -1.
    if (dot <= 0 || dot + 1 >= text.size() || text.size() - dot > 10) return -1;
    for (qsizetype i = dot + 1; i < text.size(); ++i)
        if (!text[i].isDigit() || text[i].unicode() > 127) return -1;
    return dot;
}

}  // namespace

RowLabel parse_row_label(const QString& id) {
    const QStringView text = QStringView(id).trimmed();
    RowLabel label;
    const qsizetype last = number_suffix(text);
    if (last < 0) {
        label.key = text.toString();
        return label;
    }
    label.grouped = true;
    const QStringView head = text.left(last);
    // A second suffix on the head makes a ring: "Lote A.2.1" gives head "Lote A.2", then ring 2
    // and key "Lote A". Ring 0 is not a ring, so "3.0.4" keeps key "3.0" on ring 1.
    const qsizetype ring_dot = number_suffix(head);
    if (ring_dot > 0) {
        const int ring = head.mid(ring_dot + 1).toInt();
        if (ring >= 1) {
            label.key = head.left(ring_dot).toString();
            label.ring = ring;
            return label;
        }
    }
    label.key = head.toString();
    return label;
}

bool ids_are_grouped(std::span<const QString> ids) {
    for (const QString& id : ids)
        if (number_suffix(QStringView(id).trimmed()) > 0) return true;
    return false;
}

QString vertex_label(const QString& key, int ring, int vertex) {
    // Ring 1 leaves the ring out, matching how parse_row_label reads a two-part ID.
    if (ring <= 1) return QStringLiteral("%1.%2").arg(key).arg(vertex);
    return QStringLiteral("%1.%2.%3").arg(key).arg(ring).arg(vertex);
}

bool is_plain_number(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i].unicode() < '0' || t[i].unicode() > '9') return false;
    return true;
}

std::vector<QString> ids_after_insert(std::span<const QString> ids, std::size_t row) {
    // A row past the end is clamped, so the insert becomes an append.
    row = std::min(row, ids.size());
    std::vector<QString> out(ids.begin(), ids.end());
    out.insert(out.begin() + std::ptrdiff_t(row), QString());
    // Grouped renumbering needs a row before the new one; an insert at row 0 falls through to the
    // numbering below.
    if (ids_are_grouped(ids) && row > 0) {
        const RowLabel previous = parse_row_label(ids[row - 1]);
        if (previous.grouped) {
            int vertex = 0;
            for (std::size_t i = 0; i < out.size(); ++i) {
                // The new empty row takes the previous row's label, so it joins that ring, and
                // every row of that key and ring gets the next vertex number in table order.
                // Inserting after "2.2" in "2.1", "2.2", "2.3" gives "2.1", "2.2", "2.3", "2.4".
                const RowLabel label = i == row ? previous : parse_row_label(out[i]);
                if (!label.grouped || label.key != previous.key || label.ring != previous.ring) continue;
                out[i] = vertex_label(previous.key, previous.ring, ++vertex);
            }
            return out;
        }
    }
    const bool grouped = ids_are_grouped(ids);
    // The new row gets its 1-based position. Without grouped IDs, plain numbers are renumbered by
    // position too: "1", "2", "Hito" with an insert at 1 becomes "1", "2", "3", "Hito".
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i == row || (!grouped && is_plain_number(out[i]))) out[i] = QString::number(i + 1);
    return out;
}

}  // namespace terravant::core
