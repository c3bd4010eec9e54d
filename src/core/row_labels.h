#pragma once
// What a row's ID says about the feature it belongs to. "2.5" is vertex 5 of feature 2,
// "2.2.1" vertex 1 of ring 2 of feature 2 (a hole, or another part), and the feature
// may be a name: "Lote A.3", "Lote A.2.1". Any other ID ("7", "Hito 1", "V-01") names
// one row. A table without a grouped ID is one feature, whatever its IDs.
#include <QString>
#include <span>
#include <vector>

namespace terravant::core {

struct RowLabel {
    bool grouped = false;  // of the form key.vertex or key.ring.vertex
    QString key;           // the feature's name ("2", "Lote A"); the whole ID when not grouped
    int ring = 1;          // 1 for the first ring
};

RowLabel parse_row_label(const QString& id);

// True when any ID groups rows into features.
bool ids_are_grouped(std::span<const QString> ids);

// The ID of vertex `vertex` (1-based) of ring `ring` (1-based) of feature `key`:
// "key.vertex" on the first ring, "key.ring.vertex" on the others.
QString vertex_label(const QString& key, int ring, int vertex);

// Whether a text is a whole number as the program numbers rows (digits, an optional sign).
bool is_plain_number(const QString& text);

// The IDs after a row is inserted at `row` (0..ids.size()). In a table of several
// features the new row joins the feature and ring of the row before it, and that ring's
// vertices are numbered again in row order; other rows keep their IDs. Otherwise plain
// numbers are numbered again by position (as the table numbers rows) and names stay.
std::vector<QString> ids_after_insert(std::span<const QString> ids, std::size_t row);

}  // namespace terravant::core
