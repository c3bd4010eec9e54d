/*
 * Computes table edits as RowSplices without changing the model. Each splice gives a start row,
 * the rows it removes and the rows it puts in their place, and the caller applies them. New rows
 * get fresh keys from model.new_key(), and make_row builds each row from its ID and texts. Filling
 * the last row, or pasting past the end, adds the empty row that typing would append.
 */
#include "app/table_edits.h"

#include <algorithm>

#include "core/clipboard_rows.h"
#include "core/row_labels.h"

namespace terravant::app {

namespace {

bool filled(const QString& x, const QString& y) { return !x.trimmed().isEmpty() && !y.trimmed().isEmpty(); }

}  // namespace

// IDs count from 1, so row 0 gets "1".
QString appended_id(int index) { return QString::number(index + 1); }

RowSplice appended_row(core::TableModel& model) {
    const int n = model.row_count();
    // The splice starts at the current row count and removes nothing, so it only appends.
    return {n, {}, {model.make_row(model.new_key(), appended_id(n), {}, {})}};
}

std::vector<RowSplice> cell_edit(core::TableModel& model, int r, int c, const QString& text) {
    std::vector<RowSplice> splices;
    // An out-of-range row, and below that any column other than 0, 1 or 2, yields no splices.
    if (r < 0 || r >= model.row_count()) return splices;
    if (c == 0) {
        // A typed ID puts the row in a feature ("2.5", "Lote A.3") or names it; an
        // emptied ID keeps the one it had.
        const core::TableRow& before = model.row(r);
        const QString id = text.trimmed();
        if (id == before.id || id.isEmpty()) return splices;
        core::TableRow after = before;
        after.id = id;
        splices.push_back({r, {before}, {std::move(after)}});
        return splices;
    }
    if (c != 1 && c != 2) return splices;
    // Committing the text a cell already shows changes nothing: a row written in another
    // system keeps its own full-precision texts.
    const utils::RowTexts shown = model.texts(r);
    if (text == (c == 1 ? shown.x : shown.y)) return splices;
    const QString x = c == 1 ? text : shown.x;
    const QString y = c == 2 ? text : shown.y;
    const core::TableRow& before = model.row(r);
    splices.push_back({r, {before}, {model.make_row(before.key, before.id, x, y)}});
    // When an edit fills both texts of the last row, a second splice appends an empty row. It must
    // follow the edit splice, because its start is the old row count.
    if (r == model.row_count() - 1 && filled(x, y)) splices.push_back(appended_row(model));
    return splices;
}

std::optional<RowSplice> deleted_row(const core::TableModel& model, int row) {
    if (row < 0 || row >= model.row_count()) return std::nullopt;
    // A deleting splice removes the row and inserts nothing.
    return RowSplice{row, {model.row(row)}, {}};
}

std::vector<RowSplice> cleared_cells(core::TableModel& model, const std::map<int, std::pair<bool, bool>>& cells) {
    std::vector<RowSplice> splices;
    // The map runs from row to a pair of flags (clear X, clear Y). Because the map is ordered, the
    // splices come in ascending row order. Rows out of range or already empty in the cleared cells
    // are skipped.
    for (const auto& [r, clear] : cells) {
        if (r < 0 || r >= model.row_count()) continue;
        const auto [clear_x, clear_y] = clear;
        const core::TableRow& before = model.row(r);
        const utils::RowTexts& shown = model.texts(r);
        const QString x = clear_x ? QString() : shown.x;
        const QString y = clear_y ? QString() : shown.y;
        if (x == shown.x && y == shown.y) continue;
        splices.push_back({r, {before}, {model.make_row(before.key, before.id, x, y)}});
    }
    return splices;
}

PasteResult pasted_rows(core::TableModel& model, int start, const QStringList& lines) {
    PasteResult result;
    // A negative start is treated as 0.
    start = std::max(start, 0);
    int r = start;
    // The rows from `start` on as the paste leaves them.
    std::vector<core::TableRow> after;
    // row_at extends `after` up to `row`, copying existing model rows and then adding new empty
    // rows with IDs i+1 past the end.
    auto row_at = [&](int row) -> core::TableRow& {
        while (start + static_cast<int>(after.size()) <= row) {
            const int i = start + static_cast<int>(after.size());
            if (i < model.row_count())
                after.push_back(model.row(i));
            else
                after.push_back(model.make_row(model.new_key(), appended_id(i), {}, {}));
        }
        return after[static_cast<std::size_t>(row - start)];
    };
    for (const QString& line : lines) {
        const core::PasteLine parsed = core::parse_paste_line(
            line, model.grid() ? utils::CoordinateSystemType::WEB_MERCATOR : model.system(), model.zone());
        if (parsed.kind == core::PasteLine::Kind::Blank) continue;
        // This makes row r exist in `after` even when the line is then refused, and a refused line
        // does not advance r.
        row_at(r);
        if (parsed.kind != core::PasteLine::Kind::Pair) {
            // Every refused line is counted, but only the first one's text and problem are kept.
            if (result.refused++ == 0) {
                result.first_refused = line;
                result.first_problem = parsed.problem;
            }
            continue;
        }
        core::TableRow& row = row_at(r);
        // A pasted ID that is empty or a plain number keeps the row's own ID. For example, "7" is
        // ignored, while "Lote A.3" replaces it.
        const QString id = parsed.id.isEmpty() || core::is_plain_number(parsed.id) ? row.id : parsed.id;
        row = model.make_row(row.key, id, parsed.x, parsed.y);
        ++r;
    }
    // A filled last row gets the empty row typing would have appended.
    const int end = start + static_cast<int>(after.size());
    // This applies only when the paste reached the model's end and the last pasted row holds both
    // texts.
    if (end >= model.row_count() && !after.empty()) {
        const core::TableRow& last = after.back();
        if (filled(last.source.x, last.source.y)) row_at(end);
    }
    if (!after.empty()) {
        // replaced counts the existing rows the paste covers, and the rest are appended. For
        // example, with 5 rows, start 3 and 4 rows after, rows 3 and 4 are replaced and 4 rows are
        // inserted.
        const int replaced = std::max(0, std::min(static_cast<int>(after.size()), model.row_count() - start));
        std::vector<core::TableRow> before(model.rows().begin() + std::min(start, model.row_count()),
                                           model.rows().begin() + std::min(start, model.row_count()) + replaced);
        result.splices.push_back({start, std::move(before), std::move(after)});
    }
    return result;
}

InsertedVertex inserted_vertex(core::TableModel& model, int current_row, const QString& x, const QString& y) {
    const int n = model.row_count();
    // The vertex goes just after the current row, or at the end when no valid row is current.
    const int row = current_row >= 0 && current_row < n ? current_row + 1 : n;
    std::vector<core::TableRow> after;
    after.reserve(static_cast<std::size_t>(n) + 1);
    std::vector<QString> ids;
    ids.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        if (r == row) after.push_back(model.make_row(model.new_key(), {}, x, y));
        after.push_back(model.row(r));
        ids.push_back(model.row(r).id);
    }
    if (row == n) after.push_back(model.make_row(model.new_key(), {}, x, y));
    // The new row starts with an empty ID. ids_after_insert then renumbers every ID for the
    // insertion point, and the splice replaces the whole table.
    const std::vector<QString> renumbered = core::ids_after_insert(ids, static_cast<std::size_t>(row));
    for (std::size_t i = 0; i < after.size(); ++i) after[i].id = renumbered[i];
    return {row, {0, model.rows(), std::move(after)}};
}

RowSplice replaced_table(core::TableModel& model, const std::vector<importers::LayoutRow>& rows) {
    std::vector<core::TableRow> after;
    after.reserve(rows.size() + 1);
    for (const importers::LayoutRow& r : rows) after.push_back(model.make_row(model.new_key(), r.id, r.x, r.y));
    // The table always ends with one empty row. Its ID is one past the laid-out rows, so 3 rows
    // give "4".
    after.push_back(model.make_row(model.new_key(), appended_id(static_cast<int>(after.size())), {}, {}));
    return {0, model.rows(), std::move(after)};
}

}  // namespace terravant::app
