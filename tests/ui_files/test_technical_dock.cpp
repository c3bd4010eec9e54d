// The technical data table beside the coordinate table, and what is handed over from it:
// the clipboard, the CSV, the plan as PDF (read back with pdftotext) and printed.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTextBrowser>
#include <QLabel>

#include "core/measurement_texts.h"
#include "core/technical_table.h"
#include "files_window.h"
#include "ui/technical_table_view.h"
#include "utils/number_text.h"

using terravant::test::FilesWindowTest;
using terravant::test::read_bytes;
using terravant::ui::TechnicalTableDock;

using terravant::test::program_output;

namespace {


// Each test starts with the dock shown, metric units, planar distances and no point or polyline
// choice. TearDown clears the view's selection so that a row selected in one test does not narrow
// the next test's Ctrl+C copy, which copies everything only when nothing is selected.
class TechnicalDockTest : public FilesWindowTest {
protected:
    void SetUp() override {
        FilesWindowTest::SetUp();
        dock().show();
        probe(win()).cb_units()->setCurrentText(QStringLiteral("Métricas"));
        probe(win()).chk_geodesic()->setChecked(false);
        probe(win()).chk_punto()->setChecked(false);
        probe(win()).chk_polilinea()->setChecked(false);
    }
    void TearDown() override {
        dock().view->clearSelection();
        dock().hide();
    }
    // The probe's dock pointer is dereferenced without a check, so every test relies on the window
    // having built its technical dock.
    TechnicalTableDock& dock() { return *probe(win()).technical_dock(); }

    // Rows of (ID, X, Y), refreshed as a typed table is.
    void set_named_rows(const QList<QStringList>& rows) {
        // Appends an empty trailing row numbered one past the data, so four vertices get a fifth
        // row "5" with empty X and Y, as the table keeps. The refresh then makes the dock rebuild
        // its blocks from the new rows.
        QList<QStringList> cells = rows;
        cells.append({QString::number(rows.size() + 1), QString(), QString()});
        probe(win()).load_rows(cells);
        probe(win()).refresh();
    }

    // The Cusco parcel of the plan tests, in zone 19 south.
    void cusco() {
        {
            // The blocker keeps the zone box's change signals from reaching any connected handler
            // while the text is set, so only the box's text changes. The rows loaded right after
            // are then read in zone 19.
            const QSignalBlocker blocker(probe(win()).cb_zona());
            probe(win()).cb_zona()->setCurrentText(QStringLiteral("19"));
        }
        set_named_rows({{"V1", "178375.60", "8503516.61"},
                        {"V2", "178524.84", "8503496.71"},
                        {"V3", "178547.79", "8503355.19"},
                        {"V4", "178388.33", "8503345.42"}});
    }

    // "Exportar plano PDF…" on the sheet `size` ("A4", "A3") into the test folder.
    QString export_plan(const QString& size, const QString& name) {
        // The scripted exec treats the dialog as a QMessageBox without checking the cast, clicks
        // the button whose text equals `size`, and reports Accepted. `size` is captured by value
        // because the handler stays installed after export_plan returns.
        dialogs.on_exec = [size](QDialog& dialog) {
            for (QAbstractButton* b : qobject_cast<QMessageBox*>(&dialog)->buttons())
                if (b->text() == size) b->click();
            return int(QDialog::Accepted);
        };
        // The file answer is queued before export_pdf runs, so the save request that follows the
        // sheet question receives `target`.
        const QString target = path(name);
        dialogs.file_answers.enqueue(target);
        dock().export_pdf();
        return target;
    }

    // Reads the display text of column `c` for every model row, including block-name and summary
    // rows. A block's name and lines such as "Área (ha)" therefore sit in column 0 next to the
    // vertex IDs.
    QStringList column(int c) {
        QStringList out;
        auto* m = probe(win()).technical_dock()->model;
        for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, c), Qt::DisplayRole).toString();
        return out;
    }
};

}  // namespace

TEST_F(TechnicalDockTest, FollowsTheTableTheUnitsAndTheEllipsoid) {
    cusco();
    auto* m = dock().model;
    ASSERT_EQ(m->tables().size(), 1u);
    // Copied by value, so `grid` keeps the planar metric figures after the units and the geodesic
    // switch rebuild the model.
    const terravant::core::TechnicalTable grid = m->tables()[0];
    EXPECT_EQ(grid.name, QStringLiteral("Polígono 1"));
    // Model row 0 holds the block's name, so vertex V1 is row 1 and each side sits on its start
    // vertex's row; the last side, V4-V1, closes the ring.
    EXPECT_EQ(column(0).mid(0, 5), QStringList({"Polígono 1", "V1", "V2", "V3", "V4"}));
    EXPECT_EQ(column(1).mid(1, 4), QStringList({"V1-V2", "V2-V3", "V3-V4", "V4-V1"}));
    // Columns 6 and 7 are easting and northing, written with three decimals.
    EXPECT_EQ(column(6)[1], QStringLiteral("178375.600"));
    EXPECT_EQ(column(7)[1], QStringLiteral("8503516.610"));
    EXPECT_TRUE(column(0).contains(QStringLiteral("Área (ha)")));
    EXPECT_TRUE(dock().basis->text().contains(QStringLiteral("WGS 84 / UTM zona 19 Sur (EPSG:32719)")));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Distancia (m)"));

    // Feet with imperial units; the coordinates stay grid metres.
    terravant::test::select(probe(win()).cb_units(), QStringLiteral("Imperiales"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Distancia (ft)"));
    // Feet come from the grid distance divided by 0.3048 and formatted to three decimals. For
    // example, the 150.561 m side V1-V2 shows about 493.97 ft.
    EXPECT_EQ(column(2)[1], terravant::utils::format_fixed(grid.rows[0].distance / 0.3048, 3));
    EXPECT_TRUE(column(0).contains(QStringLiteral("Área (acres)")));
    EXPECT_EQ(column(6)[1], QStringLiteral("178375.600"));
    terravant::test::select(probe(win()).cb_units(), QStringLiteral("Métricas"));

    // Geodesic: another distance for the same side, named as the ellipsoid's.
    probe(win()).chk_geodesic()->setChecked(true);
    ASSERT_EQ(m->tables().size(), 1u);
    EXPECT_TRUE(m->tables()[0].geodesic);
    // The geodesic length of V1-V2 must differ from the grid length by more than a centimetre.
    // Otherwise the switch would not show that another computation took over.
    EXPECT_GT(std::fabs(m->tables()[0].rows[0].distance - grid.rows[0].distance), 0.01);
    EXPECT_TRUE(dock().basis->text().contains(QStringLiteral("Elipsoide WGS 84")));
    probe(win()).chk_geodesic()->setChecked(false);

    // A line instead of the polygon: no interior angle, a length instead of a perimeter.
    probe(win()).chk_poligono()->setChecked(false);
    probe(win()).chk_polilinea()->setChecked(true);
    ASSERT_EQ(m->tables().size(), 1u);
    EXPECT_FALSE(m->tables()[0].closed);
    // Column 5 is the interior angle; on an open line every row of it, the name row included, is
    // empty.
    EXPECT_TRUE(column(5).join(QString()).isEmpty());
    EXPECT_TRUE(column(0).contains(QStringLiteral("Longitud (m)")));
    probe(win()).chk_polilinea()->setChecked(false);
    // With neither geometry chosen the model holds no tables, and the basis label tells the user
    // to pick one.
    EXPECT_TRUE(m->tables().empty());
    EXPECT_TRUE(dock().basis->text().contains(QStringLiteral("Marque «Polígono» o «Polilínea»")));
}

// IDs with two parts are parcel.vertex of the outer ring, and IDs with three parts are
// parcel.ring.vertex. So "1.2.x" is ring 2 of parcel 1, which the model takes as a hole.
TEST_F(TechnicalDockTest, EachParcelAndHoleHasItsBlock) {
    // Parcel 1 with a hole (ring 2), parcel 2 a triangle.
    set_named_rows({{"1.1", "500000", "8500000"},   {"1.2", "500100", "8500000"},   {"1.3", "500100", "8500100"},
                    {"1.4", "500000", "8500100"},   {"1.2.1", "500040", "8500040"}, {"1.2.2", "500060", "8500040"},
                    {"1.2.3", "500060", "8500060"}, {"1.2.4", "500040", "8500060"}, {"2.1", "500200", "8500000"},
                    {"2.2", "500300", "8500000"},   {"2.3", "500200", "8500100"}});
    // The area is 100×100 for the square, minus the 20×20 hole, plus half of 100×100 for the
    // triangle: 10000 − 400 + 5000 = 14600 m².
    const auto& tables = dock().model->tables();
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].name, QStringLiteral("Polígono 1 · anillo 1"));
    EXPECT_EQ(tables[1].name, QStringLiteral("Polígono 1 · hueco 2"));
    EXPECT_TRUE(tables[1].hole);
    EXPECT_EQ(tables[1].rows[0].side, QStringLiteral("1.2.1-1.2.2"));
    EXPECT_EQ(tables[2].name, QStringLiteral("Polígono 2"));
    // The triangle's third side wraps from its last vertex back to its first.
    EXPECT_EQ(tables[2].rows[2].side, QStringLiteral("2.3-2.1"));
    ASSERT_TRUE(terravant::core::tables_area(tables).has_value());
    EXPECT_NEAR(*terravant::core::tables_area(tables), 10000 - 400 + 5000, 1e-6);
}

// Both column widths must exceed the rendered width of the longest vertex name and of the longest
// side name built from two of them.
TEST_F(TechnicalDockTest, LongVertexNamesAreNotCut) {
    set_named_rows({{"Lote Cañaveral Alto 12.1", "500000", "8500000"},
                    {"Lote Cañaveral Alto 12.2", "500100", "8500000"},
                    {"Lote Cañaveral Alto 12.3", "500100", "8500100"}});
    ASSERT_EQ(dock().model->tables().size(), 1u);
    const QFontMetrics metrics = dock().view->fontMetrics();
    EXPECT_GT(dock().view->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("Lote Cañaveral Alto 12.1")));
    EXPECT_GT(dock().view->columnWidth(1),
              metrics.horizontalAdvance(QStringLiteral("Lote Cañaveral Alto 12.1-Lote Cañaveral Alto 12.2")));

    // On the sheet the names are set smaller instead of running over the distances.
    const QString target = export_plan(QStringLiteral("A4"), QStringLiteral("plano_nombres.pdf"));
    // With -layout, pdftotext keeps the table's columns on one text line. The pattern then needs
    // vertex, side and the 100.000 m distance separated by spaces, which fails if a long name runs
    // into the distance.
    const QString text = program_output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), target, QStringLiteral("-")});
    const QRegularExpression row(
        QStringLiteral("Lote Cañaveral Alto 12\\.1 +Lote Cañaveral Alto 12\\.1-Lote Cañaveral Alto 12\\.2 +100\\.000 "));
    EXPECT_TRUE(row.match(text).hasMatch()) << text.toStdString();
}

TEST_F(TechnicalDockTest, ACornerTwoParcelsShareIsNamedOnceOnThePlan) {
    // The squares share two corners: A.2 and B.1 both sit at (500100, 8500000), and A.3 and B.4
    // both sit at (500100, 8500100). M belongs to no ring.
    set_named_rows({{"A.1", "500000", "8500000"}, {"A.2", "500100", "8500000"}, {"A.3", "500100", "8500100"},
                    {"A.4", "500000", "8500100"}, {"B.1", "500100", "8500000"}, {"B.2", "500200", "8500000"},
                    {"B.3", "500200", "8500100"}, {"B.4", "500100", "8500100"}, {"M", "500150", "8500150"}});
    // With "Punto" the corners are points too, and the mark M stands alone.
    probe(win()).chk_punto()->setChecked(true);
    // Only the two squares give tables; the lone point M gives none.
    ASSERT_EQ(dock().model->tables().size(), 2u);
    EXPECT_EQ(dock().model->tables()[0].name, QStringLiteral("Polígono A"));
    const QString target = export_plan(QStringLiteral("A4"), QStringLiteral("plano_esquinas.pdf"));
    // Without -layout each label comes out on its own line, which lets the pattern below find M
    // standing alone.
    const QString text = program_output(QStringLiteral("pdftotext"), {target, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("A.2 / B.1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("A.3 / B.4"))) << text.toStdString();
    // The shared corner is labelled once, with the first parcel's name before the second's.
    EXPECT_FALSE(text.contains(QStringLiteral("B.1 / A.2"))) << "named once";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\n)M\\n")).match(text).hasMatch()) << text.toStdString();
    probe(win()).chk_punto()->setChecked(false);
}

TEST_F(TechnicalDockTest, CtrlCCopiesColumnsASpreadsheetPastes) {
    cusco();
    // The clipboard is emptied first, so the text read afterwards can only come from this key
    // press.
    QApplication::clipboard()->clear();
    dock().view->setFocus();
    QTest::keyClick(dock().view, Qt::Key_C, Qt::ControlModifier);
    QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Polígono 1"));
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).size(), 8);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("V1\tV1-V2\t"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\t178375.600\t8503516.610")));

    // A selection copies its rows only, under the column names.
    dock().view->selectRow(2);
    QTest::keyClick(dock().view, Qt::Key_C, Qt::ControlModifier);
    // trimmed() drops the trailing newline, so a one-row selection gives exactly the header and
    // that row.
    lines = QApplication::clipboard()->text().trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Vértice\tLado\tDistancia (m)")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("V2\tV2-V3\t")));
}

TEST_F(TechnicalDockTest, ExportsTheTableAsCsv) {
    cusco();
    // The path is given without an extension; the export adds ".csv", which is why the file is
    // read from target + ".csv".
    const QString target = path(QStringLiteral("cuadro"));
    dialogs.file_answers.enqueue(target);
    dock().export_csv();
    const QByteArray bytes = read_bytes(target + QStringLiteral(".csv"));
    // EF BB BF is the UTF-8 byte order mark at the start of the file.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a spreadsheet reads the accents as UTF-8";
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    EXPECT_EQ(lines[1], QStringLiteral("Vértice,Lado,Distancia (m),Azimut,Rumbo,Ángulo interno,Este,Norte"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("V1,V1-V2,150.561,"))) << lines[2].toStdString();
    EXPECT_EQ(dialogs.titles().last(), QStringLiteral("Exportar cuadro CSV"));
}

TEST_F(TechnicalDockTest, ThePlanPdfCarriesTheTableAndTheTitleBlockOnTheChosenSheet) {
    cusco();
    probe(win()).le_nombre()->setText(QStringLiteral("Lote Cusco"));
    // export_plan answers the sheet question with A3 and queues the file path.
    const QString target = export_plan(QStringLiteral("A3"), QStringLiteral("plano.pdf"));
    // The sheet-size question is the only dialog run during the export.
    ASSERT_EQ(dialogs.dialog_titles, QStringList{QStringLiteral("Exportar plano PDF")});
    const QString text = program_output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), target, QStringLiteral("-")});
    const auto& t = dock().model->tables()[0];
    // The plan must carry the project name, the grid system and the scale. It must also carry V1's
    // side, distance, bearing and northing from the model, the area as 2.40 ha (24,043.03 m²) and
    // the units.
    for (const QString& expected :
         {QStringLiteral("Lote Cusco"), QStringLiteral("Sistema: WGS 84 / UTM zona 19 Sur (EPSG:32719)"),
          QStringLiteral("Escala 1:1000"), QStringLiteral("V1-V2"), terravant::utils::format_fixed(t.rows[0].distance, 3),
          terravant::core::bearing_text(t.rows[0].azimuth), QStringLiteral("8503516.610"),
          QStringLiteral("Área: 2.40 ha (24,043.03 m²)"), QStringLiteral("Unidades: Métricas")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // pdfinfo reports the page size, which for this sheet includes "(A3)".
    EXPECT_TRUE(program_output(QStringLiteral("pdfinfo"), {target}).contains(QStringLiteral("(A3)")));

    // Cancelling the sheet size writes nothing.
    dialogs.on_exec = [](QDialog&) { return int(QDialog::Rejected); };
    const qsizetype asked = dialogs.file_requests.size();
    dock().export_pdf();
    EXPECT_EQ(dialogs.file_requests.size(), asked);
}

TEST_F(TechnicalDockTest, APolygonWhoseSidesCrossIsNamedAndHasNoArea) {
    // The rows make a bow-tie: side 2-3 from (500100, 8500000) to (500000, 8500100) crosses side
    // 4-1 from (500100, 8500100) to (500000, 8500000) at their midpoint. The ring therefore has no
    // area.
    set_named_rows({{"1", "500000", "8500000"},
                    {"2", "500100", "8500000"},
                    {"3", "500000", "8500100"},
                    {"4", "500100", "8500100"}});
    const auto& t = dock().model->tables()[0];
    EXPECT_FALSE(t.area.has_value());
    const QStringList first = column(0);
    EXPECT_TRUE(first.contains(QStringLiteral("El polígono se cruza a sí mismo: lados 2-3 y 4-1"))) << first.join('|').toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Área (ha)")));
    // Model row 2 is vertex 2 with side 2-3; its text must use the warning colour.
    EXPECT_EQ(dock().model->data(dock().model->index(2, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(QString::fromLatin1(terravant::core::kWarningColour)))
        << "the row of side 2-3 is marked";

    // The summary says so too, and gives no area.
    QString shown;
    // The summary dialog's text browser is read before the dialog is accepted, and `shown` is
    // captured by reference to carry the text out.
    dialogs.on_exec = [&](QDialog& dialog) {
        if (auto* view = dialog.findChild<QTextBrowser*>()) shown = view->toPlainText();
        return int(QDialog::Accepted);
    };
    probe(win()).trigger("HTML");
    EXPECT_TRUE(shown.contains(QStringLiteral("El polígono se cruza a sí mismo: lados 2-3 y 4-1")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Cuadro de datos técnicos: Polígono 1")));
    // " ha (" is the form the area takes in text such as "2.40 ha (…"; its absence proves no area
    // figure was given.
    EXPECT_FALSE(shown.contains(QStringLiteral(" ha ("))) << "no area figure: " << shown.toStdString();
}

TEST_F(TechnicalDockTest, PrintingPreviewsTheSameSheet) {
    cusco();
    int pages = 0;
    // The preview dialog is shown so that its preview widget can lay out pages, and updatePreview
    // renders them before the count is read. Returning Rejected closes it without printing.
    dialogs.on_exec = [&](QDialog& dialog) {
        EXPECT_TRUE(qobject_cast<QPrintPreviewDialog*>(&dialog));
        dialog.show();
        if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
            preview->updatePreview();
            pages = preview->pageCount();
        }
        dialog.hide();
        return int(QDialog::Rejected);
    };
    dock().print();
    // The whole plan of the parcel fits on one printed page.
    EXPECT_EQ(pages, 1);
}
