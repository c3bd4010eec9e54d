#pragma once
// The coordinate table as Qt sees it: a view of core::TableModel. Texts are asked for
// the rows on screen only, so a million rows cost nothing until they are shown. Every
// change of the rows goes through here, so the view hears of it; a committed editor
// is not written here but handed to the window, which makes it an undoable change.
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "core/table_model.h"

namespace terravant::ui {

class CoordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CoordTableModel(core::TableModel& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Emits cell_committed; the table changes when the window pushes the change.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void set_header_labels(const QStringList& labels);

    // The row changes, told to the view as they happen.
    void splice(int first, int remove, std::vector<core::TableRow> insert);
    void set_row(int i, core::TableRow row);
    void reset(std::vector<core::TableRow> rows, utils::CoordinateSystemType system, const core::UtmZone& zone,
               int grid = 0);
    // The X and Y texts of every row may read differently (a switch, a zone change).
    void texts_changed();

    core::TableModel& rows() { return rows_; }

signals:
    void cell_committed(int row, int column, const QString& text);

private:
    core::TableModel& rows_;
    QStringList headers_;
};

}  // namespace terravant::ui
