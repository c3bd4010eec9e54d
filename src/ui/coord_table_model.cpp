/*
 * Adapts a core::TableModel, held by reference and not owned, to a flat three-column Qt model: ID,
 * X text and Y text. data() asks the rows for texts only for the cells the view requests.
 * setData() never writes; it emits cell_committed so the window can make the edit an undoable
 * change. splice, set_row, reset and texts_changed each wrap the underlying row change in the
 * begin/end calls or dataChanged signals the view needs to stay in step.
 */
#include "ui/coord_table_model.h"

#include <algorithm>
#include <utility>

#include "ui/row_keys.h"

namespace terravant::ui {

CoordTableModel::CoordTableModel(core::TableModel& rows, QObject* parent)
    : QAbstractTableModel(parent),
      rows_(rows),
      headers_{QStringLiteral("ID"), QStringLiteral("X (Este)"), QStringLiteral("Y (Norte)")} {}

// A valid parent means a child level, and the table has none, so it reports zero.
int CoordTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.row_count(); }

int CoordTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant CoordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.row_count()) return {};
    const int r = index.row();
    // The row-key role answers only on column 0, with the row's key turned into text; other
    // columns give an empty value.
    if (role == kRowKeyRole) return index.column() == 0 ? QVariant(row_key_text(rows_.row(r).key)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case 0: return rows_.row(r).id;
    case 1: return rows_.texts(r).x;
    case 2: return rows_.texts(r).y;
    default: return {};
    }
}

QVariant CoordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Vertical headers show row numbers starting at 1.
    if (orientation == Qt::Vertical) return section + 1;
    return headers_.value(section);
}

Qt::ItemFlags CoordTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The ID says which feature the row is in: editable, but a click on it selects the
    // row's coordinates instead (the window's click handling).
    if (index.column() == 0) return Qt::ItemIsEnabled | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable;
}

// Returns true although the rows are untouched; the view sees the new text only when the window's
// change reaches splice or set_row.
bool CoordTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rows_.row_count()) return false;
    emit cell_committed(index.row(), index.column(), value.toString());
    return true;
}

void CoordTableModel::set_header_labels(const QStringList& labels) {
    if (labels == headers_) return;
    headers_ = labels;
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(labels.size()) - 1);
}

// Rows that replace others in place are reported as changed, and only the surplus is inserted or
// removed. For example, first=10, remove=2 and five rows inserted announce rows 12 to 14 as
// inserted and rows 10 to 11 as changed. With remove=4 and one row inserted, rows 11 to 13 are
// removed and row 10 is changed.
void CoordTableModel::splice(int first, int remove, std::vector<core::TableRow> insert) {
    const int inserted = static_cast<int>(insert.size());
    const int common = std::min(remove, inserted);
    if (inserted > remove) beginInsertRows({}, first + remove, first + inserted - 1);
    else if (remove > inserted) beginRemoveRows({}, first + inserted, first + remove - 1);
    rows_.splice(first, remove, std::move(insert));
    if (inserted > remove) endInsertRows();
    else if (remove > inserted) endRemoveRows();
    if (common > 0) emit dataChanged(index(first, 0), index(first + common - 1, 2));
}

void CoordTableModel::set_row(int i, core::TableRow row) {
    rows_.set_row(i, std::move(row));
    emit dataChanged(index(i, 0), index(i, 2));
}

void CoordTableModel::reset(std::vector<core::TableRow> rows, utils::CoordinateSystemType system,
                            const core::UtmZone& zone, int grid) {
    // A reset invalidates every index the views hold, including persistent ones.
    beginResetModel();
    rows_.reset(std::move(rows), system, zone, grid);
    endResetModel();
}

void CoordTableModel::texts_changed() {
    // Only the X and Y columns are announced, since IDs keep their text; an empty table emits
    // nothing.
    if (rows_.row_count() > 0) emit dataChanged(index(0, 1), index(rows_.row_count() - 1, 2));
}

}  // namespace terravant::ui
