// The import command of the window: each kind of file lands in the table in the system
// the table shows, as one undoable step; a failure or a cancel leaves the table as it was.
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "scripted_dialogs.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "window_helpers.h"

namespace terravant::test {
namespace {

QString fixture(const char* name) { return QStringLiteral(TERRAVANT_FIXTURES "/io/") + QString::fromUtf8(name); }

using Row = std::array<QString, 3>;  // ID, X, Y as the widget shows them

// Everything an import may change, to prove a failure changed none of it.
struct Snapshot {
    std::vector<core::TableRow> model;
    std::vector<Row> shown;
    int undo_count = 0;
    int undo_index = 0;
    std::array<bool, 3> checks{};
    QString system;
    bool operator==(const Snapshot&) const = default;
};

class ImportCommand : public SharedWindowTest {
protected:
    void SetUp() override {
        ui::MainWindow& w = *window;
        w.chk_mapbase->setChecked(false);  // no features sent to the page
        show_system(kUtm);
        {
            const QSignalBlocker b(w.cb_zona), c(w.cb_hemisferio);
            w.cb_zona->setCurrentText(QStringLiteral("18"));
            w.cb_hemisferio->setCurrentText(QStringLiteral("Norte"));
        }
        for (QCheckBox* box : {w.chk_punto, w.chk_polilinea, w.chk_poligono}) box->setChecked(false);
        w.le_nombre->setText(QStringLiteral("obra"));
        w._name_typed = false;
        w._progress_delay_ms = 500;
        w._has_imported_data = false;
        w._import_zone.reset();
        w._import_hemisphere.reset();
        set_rows({{QStringLiteral("281234.56"), QStringLiteral("8663210.12")},
                  {QStringLiteral("281300.01"), QStringLiteral("8663250.99")}});
        w.undo_stack->clear();
    }

    ui::MainWindow& win() { return *window; }

    // The box shows `system` and the model reads rows in it (no conversion of rows).
    void show_system(const QString& system) {
        {
            const QSignalBlocker block(window->cb_coord_system);
            window->cb_coord_system->setCurrentText(system);
        }
        window->_update_ui_for_coordinate_system(system);
        adopt_widget_rows(*window);
    }

    // Rows of (X, Y) in the system the box shows, with the empty trailing row.
    void set_rows(const QList<std::pair<QString, QString>>& rows) {
        QList<QStringList> cells;
        for (int i = 0; i < rows.size(); ++i) cells.append({QString::number(i + 1), rows[i].first, rows[i].second});
        cells.append({QString::number(rows.size() + 1), QString(), QString()});
        window->_load_rows(cells);
    }

    std::vector<Row> shown() const {
        std::vector<Row> out;
        for (int r = 0; r < window->table->rowCount(); ++r)
            out.push_back({cell(*window, r, 0), cell(*window, r, 1), cell(*window, r, 2)});
        return out;
    }

    Snapshot snapshot() const {
        const ui::MainWindow& w = *window;
        return {w.table_model.rows(),
                shown(),
                w.undo_stack->count(),
                w.undo_stack->index(),
                {w.chk_punto->isChecked(), w.chk_polilinea->isChecked(), w.chk_poligono->isChecked()},
                w.cb_coord_system->currentText()};
    }

    // Imports as after a save: the unsaved-changes question is the save tests' business.
    void import(const QString& path) {
        window->undo_stack->setClean();
        dialogs.file_answers.enqueue(path);
        window->_on_import();
    }

    // A copy of a fixture under another name (and the shapefile's side files with it).
    QString copy_as(const QString& source, const QString& name) {
        const QString target = folder.filePath(name);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
        return target;
    }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
};

TEST_F(ImportCommand, CsvExportedFromEachSystemImportsBackWithTheSameTexts) {
    struct Case {
        QString system;
        QList<std::pair<QString, QString>> rows;
    };
    const std::vector<Case> cases = {
        {kUtm, {{"500000.00", "4000000.00"}, {"500100.50", "4000200.25"}, {"499900.00", "3999800.75"}}},
        {kDd, {{"-74.072100", "4.711000"}, {"-74.070012", "4.712346"}}},
        {kDms, {{"99°07'59.64\"W", "19°25'57.36\"N"}, {"99°08'00.00\"W", "19°26'00.00\"N"}}},
        {kWm, {{"-8245668.45", "525018.02"}, {"-8245430.12", "525156.09"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.toStdString());
        show_system(c.system);
        set_rows(c.rows);
        const std::vector<Row> before = shown();
        const QString path = folder.filePath(QStringLiteral("tabla.csv"));
        dialogs.file_answers.enqueue(path);
        win()._export_csv();
        ASSERT_TRUE(QFile::exists(path));

        set_rows({{"1", "2"}});  // something else in between
        win().le_nombre->clear();
        dialogs.messages.clear();
        import(path);

        EXPECT_TRUE(dialogs.errors.isEmpty());
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(win().cb_coord_system->currentText(), c.system);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Information);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Importación CSV Exitosa"));
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("%1 puntos importados desde tabla.csv.").arg(c.rows.size()));
        EXPECT_TRUE(win().chk_punto->isChecked());
        EXPECT_FALSE(win().chk_polilinea->isChecked());
        EXPECT_FALSE(win().chk_poligono->isChecked());
        EXPECT_TRUE(win()._has_imported_data);
        EXPECT_FALSE(win()._import_zone.has_value());
        EXPECT_EQ(win().le_nombre->text(), QStringLiteral("tabla"));  // an empty name takes the file's
    }
}

TEST_F(ImportCommand, SpanishSemicolonCsvWithDecimalCommas) {
    import(fixture("csv/semicolon.csv"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // The row with a space inside its number is left out; IDs are renumbered.
    EXPECT_EQ(shown(), (std::vector<Row>{{"1", "500000.5", "4000000.25"}, {"2", "499900", "3999800.75"}, {"3", "", ""}}));
}

// The project name follows the data: an import names the project after its file, so a
// later save never writes new data under the previous project's name; a name the user
// typed since "Nuevo" is theirs and stays.
TEST_F(ImportCommand, TheProjectNameFollowsTheImportedFileUnlessTyped) {
    const QString csv = fixture("csv/semicolon.csv");
    const QString parcela = copy_as(csv, QStringLiteral("parcela_a.csv"));
    const QString lindero = copy_as(csv, QStringLiteral("lindero.csv"));

    import(parcela);
    EXPECT_EQ(win().le_nombre->text(), QStringLiteral("parcela_a")) << "the previous project's name went";
    import(lindero);
    EXPECT_EQ(win().le_nombre->text(), QStringLiteral("lindero"));

    win().le_nombre->clear();
    QTest::keyClicks(win().le_nombre, QStringLiteral("obra norte"));
    import(parcela);
    EXPECT_EQ(win().le_nombre->text(), QStringLiteral("obra norte")) << "a typed name stays";

    win()._on_new();
    EXPECT_TRUE(win().le_nombre->text().isEmpty());
    import(lindero);
    EXPECT_EQ(win().le_nombre->text(), QStringLiteral("lindero")) << "\"Nuevo\" forgets the typed name";
}

TEST_F(ImportCommand, GoogleEarthKmlWithFoldersIntoUtmAndIntoDegrees) {
    import(fixture("kml/google_earth.kml"));
    ASSERT_TRUE(dialogs.errors.isEmpty());
    std::vector<Row> utm = shown();
    ASSERT_EQ(utm.size(), 8u);  // 7 vertices and the trailing row
    EXPECT_EQ(utm[0], (Row{"1.1", "500000.00", "442127.39"}));
    EXPECT_EQ(utm[4][0], QStringLiteral("7.1"));
    EXPECT_EQ(utm[6][0], QStringLiteral("7"));
    EXPECT_EQ(utm[7], (Row{"8", "", ""}));
    // The peer agrees on a vertex that is not on the central meridian.
    const auto peer = cs2cs(4326, 32618, {{-74.999, 4.001}}, 2);
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_EQ(utm[2][1], QString::number(peer[0].first, 'f', 2));
    EXPECT_EQ(utm[2][2], QString::number(peer[0].second, 'f', 2));
    EXPECT_TRUE(win().chk_punto->isChecked() && win().chk_polilinea->isChecked() && win().chk_poligono->isChecked());
    EXPECT_EQ(win()._import_zone, 18);
    EXPECT_EQ(win()._import_hemisphere, QStringLiteral("Norte"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Importación KML Exitosa"));
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("3 geometrías importadas desde google_earth.kml.\nActive los checkboxes de tipo de "
                             "geometría (Punto, Polilínea, Polígono)\npara visualizar y procesar los datos importados."));

    // A degrees table gets degrees, never UTM numbers.
    show_system(kDd);
    import(fixture("kml/google_earth.kml"));
    const std::vector<Row> dd = shown();
    ASSERT_EQ(dd.size(), 8u);
    EXPECT_EQ(dd[0], (Row{"1.1", "-75.000000", "4.000000"}));

    // The hidden zone box far from the data does not bend the degrees read.
    {
        const QSignalBlocker block(win().cb_zona);
        win().cb_zona->setCurrentText(QStringLiteral("1"));
    }
    import(fixture("kml/google_earth.kml"));
    EXPECT_EQ(shown(), dd);
    {
        const QSignalBlocker block(win().cb_zona);
        win().cb_zona->setCurrentText(QStringLiteral("18"));
    }
    EXPECT_EQ(dd[2], (Row{"1.3", "-74.999000", "4.001000"}));
    EXPECT_EQ(dd[6], (Row{"7", "-75.030000", "4.030000"}));
    for (std::size_t i = 0; i + 1 < dd.size(); ++i) {
        EXPECT_LE(std::abs(dd[i][1].toDouble()), 180.0) << i;
        EXPECT_LE(std::abs(dd[i][2].toDouble()), 90.0) << i;
    }
    EXPECT_EQ(win().cb_coord_system->currentText(), kDd);
}

TEST_F(ImportCommand, KmzReadsItsKmlAndUpperCaseExtensionsDispatch) {
    show_system(kDd);
    import(fixture("kml/google_earth.kml"));
    const std::vector<Row> from_kml = shown();
    set_rows({{"1", "2"}});
    import(copy_as(fixture("kml/doc.kmz"), QStringLiteral("LOTE.KMZ")));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(shown(), from_kml);
    set_rows({{"1", "2"}});
    import(copy_as(fixture("kml/google_earth.kml"), QStringLiteral("LOTE.KML")));
    EXPECT_EQ(shown(), from_kml);
}

TEST_F(ImportCommand, ShapefileInDegreesIntoUtmTableAsksAndFollowsTheAnswer) {
    // The peer's UTM position of the first point.
    const auto peer = cs2cs(4326, 32618, {{-74.0721, 4.7110}}, 2);
    ASSERT_EQ(peer.size(), 1u);
    const QString utm_x = QString::number(peer[0].first, 'f', 2), utm_y = QString::number(peer[0].second, 'f', 2);
    struct Case {
        QString button;
        QString system_after;
        std::optional<Row> first;  // no value: nothing imported
    };
    const std::vector<Case> cases = {
        {"Convertir al sistema actual", kUtm, Row{"1", utm_x, utm_y}},
        {"Cambiar al sistema del shapefile", kDd, Row{"1", "-74.072100", "4.711000"}},
        {"Cancelar", kUtm, std::nullopt},
        {"", kUtm, std::nullopt},  // the box closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        show_system(kUtm);
        set_rows({{"281234.56", "8663210.12"}});
        win().undo_stack->clear();
        const Snapshot before = snapshot();
        dialogs.messages.clear();
        QString text, informative;
        QStringList buttons;
        dialogs.on_exec = [&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (!box) return int(QDialog::Rejected);
            text = box->text();
            informative = box->informativeText();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == c.button) b->click();
            return int(QDialog::Accepted);
        };
        import(fixture("shp/points_4326.shp"));
        EXPECT_TRUE(dialogs.errors.isEmpty());
        ASSERT_EQ(dialogs.dialog_titles.size(), 1);
        dialogs.dialog_titles.clear();
        EXPECT_EQ(text, QStringLiteral("El shapefile usa EPSG:4326.\n\nSu sistema actual es: UTM"));
        EXPECT_EQ(informative, QStringLiteral("¿Qué desea hacer?"));
        EXPECT_EQ(buttons.size(), 3);
        for (const char* b : {"Convertir al sistema actual", "Cambiar al sistema del shapefile", "Cancelar"})
            EXPECT_TRUE(buttons.contains(QString::fromUtf8(b))) << b;
        EXPECT_EQ(win().cb_coord_system->currentText(), c.system_after);
        if (!c.first) {
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(dialogs.messages.isEmpty());
            continue;
        }
        const std::vector<Row> rows = shown();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], *c.first);
        EXPECT_EQ(rows.back()[1], QString());
        EXPECT_TRUE(win().chk_punto->isChecked());
        EXPECT_TRUE(win()._has_imported_data);
        EXPECT_FALSE(win()._import_zone.has_value());
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Importación Shapefile Exitosa"));
        EXPECT_TRUE(dialogs.messages[0].text.endsWith(
            QStringLiteral(" geometrías importadas desde points_4326.shp.\nLos datos se han cargado en la tabla y "
                           "visualizado en el mapa.")));
    }
}

TEST_F(ImportCommand, ShapefileInTheTablesOwnSystemIsNotAsked) {
    show_system(kDd);
    import(fixture("shp/points_4326.shp"));
    EXPECT_TRUE(dialogs.dialog_titles.isEmpty());
    EXPECT_EQ(shown().at(0), (Row{"1", "-74.072100", "4.711000"}));
}

TEST_F(ImportCommand, AFailedImportShowsTheErrorAndChangesNothing) {
    struct Case {
        QString path;
        QString title;  // the catalogue entry of the failure's kind
    };
    const std::vector<Case> cases = {
        {folder.filePath(QStringLiteral("no_existe.csv")), "Error al Importar Archivo"},
        {fixture("csv/unclosed_quote.csv"), "Error al Importar Archivo"},
        {fixture("csv/invalid_utf8.csv"), "Error al Importar Archivo"},
        {fixture("csv/empty.csv"), "Datos Insuficientes"},
        {fixture("kml/not_xml.kml"), "Error al Importar Archivo"},
        {folder.filePath(QStringLiteral("no_existe.kml")), "Error al Importar Archivo"},
        {fixture("kml/not_zip.kmz"), "Error al Importar Archivo"},
        {fixture("shp/bad_dbf.shp"), "Error al Importar Archivo"},
        {fixture("shp/missing_shx.shp"), "Error al Importar Archivo"},
    };
    win().undo_stack->push(new QUndoCommand(QStringLiteral("earlier")));
    win().undo_stack->setClean();  // saved: no question before the import
    const Snapshot before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        dialogs.errors.clear();
        dialogs.messages.clear();
        import(c.path);
        ASSERT_EQ(dialogs.errors.size(), 1);
        const QVariantMap& info = dialogs.errors[0];
        EXPECT_EQ(info.value(QStringLiteral("title")).toString(), c.title);
        EXPECT_EQ(info.value(QStringLiteral("message")).toString(), QStringLiteral("Error durante la importación"));
        EXPECT_FALSE(info.value(QStringLiteral("suggestions")).toStringList().isEmpty());
        EXPECT_TRUE(info.value(QStringLiteral("details")).toString().contains(QFileInfo(c.path).completeBaseName()))
            << info.value(QStringLiteral("details")).toString().toStdString();
        EXPECT_TRUE(dialogs.messages.isEmpty());
        EXPECT_EQ(snapshot(), before);
    }
    // The reader's line or record is in the details.
    dialogs.errors.clear();
    import(fixture("kml/not_xml.kml"));
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].value(QStringLiteral("details")).toString().contains(QStringLiteral("línea")));
}

TEST_F(ImportCommand, OneUndoTakesTheWholeImportBack) {
    const Snapshot before = snapshot();
    import(fixture("kml/google_earth.kml"));
    const std::vector<Row> imported = shown();
    ASSERT_EQ(imported.size(), 8u);
    EXPECT_EQ(win().undo_stack->count(), 1);
    win().undo_stack->undo();
    EXPECT_EQ(win().table_model.rows(), before.model);
    EXPECT_EQ(shown(), before.shown);
    win().undo_stack->redo();
    EXPECT_EQ(shown(), imported);
}

TEST_F(ImportCommand, UnsupportedOrUnchosenFilesChangeNothing) {
    const Snapshot before = snapshot();
    dialogs.file_answers.enqueue(QString());
    win()._on_import();
    ASSERT_EQ(dialogs.file_requests.size(), 1);
    EXPECT_EQ(dialogs.file_requests[0].title, QStringLiteral("Importar Coordenadas o Geometrías"));
    EXPECT_EQ(dialogs.file_requests[0].filter,
              QStringLiteral("Archivos KML/KMZ (*.kml *.kmz);;Archivos Shapefile (*.shp);;Archivos de Coordenadas "
                             "(*.csv *.txt);;Todos los archivos (*)"));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    for (const auto& [name, ext] : std::vector<std::pair<QString, QString>>{
             {"plano.dxf", ".dxf"}, {"sin_extension", ""}, {".kml", ""}}) {
        dialogs.messages.clear();
        import(copy_as(fixture("kml/plain.kml"), name));
        ASSERT_EQ(dialogs.messages.size(), 1) << name.toStdString();
        EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Formato no Soportado"));
        EXPECT_EQ(dialogs.messages[0].text,
                  QStringLiteral("La importación del formato de archivo '%1' aún no está implementada.").arg(ext));
    }

    // A KML needs a zone to be read in.
    dialogs.messages.clear();
    win().cb_zona->setEditText(QString());
    {
        const QSignalBlocker block(win().cb_zona);
        win().cb_zona->setCurrentIndex(-1);
    }
    import(fixture("kml/plain.kml"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Zona no seleccionada"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Por favor, seleccione una zona UTM antes de importar KML."));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ImportCommand, CancellingTheProgressDialogLeavesTheTable) {
    // A CSV large enough to take a moment.
    QByteArray csv = "id,x,y\n";
    for (int i = 0; i < 50000; ++i) csv += QByteArray::number(i + 1) + "," + QByteArray::number(500000 + i) + ".00,4000000.00\n";
    const QString path = folder.filePath(QStringLiteral("grande.csv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv);
    }
    const Snapshot before = snapshot();
    win()._progress_delay_ms = 0;
    QTimer canceller;
    bool seen = false;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* progress = win().findChild<QProgressDialog*>(); progress && progress->isVisible()) {
            seen = true;
            progress->cancel();
        }
    });
    canceller.start(0);
    import(path);
    canceller.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(win().statusBar()->currentMessage(), QStringLiteral("Importación cancelada: la tabla no cambió."));

    // Uncancelled, the same file arrives whole.
    win()._progress_delay_ms = 500;
    import(path);
    EXPECT_EQ(win().table_model.row_count(), 50001);
    EXPECT_EQ(cell(win(), 49999, 1), QStringLiteral("549999.00"));
}

}  // namespace
}  // namespace terravant::test
