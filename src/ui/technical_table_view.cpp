/*
 * Shows the technical data tables as a read-only table in a bottom dock and makes the CSV, PDF and
 * printed plan from them. TechnicalTableDock::rebuild reads the main window's coordinate table,
 * geometry boxes, zone or grid and units, builds the tables and the plan's drawn features, and
 * hands the tables to TechnicalTableModel, which flattens them into view rows and writes cells on
 * request. refresh only marks the dock stale while it is hidden; showing it, copying, exporting or
 * printing rebuilds first. Spans and name-column widths are reapplied after each rebuild because
 * they depend on the new rows.
 */
#include "ui/technical_table_view.h"

#include "core/system_conversion.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <unordered_map>

#include "core/feature_rings.h"
#include "core/measurement_texts.h"
#include "core/table_model.h"
#include "exporters/atomic_file.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

// Matches the eight header names; line_fields pads an open table's vertex cells at index 5 so the
// coordinates still land in the last two columns.
constexpr int kColumns = 8;  // a line's blocks leave the interior angle empty
// Minimum widths of the vertex and side columns; fit_name_columns widens them but never narrows
// below these.
constexpr int kVertexWidth = 80;
constexpr int kSideWidth = 90;

// Looked up once, on first use, and kept in a function-local static.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.technical_table");
    return instance;
}

// The folder last used for `kind`, else the project's or the last save's, else home.
QString deliverable_folder(const QStringList& folders) {
    // The order of `folders` decides priority; the first non-empty entry wins, and home is used
    // only when every entry is empty.
    for (const QString& folder : folders)
        if (!folder.isEmpty()) return folder;
    return QDir::homePath();
}

QString system_text(const core::UtmZone& zone) {
    return QStringLiteral("WGS 84 / UTM zona %1 (EPSG:%2)").arg(zone.text()).arg(zone.epsg());
}

// A national grid by its name and code, with its step's accuracy notice when it has one.
QString system_text(const core::UtmZone& zone, int grid) {
    // Grid code 0 means the table shows no national grid, so the UTM zone's text is used.
    if (grid == 0) return system_text(zone);
    // If system_step throws for this code, the label falls back to the bare EPSG number instead of
    // failing the rebuild.
    try {
        const core::SystemStep& step = core::system_step(grid);
        const QString notice = step.notice();
        return notice.isEmpty() ? step.label() : QStringLiteral("%1 (%2)").arg(step.label(), notice);
    } catch (const std::exception&) {
        return QStringLiteral("EPSG:%1").arg(grid);
    }
}

}  // namespace

// ---- the model ----

void TechnicalTableModel::set_tables(std::vector<core::TechnicalTable> tables, core::Units units) {
    // The reset brackets every change to tables_, totals_ and lines_, so views never read the
    // vectors half-built.
    beginResetModel();
    tables_ = std::move(tables);
    units_ = units;
    totals_.clear();
    lines_.clear();
    for (std::size_t t = 0; t < tables_.size(); ++t) {
        // The totals and warnings only: a copy of the table without its rows.
        core::TechnicalTable bare = tables_[t];
        bare.rows.clear();
        core::TechnicalCells cells = core::technical_table_cells(bare, units_);
        // A closed table with rows but no area gets an "Área" total shown as a dash.
        if (tables_[t].closed && !tables_[t].area && !tables_[t].rows.empty())
            cells.totals << std::pair{QStringLiteral("Área"), QStringLiteral("—")};
        // A gap row goes only between blocks. Example: table 0 with 4 rows, 2 totals and table 1
        // with 3 rows, 1 total, 1 warning give H,V,V,V,V,T,T then G,H,V,V,V,T,W: 14 rows.
        if (t > 0) lines_.push_back({Kind::Gap, t, 0});
        lines_.push_back({Kind::Heading, t, 0});
        for (std::size_t r = 0; r < tables_[t].rows.size(); ++r) lines_.push_back({Kind::Vertex, t, static_cast<int>(r)});
        for (int i = 0; i < cells.totals.size(); ++i) lines_.push_back({Kind::Total, t, i});
        for (int i = 0; i < cells.warnings.size(); ++i) lines_.push_back({Kind::Warning, t, i});
        // Pushed once per table, so totals_[t] always belongs to tables_[t], which line_fields and
        // data rely on.
        totals_.push_back(std::move(cells));
    }
    endResetModel();
}

int TechnicalTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int TechnicalTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QStringList TechnicalTableModel::line_fields(int row) const {
    // Out-of-range rows give an empty list rather than failing.
    if (row < 0 || row >= rowCount()) return {};
    const Line& line = lines_[static_cast<std::size_t>(row)];
    const core::TechnicalTable& t = tables_[line.table];
    switch (line.kind) {
        case Kind::Heading: return {t.name};
        case Kind::Vertex: {
            QStringList cells = core::technical_row_cells(t, t.rows[static_cast<std::size_t>(line.index)], units_);
            // Open lines have no interior angle; the empty field keeps Este and Norte in columns 6
            // and 7.
            if (!t.closed) cells.insert(5, QString());
            return cells;
        }
        case Kind::Total: {
            const auto& [label, value] = totals_[line.table].totals[line.index];
            // The label sits in column 0 (spanning two columns, see spans) and the value in column
            // 2, under the distance header.
            return {label, QString(), value};
        }
        case Kind::Warning: return {totals_[line.table].warnings[line.index]};
        case Kind::Gap: return {QString()};
    }
    return {};
}

std::vector<std::pair<int, int>> TechnicalTableModel::spans() const {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Kind kind = lines_[i].kind;
        // Headings and warnings are one text stretched over all eight columns; totals stretch
        // their label over the first two.
        if (kind == Kind::Heading || kind == Kind::Warning) out.emplace_back(static_cast<int>(i), kColumns);
        else if (kind == Kind::Total) out.emplace_back(static_cast<int>(i), 2);
    }
    return out;
}

QVariant TechnicalTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Line& line = lines_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        // Columns past the end of the fields list read as empty strings through
        // QStringList::value.
        const QStringList fields = line_fields(index.row());
        if (line.kind == Kind::Total && index.column() == 0) return fields.value(0);
        return fields.value(index.column());
    }
    // Headings and totals are bold.
    if (role == Qt::FontRole && (line.kind == Kind::Heading || line.kind == Kind::Total)) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ForegroundRole) {
        // Warning rows and vertex rows flagged by the core are drawn in the shared warning colour.
        const bool flagged = line.kind == Kind::Warning ||
                             (line.kind == Kind::Vertex && tables_[line.table].rows[static_cast<std::size_t>(line.index)].flagged);
        if (flagged) return QColor(QString::fromLatin1(core::kWarningColour));
    }
    // Numbers are right-aligned: the distance (column 2) and the easting and northing (columns 6
    // and 7).
    if (role == Qt::TextAlignmentRole && line.kind == Kind::Vertex &&
        (index.column() == 2 || index.column() >= 6))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TechnicalTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display text; the vertical header is hidden by the dock anyway.
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return {};
    const QStringList names = {QStringLiteral("Vértice"),
                               QStringLiteral("Lado"),
                               units_ == core::Units::Metric ? QStringLiteral("Distancia (m)") : QStringLiteral("Distancia (ft)"),
                               QStringLiteral("Azimut"),
                               QStringLiteral("Rumbo"),
                               QStringLiteral("Ángulo interno"),
                               QStringLiteral("Este"),
                               QStringLiteral("Norte")};
    return names.value(section);
}

// ---- the dock ----

QStringList TechnicalTableDock::last_folders(const QString& kind) const {
    // Order matters: deliverable_folder takes the first non-empty of these.
    return {window_->_last_folder(kind), window_->_project_folder, window_->_last_folder(QStringLiteral("save"))};
}

TechnicalTableDock::TechnicalTableDock(MainWindow* window)
    : QDockWidget(QStringLiteral("Cuadro de datos técnicos"), window), window_(window) {
    setObjectName(QStringLiteral("technical_table_dock"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout();
    basis = new QLabel(body);
    basis->setWordWrap(true);
    top->addWidget(basis, 1);
    // Makes a button in the top row with its tooltip and click slot, after the basis label, so
    // buttons appear in call order.
    const auto button = [&](const QString& text, const QString& tip, auto slot) {
        auto* b = new QPushButton(text, body);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, slot);
        top->addWidget(b);
        return b;
    };
    button(QStringLiteral("Copiar"), QStringLiteral("Copiar el cuadro (o las filas seleccionadas) para pegarlo en una "
                                                    "hoja de cálculo (Ctrl+C)"),
           [this] { copy(); });
    button(QStringLiteral("Exportar cuadro CSV"), QStringLiteral("Guardar el cuadro de datos técnicos como CSV"),
           [this] { export_csv(); });
    button(QStringLiteral("Exportar plano PDF…"),
           QStringLiteral("Plano en hoja A4 o A3 horizontal: dibujo a escala, norte, escala gráfica, cuadrícula, "
                          "cuadro de datos técnicos y rótulo"),
           [this] { export_pdf(); });
    button(QStringLiteral("Imprimir…"), QStringLiteral("Vista previa e impresión del plano (Ctrl+P)"), [this] { print(); });
    layout->addLayout(top);

    model = new TechnicalTableModel(this);
    view = new QTableView(body);
    view->setModel(model);
    // Read-only with whole-row selection, so selectedRows in clipboard_text returns each picked
    // line.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    // Starting widths; fit_name_columns adjusts the first two after every rebuild.
    const int widths[kColumns] = {kVertexWidth, kSideWidth, 100, 100, 130, 100, 110, 110};
    for (int c = 0; c < kColumns; ++c) view->setColumnWidth(c, widths[c]);
    layout->addWidget(view);
    setWidget(body);

    // WidgetShortcut makes Ctrl+C copy the table only while the view has focus, leaving copy in
    // other widgets alone.
    auto* copy_action = new QAction(view);
    copy_action->setShortcuts(QKeySequence::Copy);
    copy_action->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(copy_action);
    connect(copy_action, &QAction::triggered, this, [this] { copy(); });
    // Ctrl+P works anywhere in the main window, even with the dock hidden; ready_to_deliver
    // rebuilds in that case.
    auto* print_action = new QAction(window);
    print_action->setShortcut(QKeySequence::Print);
    print_action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(print_action);
    connect(print_action, &QAction::triggered, this, [this] { print(); });

    window->addDockWidget(Qt::BottomDockWidgetArea, this);
    toggle_action = new QAction(QStringLiteral("Cuadro técnico"), window);
    toggle_action->setCheckable(true);
    toggle_action->setToolTip(QStringLiteral("Mostrar u ocultar el cuadro de datos técnicos: lados, distancias, "
                                             "azimuts, rumbos, ángulos internos y coordenadas"));
    // Showing the dock through this action triggers visibilityChanged, which finishes any pending
    // refresh.
    connect(toggle_action, &QAction::toggled, this, &QWidget::setVisible);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // The check follows isHidden rather than `visible`, so a dock tabbed behind another stays
        // checked. Setting the same state again emits no toggled, so this does not loop with
        // setVisible.
        toggle_action->setChecked(!isHidden());
        if (visible && stale_) rebuild();
    });
    // stale_ starts true, so the first show builds the table.
    hide();
}

void TechnicalTableDock::refresh() {
    // Set before the visibility check so a hidden dock rebuilds when next shown or used.
    stale_ = true;
    // A hidden dock costs nothing while the user drags or types.
    if (isVisible()) rebuild();
}

void TechnicalTableDock::rebuild() {
    // Cleared first so a failing build is not retried on every show; the catch still leaves an
    // empty model.
    stale_ = false;
    MainWindow& w = *window_;
    std::vector<core::TechnicalTable> tables;
    features_.clear();
    try {
        zone_ = w._feature_zone();
        grid_ = w.table_model.grid();
        // A missing geodesic box counts as unchecked.
        const bool geodesic = w.chk_geodesic && w.chk_geodesic->isChecked();
        // In the table's national grid when it shows one, else in the features' UTM zone.
        const core::KeyedUtm rows = grid_ ? w.table_model.grid_coordinates(grid_) : w.table_model.utm_coordinates(zone_);
        const core::TableFeatures built =
            core::build_keyed_features(rows, w.chk_punto->isChecked(), w.chk_polilinea->isChecked(),
                                       w.chk_poligono->isChecked(), zone_, nullptr, &w._feature_kinds);
        // Points go on the plan only; an unnamed line or polygon is numbered among its kind,
        // so the points before it do not push its number up.
        std::vector<core::Feature> features;
        // Points are kept out of the tables and only drawn, after all line and polygon rings.
        std::vector<const core::Feature*> points;
        int lines = 0, polygons = 0;
        for (const core::Feature& f : built.manager.features) {
            if (f.type == core::GeometryKind::Point) {
                points.push_back(&f);
                continue;
            }
            features.push_back(f);
            // Lines and polygons count separately and every one takes a number, named or not.
            // Example: Polygon "A", Line, Polygon unnamed give A, "1", "2".
            const int number = f.type == core::GeometryKind::Polygon ? ++polygons : ++lines;
            if (features.back().name.isEmpty()) features.back().name = QString::number(number);
        }
        // The tables' EPSG code is the grid when one is set, else the zone's UTM code.
        tables = core::feature_technical_tables(features, rows.keys, rows.ids, grid_ ? grid_ : zone_.epsg(), geodesic);

        std::unordered_map<core::RowKey, QString> id_of;
        // Pairs keys with IDs up to the shorter list; a repeated key keeps its first ID.
        for (std::size_t i = 0; i < rows.keys.size() && i < rows.ids.size(); ++i) id_of.emplace(rows.keys[i], rows.ids[i]);
        for (const core::Feature& f : features) {
            // Features that line_repeats_polygon reports are skipped, so they are not drawn twice
            // on the plan.
            if (f.type == core::GeometryKind::Point || core::line_repeats_polygon(f, features)) continue;
            const std::vector<bool> holes =
                f.type == core::GeometryKind::Polygon ? core::hole_rings(f) : std::vector<bool>(core::ring_count(f), false);
            for (std::size_t r = 0; r < core::ring_count(f); ++r) {
                const auto [begin, end] = core::ring_range(f, r);
                PlanFeature drawn;
                drawn.kind = f.type;
                drawn.hole = holes[r];
                for (std::size_t i = begin; i < end; ++i) {
                    drawn.vertices.push_back(f.points()[i]);
                    // Without row keys, or with a key missing from the table, a vertex is labelled
                    // by its position in the ring: begin 5, end 9 give "1" to "4".
                    const auto found = f.row_keys ? id_of.find((*f.row_keys)[i]) : id_of.end();
                    drawn.labels.push_back(found != id_of.end() ? found->second : QString::number(i - begin + 1));
                }
                features_.push_back(std::move(drawn));
            }
        }
        for (const core::Feature* f : points) {
            PlanFeature drawn;
            drawn.kind = core::GeometryKind::Point;
            drawn.vertices = f->points();
            // A point takes its first row's ID, else the feature's name.
            const auto found = f->row_keys && !f->row_keys->empty() ? id_of.find(f->row_keys->front()) : id_of.end();
            drawn.labels.push_back(found != id_of.end() ? found->second : f->name);
            features_.push_back(std::move(drawn));
        }
        QString text = QStringLiteral("Coordenadas: %1 · Medidas: %2")
                           .arg(system_text(zone_, grid_), grid_ ? core::measurement_basis_text(grid_, geodesic)
                                                               : core::measurement_basis_text(zone_, geodesic));
        // No tables means no line or polygon with enough vertices; the basis line says what to do.
        if (tables.empty())
            text += QStringLiteral(" · Marque «Polígono» o «Polilínea» y escriba al menos dos vértices para ver el cuadro.");
        basis->setText(text);
    } catch (const std::exception& e) {
        // Any failure empties both the table and the plan and shows the reason in the basis label.
        tables.clear();
        features_.clear();
        basis->setText(QStringLiteral("No se pudo calcular el cuadro: %1").arg(QString::fromUtf8(e.what())));
    }
    model->set_tables(std::move(tables), w._units());
    // Spans belong to row numbers, so old ones are cleared before the new rows' spans are set.
    view->clearSpans();
    for (const auto& [row, columns] : model->spans()) view->setSpan(row, 0, 1, columns);
    fit_name_columns();
}

void TechnicalTableDock::fit_name_columns() {
    // Long IDs ("Lote 12.3-Lote 12.4") must not be cut; the longest text by characters
    // stands for the column, so a large table costs one measurement per column.
    QString vertex, side;
    // Picks the longest texts by character count, so only two width measurements are made however
    // many rows there are.
    for (const core::TechnicalTable& t : model->tables())
        for (const core::TechnicalRow& r : t.rows) {
            if (r.vertex.size() > vertex.size()) vertex = r.vertex;
            if (r.side.size() > side.size()) side = r.side;
        }
    const QFontMetrics metrics = view->fontMetrics();
    // Padding: the focus frame margin on both sides plus 16 px. Example: 120 px text with a 2 px
    // margin gives 140, above the 80 px minimum.
    const int padding = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 16;
    view->setColumnWidth(0, std::max(kVertexWidth, metrics.horizontalAdvance(vertex) + padding));
    view->setColumnWidth(1, std::max(kSideWidth, metrics.horizontalAdvance(side) + padding));
}

QString TechnicalTableDock::clipboard_text() const {
    // The method is const but a stale table must be rebuilt before it is read.
    if (stale_) const_cast<TechnicalTableDock*>(this)->rebuild();
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
    // Without a selection the whole table is copied in the core's text form.
    if (rows.empty()) return core::technical_tables_text(model->tables(), model->units());
    // Sorted so rows paste in table order, not the order they were selected in.
    std::sort(rows.begin(), rows.end());
    QStringList header;
    for (int c = 0; c < kColumns; ++c) header << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QStringList lines = {header.join(QLatin1Char('\t'))};
    // One TAB-joined line per row under a header; headings and warnings give one field, totals
    // give label, empty, value.
    for (int row : rows) lines << model->line_fields(row).join(QLatin1Char('\t'));
    // Ends with a newline so the last row pastes as a complete line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TechnicalTableDock::copy() {
    QApplication::clipboard()->setText(clipboard_text());
    // The message clears after three seconds.
    window_->statusBar()->showMessage(QStringLiteral("Cuadro de datos técnicos copiado al portapapeles"), 3000);
}

bool TechnicalTableDock::ready_to_deliver(const QString& title) {
    // Commits a cell still being edited so its value is in the deliverable; a refused commit stops
    // the action.
    if (!window_->table->commit_open_editor()) return false;
    // A hidden dock rebuilds here even when not marked stale.
    if (stale_ || !isVisible()) rebuild();
    if (model->tables().empty()) {
        warning(window_, title,
                QStringLiteral("No hay polígonos ni líneas en la tabla.\n\nMarque «Polígono» o «Polilínea» y escriba "
                               "al menos dos vértices."));
        return false;
    }
    return true;
}

void TechnicalTableDock::export_csv() {
    const QString title = QStringLiteral("Exportar cuadro CSV");
    if (!ready_to_deliver(title)) return;
    const QString name = window_->le_nombre->text().trimmed();
    const QString folder = deliverable_folder(last_folders(QStringLiteral("csv")));
    // With no project name the dialog opens on the folder alone, without a suggested file name.
    QString path = dialogs().save_file(
        window_, title, folder + (name.isEmpty() ? QString() : QStringLiteral("/%1_cuadro.csv").arg(name)),
        QStringLiteral("Archivos CSV (*.csv)"));
    if (path.isEmpty()) return;
    // The test ignores case, so "x.CSV" keeps its extension.
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
    // The folder is remembered before writing, so it is kept even if the write fails.
    window_->_remember_folder(QStringLiteral("csv"), path);
    try {
        // The byte-order mark lets a spreadsheet read the accents as UTF-8.
        exporters::write_bytes_atomically(
            path, "\xEF\xBB\xBF" + core::technical_tables_text(model->tables(), model->units(), QLatin1Char(',')).toUtf8());
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Technical table CSV to %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
        critical(window_, title, QStringLiteral("No se pudo escribir el archivo:\n") + QString::fromUtf8(e.what()));
        return;
    }
    logger().info(QStringLiteral("Technical table written to %1").arg(path));
    information(window_, title, QStringLiteral("Cuadro guardado correctamente:\n") + path);
}

PlanSheet TechnicalTableDock::plan_sheet(QPageSize::PageSizeId paper) const {
    // Same const rebuild as clipboard_text, so the plan and its table never come from stale data.
    if (stale_) const_cast<TechnicalTableDock*>(this)->rebuild();
    PlanSheet sheet;
    sheet.project = window_->le_nombre->text().trimmed();
    sheet.date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    sheet.system = system_text(zone_, grid_);
    if (window_->chk_geodesic && window_->chk_geodesic->isChecked())
        sheet.system += QStringLiteral("; medidas sobre el elipsoide WGS 84");
    sheet.units = model->units();
    // The sheet copies the drawn features and tables, so it stays the same if the dock rebuilds
    // afterwards.
    sheet.features = features_;
    sheet.tables = model->tables();
    sheet.paper = paper;
    return sheet;
}

void TechnicalTableDock::export_pdf() {
    const QString title = QStringLiteral("Exportar plano PDF");
    if (!ready_to_deliver(title)) return;
    const int size = ask_choice(window_, title, QStringLiteral("¿En qué tamaño de hoja?"),
                                QStringLiteral("La hoja se usa en horizontal; el dibujo va a la mayor escala normal "
                                               "que cabe."),
                                {{QStringLiteral("A4")}, {QStringLiteral("A3")},
                                 {QStringLiteral("Cancelar"), QMessageBox::RejectRole}});
    // The answer is 0 for A4 and 1 for A3; anything above 1, including Cancelar at 2, stops here.
    if (size > 1) return;
    const QString name = window_->le_nombre->text().trimmed();
    const QString folder = deliverable_folder(last_folders(QStringLiteral("pdf")));
    QString path = dialogs().save_file(
        window_, title, folder + QStringLiteral("/%1.pdf").arg(name.isEmpty() ? QStringLiteral("plano") : name),
        QStringLiteral("Archivos PDF (*.pdf)"));
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    window_->_remember_folder(QStringLiteral("pdf"), path);
    try {
        // Failures from writing the PDF are caught below, logged and shown; the success message is
        // reached only after a completed write.
        write_plan_pdf(plan_sheet(size == 0 ? QPageSize::A4 : QPageSize::A3), path);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Plan PDF to %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
        critical(window_, title, QString::fromUtf8(e.what()));
        return;
    }
    logger().info(QStringLiteral("Plan written to %1").arg(path));
    information(window_, title, QStringLiteral("Plano guardado correctamente:\n") + path);
}

void TechnicalTableDock::print() {
    if (!ready_to_deliver(QStringLiteral("Imprimir"))) return;
    // Starts on landscape A4; the user can change the paper in the preview.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);  // the sheet draws its own margins
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(window_->le_nombre->text().trimmed().isEmpty() ? QStringLiteral("Plano")
                                                                      : window_->le_nombre->text().trimmed());
    // The preview repaints on each paper or layout change, and each repaint builds a fresh sheet.
    QPrintPreviewDialog preview(&printer, window_);
    preview.setWindowTitle(QStringLiteral("Imprimir plano"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        // The sheet follows the paper chosen in the preview.
        const QPageSize::PageSizeId id = target->pageLayout().pageSize().id();
        // A3 is honoured; any other paper is drawn as an A4 sheet.
        paint_plan(*target, plan_sheet(id == QPageSize::A3 ? QPageSize::A3 : QPageSize::A4));
    });
    dialogs().exec(preview);
}

}  // namespace terravant::ui
