#pragma once
// The technical data table ("cuadro de datos técnicos") beside the coordinate table: a
// block per polygon ring and per line, in the grid of the table's UTM zone or on the
// ellipsoid, in the units of the units box; with the deliverables made from it (the
// table as CSV, the plan as PDF, the plan printed).
#include <QAbstractTableModel>
#include <QDockWidget>
#include <QPageSize>
#include <vector>

#include "core/technical_table.h"
#include "ui/plan_sheet.h"

class QAction;
class QLabel;
class QTableView;

namespace terravant::ui {

class MainWindow;

// The blocks as rows of a view: a heading, the vertex rows, the totals, the warnings and
// an empty row between blocks. Cells are written only for the rows on screen.
class TechnicalTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_tables(std::vector<core::TechnicalTable> tables, core::Units units);
    const std::vector<core::TechnicalTable>& tables() const { return tables_; }
    core::Units units() const { return units_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A view row's cells as the clipboard takes them (a heading or a warning is one field).
    QStringList line_fields(int row) const;
    // Rows whose first cell runs on: (row, columns) for headings and warnings (all the
    // columns) and for totals (their label over two).
    std::vector<std::pair<int, int>> spans() const;

private:
    enum class Kind { Heading, Vertex, Total, Warning, Gap };
    struct Line {
        Kind kind;
        std::size_t table;
        int index;  // vertex row, total or warning of the table
    };
    std::vector<core::TechnicalTable> tables_;
    std::vector<core::TechnicalCells> totals_;  // header, totals and warnings of each table (no rows)
    std::vector<Line> lines_;
    core::Units units_ = core::Units::Metric;
};

class TechnicalTableDock : public QDockWidget {
    Q_OBJECT

public:
    // Docks itself at the bottom of `window`, hidden until asked for.
    explicit TechnicalTableDock(MainWindow* window);

    // Builds the blocks again from the window's table, boxes and units, now when the
    // dock is shown, or once it is shown next.
    void refresh();

    // The whole table as TAB-separated text, or the rows selected in the view.
    QString clipboard_text() const;
    void copy();
    void export_csv();
    void export_pdf();
    void print();

    // The plan of what the window shows, on `paper`.
    PlanSheet plan_sheet(QPageSize::PageSizeId paper) const;

    // "Cuadro técnico" for the toolbar: shows and hides the dock, and follows its close button.
    QAction* toggle_action = nullptr;
    TechnicalTableModel* model = nullptr;
    QTableView* view = nullptr;
    QLabel* basis = nullptr;

private:
    void rebuild();
    void fit_name_columns();
    // Rebuilds if needed; false (and says why) when there is nothing to hand over.
    bool ready_to_deliver(const QString& title);
    // Where a deliverable of `kind` is offered, best first: the folder last used for it,
    // the project's, the last save's.
    QStringList last_folders(const QString& kind) const;

    MainWindow* window_;
    bool stale_ = true;
    std::vector<PlanFeature> features_;  // what the plan draws
    core::UtmZone zone_;
    int grid_ = 0;  // the table's national grid when it shows one (EPSG), else 0
};

}  // namespace terravant::ui
