// The window with its table in a country's national grid: chosen through the dialog,
// typed, switched, validated, measured, saved, reopened and delivered in that grid.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

#include "core/system_conversion.h"
#include "scripted_dialogs.h"
#include "ui/measurement_panel.h"
#include "ui/national_system_dialog.h"
#include "ui/technical_table_view.h"
#include "ui/validation_delegate.h"
#include "utils/number_text.h"
#include "window_helpers.h"

using terravant::test::kDd;
using terravant::test::kUtm;
using terravant::test::put_row;
using terravant::test::ScriptedDialogs;
using terravant::test::select;
using terravant::test::table_texts;
using terravant::ui::MainWindow;
using terravant::ui::NationalSystemDialog;

namespace {

// Combo text of the grid entry once code 9377 is chosen. Tests compare currentText with it to
// confirm the grid is in use.
const QString kMagna = QStringLiteral("MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)");

// The dialog answers by typing `code` in its search and accepting the first match;
// message boxes get the button named `button`.
void answer_with(ScriptedDialogs& dialogs, int code, const QString& button = {}) {
    // Replaces the handling of every dialog the window runs. The chooser is accepted only when its
    // first match after the search has exactly `code`, so a code it cannot find rejects it. A
    // message box gets a click on each button whose text equals `button`, then Accepted is
    // returned whatever was clicked.
    dialogs.on_exec = [code, button](QDialog& dialog) {
        if (auto* chooser = dynamic_cast<NationalSystemDialog*>(&dialog)) {
            chooser->search->setText(QString::number(code));
            return chooser->chosen() == code ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) b->click();
        return int(QDialog::Accepted);
    };
}

// Bogotá: a parcel in MAGNA-SIRGAS / Origen-Nacional.
const QList<QStringList> kBogota = {{"1", "4880000.00", "2070000.00"},
                                    {"2", "4880050.00", "2070000.00"},
                                    {"3", "4880050.00", "2070040.00"},
                                    {"4", "4880000.00", "2070040.00"}};

// Each test builds its own window. `w` is declared after `dialogs`, so it is destroyed first,
// while the scripted dialogs still exist for anything it runs during teardown.
class NationalWindow : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();

    // The answer must be installed before selecting the national entry, because that selection
    // opens the chooser.
    void choose(int code) {
        answer_with(dialogs, code);
        select(probe(w).cb_coord_system(), MainWindow::national_entry_text());
    }
    // Only columns 1 and 2 of each row are typed. The id in column 0 is ignored and rows are
    // written in list order.
    void type(const QList<QStringList>& rows) {
        for (int i = 0; i < rows.size(); ++i) put_row(*w, i, rows[i][1], rows[i][2]);
    }
    // Line index 4 of the measurement panel is the one that names the system the figures were
    // measured in. An empty string results if it is missing.
    QString basis() const { return probe(w).measurement_panel()->lines().value(4); }
};

TEST_F(NationalWindow, ChosenThroughTheDialogTypedAndSwitchedBackByteIdentical) {
    choose(9377);
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kMagna);
    EXPECT_EQ(probe(w).table_model().grid(), 9377);
    EXPECT_EQ(probe(w).table_rows()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Este (X)"));
    EXPECT_EQ(probe(w).table_rows()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Norte (Y)"));
    // A national grid has no zones, so the zone box is hidden while the grid is in use.
    EXPECT_FALSE(probe(w).cb_zona()->isVisibleTo(w.get()));
    type(kBogota);
    // Snapshot of the texts as typed in the grid. Returning to the grid later must reproduce it
    // exactly.
    const QList<QStringList> typed = table_texts(*w);

    EXPECT_TRUE(basis().contains(QStringLiteral("EPSG:9377"))) << basis().toStdString();
    select(probe(w).cb_coord_system(), kDd);
    // A grid of 0 means the table is no longer in a national grid.
    EXPECT_EQ(probe(w).table_model().grid(), 0);
    // Measured again once the grid is left: the panel no longer names it.
    EXPECT_FALSE(basis().contains(QStringLiteral("EPSG:9377"))) << basis().toStdString();
    // Degrees through the grid's own step, as cs2cs gives them for its area of use.
    std::vector<double> xs{4880000.0}, ys{2070000.0};
    // The expected degrees come from the same grid step the window uses, formatted to the same six
    // decimals as the cells.
    terravant::core::system_step(9377).to_wgs84(xs, ys);
    EXPECT_EQ(probe(w).cell_text(0, 1), terravant::utils::format_fixed(xs[0], 6));
    EXPECT_EQ(probe(w).cell_text(0, 2), terravant::utils::format_fixed(ys[0], 6));
    // Code 0 because no chooser should open. Only the zone question on entering UTM is answered,
    // by its button text.
    answer_with(dialogs, 0, QStringLiteral("Usar la zona 18 Norte"));
    select(probe(w).cb_coord_system(), kUtm);
    ASSERT_EQ(probe(w).cb_coord_system()->currentText(), kUtm);
    // The answer to the zone question decides the zone box, so 18 here confirms the click took
    // effect.
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("18"));
    const QList<QStringList> utm = table_texts(*w);
    select(probe(w).cb_coord_system(), kDd);
    select(probe(w).cb_coord_system(), kUtm);
    // A round trip through degrees must leave the UTM texts unchanged.
    EXPECT_EQ(table_texts(*w), utm);
    select(probe(w).cb_coord_system(), kMagna);
    // Returning to the grid must give back exactly the texts that were typed, not a reconversion
    // that drifts.
    EXPECT_EQ(table_texts(*w), typed);
    // Undo of the typing still works in the grid.
    probe(w).undo_stack()->undo();
    // One undo clears the last row's northing. This shows the typing's last step is still on the
    // stack after all the switching.
    EXPECT_EQ(probe(w).cell_text(3, 2), QString());
    probe(w).undo_stack()->redo();
    EXPECT_EQ(table_texts(*w), typed);
}

TEST_F(NationalWindow, CancellingTheDialogLeavesBoxAndTable) {
    put_row(*w, 0, "500000", "4000000");
    const QList<QStringList> before = table_texts(*w);
    // Every dialog is rejected, which is how cancelling the chooser is simulated.
    dialogs.on_exec = [](QDialog&) { return int(QDialog::Rejected); };
    select(probe(w).cb_coord_system(), MainWindow::national_entry_text());
    // A cancelled choice leaves the box on UTM with no grid, and the table untouched.
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kUtm);
    EXPECT_EQ(probe(w).table_model().grid(), 0);
    EXPECT_EQ(table_texts(*w), before);
    // Chosen, then the entry again to pick another code.
    choose(9377);
    // Choosing the entry again while a grid is in use must allow a different code to replace it.
    choose(25830);
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), QStringLiteral("ETRS89 / UTM zone 30N (EPSG:25830)"));
    dialogs.on_exec = [](QDialog&) { return int(QDialog::Rejected); };
    select(probe(w).cb_coord_system(), MainWindow::national_entry_text());
    // Cancelling the chooser a second time keeps the grid already chosen, not UTM.
    EXPECT_EQ(probe(w).table_model().grid(), 25830);
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), QStringLiteral("ETRS89 / UTM zone 30N (EPSG:25830)"));
}

// One accuracy case: the grid code, three typed rows, and whether the system step should report a
// notice.
struct NoticeCase {
    int code;
    QList<QStringList> rows;
    bool notice;
};

TEST_F(NationalWindow, AccuracyNoticeInStatusBarAndPanelOnlyWhereMetreLevel) {
    const NoticeCase cases[] = {
        {24877, {{"1", "778000", "9976000"}, {"2", "778100", "9976000"}, {"3", "778100", "9976100"}}, true},
        {23030, {{"1", "440100", "4474200"}, {"2", "440200", "4474200"}, {"3", "440200", "4474300"}}, true},
        {25830, {{"1", "440000", "4474000"}, {"2", "440100", "4474000"}, {"3", "440100", "4474100"}}, false},
        {9377, {{"1", "4880000", "2070000"}, {"2", "4880100", "2070000"}, {"3", "4880100", "2070100"}}, false},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.code);
        // A new window per case, so the previous case's grid and notice cannot carry over.
        // Polygons are on so an area is measured.
        w = std::make_unique<MainWindow>();
        probe(w).chk_poligono()->setChecked(true);
        choose(c.code);
        type(c.rows);
        const QString notice = terravant::core::system_step(c.code).notice();
        // Whether a notice is expected is checked against the step itself, not only against what
        // the window shows.
        EXPECT_EQ(!notice.isEmpty(), c.notice);
        // The status bar's lasting line (a passing message may cover the other).
        const QString status = w->statusBar()->currentMessage() + QStringLiteral(" | ") + probe(w).lbl_system_notice()->text();
        EXPECT_TRUE(basis().contains(QStringLiteral("EPSG:%1").arg(c.code))) << basis().toStdString();
        if (c.notice) {
            EXPECT_TRUE(notice.contains(QStringLiteral("exactitud ±"))) << notice.toStdString();
            EXPECT_TRUE(status.contains(notice)) << status.toStdString();
            EXPECT_TRUE(probe(w).lbl_system_notice()->text().contains(notice));
            EXPECT_TRUE(basis().contains(notice)) << basis().toStdString();
        } else {
            EXPECT_FALSE(status.contains(QStringLiteral("exactitud"))) << status.toStdString();
            EXPECT_TRUE(probe(w).lbl_system_notice()->text().isEmpty());
            EXPECT_FALSE(basis().contains(QStringLiteral("exactitud"))) << basis().toStdString();
        }
        // 100 m × 100 m / 2 in the grid.
        EXPECT_TRUE(probe(w).measurement_panel()->lines().value(1).contains(QStringLiteral("5,000.00 m²")))
            << probe(w).measurement_panel()->lines().value(1).toStdString();
    }
}

TEST_F(NationalWindow, TypedCellsAreHeldToTheGridsBoundsNotUtms) {
    choose(9377);
    const auto& v = *probe(w).coord_validator();
    // Values inside the grid's own ranges pass. A UTM-sized easting such as 500000 fails with a
    // message naming the grid.
    EXPECT_TRUE(v.validation_message(1, QStringLiteral("4880000")).isEmpty());
    EXPECT_TRUE(v.validation_message(2, QStringLiteral("2070000")).isEmpty());
    EXPECT_TRUE(v.validation_message(1, QStringLiteral("500000")).startsWith(QStringLiteral("EPSG:9377 Este (X)")));
    EXPECT_EQ(v.validation_message(1, QStringLiteral("abc")), QStringLiteral("Debe ser un número válido"));
    select(probe(w).cb_coord_system(), kUtm);
    // After the switch to UTM, the grid easting 4880000 is out of UTM's range.
    EXPECT_FALSE(probe(w).coord_validator()->validation_message(1, QStringLiteral("4880000")).isEmpty());
}

TEST_F(NationalWindow, RememberedBetweenRuns) {
    choose(9377);
    // The first window is destroyed before the second is built. The second must still open in the
    // grid.
    w.reset();
    MainWindow next;
    EXPECT_EQ(probe(next).cb_coord_system()->currentText(), kMagna);
    EXPECT_EQ(probe(next).table_model().grid(), 9377);
}

TEST_F(NationalWindow, ShapefileCarriesTheGridAndReopensInIt) {
    QTemporaryDir dir;
    choose(9377);
    type(kBogota);
    probe(w).chk_poligono()->setChecked(true);
    const QList<QStringList> typed = table_texts(*w);
    const QString path = dir.filePath(QStringLiteral("lote.shp"));
    dialogs.file_answers.enqueue(path);
    probe(w).trigger("Exportar");
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.value(0).value(QStringLiteral("details")).toString().toStdString()
                                          << dialogs.errors.value(0).value(QStringLiteral("message")).toString().toStdString();
    // Every .prj written is checked, in case the export writes more than one layer.
    QStringList prj = QDir(dir.path()).entryList({QStringLiteral("*.prj")});
    ASSERT_FALSE(prj.isEmpty());
    for (const QString& p : prj) {
        const QString info = terravant::test::program_output(QStringLiteral("ogrinfo"),
                                                             {QStringLiteral("-so"), QStringLiteral("-al"), dir.filePath(p.chopped(4) + QStringLiteral(".shp"))});
        // Empty output is taken to mean ogrinfo could not be run, so the test is skipped instead
        // of failed.
        if (info.isEmpty()) GTEST_SKIP() << "ogrinfo not available";
        EXPECT_TRUE(info.contains(QStringLiteral("ID[\"EPSG\",9377]"))) << info.toStdString();
    }
    // The shapefile paired with the first .prj is the one reopened and imported below.
    const QString shp = dir.filePath(prj.front().chopped(4) + QStringLiteral(".shp"));

    // Opened as the project in a UTM window: the table comes back in the grid.
    auto reopened = std::make_unique<MainWindow>();
    // The swap puts a new window into `w`, and the old one is then destroyed.
    w.swap(reopened);
    reopened.reset();
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kMagna) << "remembered";
    // Switching to UTM first means opening the file has to restore the grid itself.
    select(probe(w).cb_coord_system(), kUtm);
    dialogs.file_answers.enqueue(shp);
    probe(w).trigger("Abrir");
    ASSERT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(probe(w).table_model().grid(), 9377);
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kMagna);
    EXPECT_EQ(table_texts(*w).mid(0, 4), typed.mid(0, 4));

    // Imported into a UTM table: "Cambiar al sistema del shapefile" selects the grid.
    select(probe(w).cb_coord_system(), kUtm);
    // The button text answers the import's question about the shapefile's system. Queued file and
    // answer entries are taken in the order the import asks for them.
    answer_with(dialogs, 0, QStringLiteral("Cambiar al sistema del shapefile"));
    dialogs.file_answers.enqueue(shp);
    dialogs.answers.enqueue(QMessageBox::Discard);
    probe(w).undo_stack()->setClean();
    probe(w).trigger("Importar");
    ASSERT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(probe(w).table_model().grid(), 9377);
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kMagna);
    const QList<QStringList> imported = table_texts(*w);
    ASSERT_GE(imported.size(), 4);
    // Imported values come back with two decimals, as they were typed in the grid.
    EXPECT_EQ(imported[0][1], QStringLiteral("4880000.00"));
    EXPECT_EQ(imported[0][2], QStringLiteral("2070000.00"));
}

TEST_F(NationalWindow, CsvHeaderNamesTheGrid) {
    QTemporaryDir dir;
    choose(9377);
    type(kBogota);
    const QString path = dir.filePath(QStringLiteral("tabla.csv"));
    dialogs.file_answers.enqueue(path);
    probe(w).trigger("Exportar CSV");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readLine().startsWith("id,x (este) EPSG:9377,y (norte) EPSG:9377"));
}

TEST_F(NationalWindow, DockPlanAndDxfInTheGrid) {
    QTemporaryDir dir;
    probe(w).chk_poligono()->setChecked(true);
    choose(9377);
    type(kBogota);
    // The dock is refreshed so the plan sheet reflects the grid and the typed rows.
    probe(w).technical_dock()->refresh();
    const terravant::ui::PlanSheet sheet = probe(w).technical_dock()->plan_sheet(QPageSize::A4);
    EXPECT_TRUE(sheet.system.startsWith(kMagna)) << sheet.system.toStdString();
    ASSERT_FALSE(sheet.features.empty());
    // The plan's first vertex is the typed grid easting and northing, not a conversion to UTM.
    EXPECT_NEAR(sheet.features[0].vertices[0].x, 4880000.0, 1e-6);
    EXPECT_NEAR(sheet.features[0].vertices[0].y, 2070000.0, 1e-6);
    const QString dxf = dir.filePath(QStringLiteral("lote.dxf"));
    dialogs.file_answers.enqueue(dxf);
    probe(w).trigger("Exportar");
    QFile file(dxf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The DXF's text must contain the grid coordinates typed in rows 2 and 3.
    EXPECT_TRUE(bytes.contains("4880050")) << "grid eastings in the DXF";
    EXPECT_TRUE(bytes.contains("2070040"));
    // Back in UTM (the data's zone), the dock is in UTM again.
    answer_with(dialogs, 0, QStringLiteral("Usar la zona 18 Norte"));
    select(probe(w).cb_coord_system(), kUtm);
    ASSERT_EQ(probe(w).cb_coord_system()->currentText(), kUtm);
    probe(w).technical_dock()->refresh();
    EXPECT_TRUE(probe(w).technical_dock()->plan_sheet(QPageSize::A4).system.startsWith(QStringLiteral("WGS 84 / UTM zona 18")));
}

}  // namespace
