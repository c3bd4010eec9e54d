#pragma once
// The row changes the table's commands make: typing, adding and deleting rows, pasting,
// inserting a vertex from the map, clearing cells. Each is a list of splices the window
// pushes as one undoable step; the model is read, not changed (only new row keys are
// drawn from it).
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/table_model.h"
#include "importers/import_layout.h"

namespace terravant::app {

// One step of a table change: rows [first, first + before.size()) become `after`.
struct RowSplice {
    int first = 0;
    std::vector<core::TableRow> before;
    std::vector<core::TableRow> after;
};

// The ID a row appended at 0-based `index` gets: index + 1.
QString appended_id(int index);

// An empty row appended at the end, numbered by appended_id.
RowSplice appended_row(core::TableModel& model);

// The text `text` committed in cell (row, column). Column 0 renames the row (a blank or
// unchanged ID changes nothing); columns 1 and 2 write X or Y, and a filled last row gets
// the empty row typing appends. Empty when nothing changes.
std::vector<RowSplice> cell_edit(core::TableModel& model, int row, int column, const QString& text);

// Row `row` removed; the other rows keep their IDs. nullopt for a row beyond the table.
std::optional<RowSplice> deleted_row(const core::TableModel& model, int row);

// Clears X (`first`) and/or Y (`second`) of the given rows; rows beyond the table and
// cells already empty change nothing.
std::vector<RowSplice> cleared_cells(core::TableModel& model, const std::map<int, std::pair<bool, bool>>& cells);

// What pasting clipboard lines from row `start` on makes.
struct PasteResult {
    std::vector<RowSplice> splices;  // empty when nothing was pasted
    qsizetype refused = 0;           // lines that hold no X, Y pair
    QString first_refused;           // the first of them, as it was
    QString first_problem;           // and why, when the parser says
};

// Lines of (ID,) X, Y written over the rows from `start` on, one row per line; blank
// lines are skipped and refused lines keep their row. A pasted name or feature label
// ("H-4", "2.5") becomes the row's ID, plain numbers follow the table's own numbering;
// rows beyond the table are numbered by appended_id, and a filled last row gets the
// empty row typing appends.
PasteResult pasted_rows(core::TableModel& model, int start, const QStringList& lines);

// A vertex with texts (x, y) inserted after `current_row` (at the end when no row is
// current). It joins the feature of the row before it; IDs are numbered again as
// core::ids_after_insert says, keys stay.
struct InsertedVertex {
    int row = 0;  // where the new row is
    RowSplice splice;
};
InsertedVertex inserted_vertex(core::TableModel& model, int current_row, const QString& x, const QString& y);

// Rows (ID, X, Y) replacing the whole table, plus the empty row typing would add.
RowSplice replaced_table(core::TableModel& model, const std::vector<importers::LayoutRow>& rows);

}  // namespace terravant::app
