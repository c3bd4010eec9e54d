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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/measurement_texts.h"
#include "scripted_dialogs.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "window_helpers.h"

namespace terravant::test {
namespace {

// TERRAVANT_FIXTURES is a compile-time path; the io subfolder holds the csv, kml and shp samples.
QString fixture(const char* name) { return QStringLiteral(TERRAVANT_FIXTURES "/io/") + QString::fromUtf8(name); }

using Row = std::array<QString, 3>;  // ID, X, Y as the widget shows them
using Points = std::vector<std::pair<double, double>>;

// cs2cs from any source it takes (an EPSG code, a .prj's WKT) to an EPSG code, x first.
Points cs2cs_from(const QString& source, int to, const Points& points) {
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.12f"), source,
                                           QStringLiteral("EPSG:%1").arg(to)});
    if (!process.waitForStarted()) return {};
    QByteArray input;
    // Each point goes on its own line with 17 significant digits, enough for a double to
    // round-trip unchanged.
    for (const auto& [x, y] : points) input += QByteArray::number(x, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n';
    process.write(input);
    // Closing the write side gives cs2cs end of input, so it finishes and flushes its output.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    Points out;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // simplified() turns cs2cs's tabs and spaces into single spaces. Lines with fewer than two
        // fields, such as the empty line after the last newline, are skipped.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2) out.emplace_back(parts[0].toDouble(), parts[1].toDouble());
    }
    return out;
}

// GeographicLib's Planimeter: the geodesic area in m² of a ring of (lon, lat).
double planimeter_area(const Points& ring) {
    QProcess process;
    // -p 3 asks Planimeter for three decimals of precision.
    process.start(QStringLiteral("Planimeter"), {QStringLiteral("-p"), QStringLiteral("3")});
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "Planimeter is not installed (scripts/install-deps.sh installs geographiclib-tools)";
        return 0.0;
    }
    QByteArray input;
    // Planimeter reads latitude before longitude, so each (lon, lat) pair is written swapped.
    for (const auto& [lon, lat] : ring) input += QByteArray::number(lat, 'g', 17) + ' ' + QByteArray::number(lon, 'g', 17) + '\n';
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    const QList<QByteArray> parts = process.readAllStandardOutput().simplified().split(' ');
    // The output is the vertex count, the perimeter and the area. The area's sign follows the
    // ring's direction, hence the absolute value. A short reply gives 0, which fails the later
    // comparison.
    return parts.size() >= 3 ? std::abs(parts[2].toDouble()) : 0.0;
}

// The parcel of kml/cusco_parcel.kml, as written (closing vertex left out).
const Points kCuscoParcel = {{-71.970986, -13.519015}, {-71.969611, -13.519211}, {-71.969415, -13.520488},
                             {-71.970888, -13.520586}};

// lote_32718's ring as stored, closed.
// The lot's ring as the table holds it: open, its closing vertex not a row of its own.
const std::vector<std::pair<QString, QString>> kLote32718 = {
    {"584000.00", "8545000.00"}, {"584000.00", "8545110.00"}, {"584120.00", "8545110.00"},
    {"584120.00", "8545000.00"}};

// Everything an import may change, to prove a failure changed none of it.
struct Snapshot {
    // The defaulted == compares every field, so a single changed row, undo entry, checkbox or
    // system text makes a snapshot differ. `checks` holds point, polyline and polygon in that
    // order.
    std::vector<core::TableRow> model;
    std::vector<Row> shown;
    int undo_count = 0;
    int undo_index = 0;
    std::array<bool, 3> checks{};
    QString system;
    bool operator==(const Snapshot&) const = default;
};

// SetUp resets everything an import may have changed before each test. It sets UTM 18 Norte, no
// geometry choice and the name "obra" not marked as typed. It also clears the import state, loads
// two UTM rows and empties the undo stack.
class ImportCommand : public SharedWindowTest {
protected:
    void SetUp() override {
        ui::MainWindow& w = *window;
        probe(w).chk_mapbase()->setChecked(false);  // no features sent to the page
        // The system is set before the zone boxes, so the rows loaded below are read as UTM in 18
        // Norte.
        show_system(kUtm);
        {
            const QSignalBlocker b(probe(w).cb_zona()), c(probe(w).cb_hemisferio());
            probe(w).cb_zona()->setCurrentText(QStringLiteral("18"));
            probe(w).cb_hemisferio()->setCurrentText(QStringLiteral("Norte"));
        }
        for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(false);
        probe(w).le_nombre()->setText(QStringLiteral("obra"));
        // The name is set but forgotten as typed, so an import may replace it with the file's
        // name.
        probe(w).forget_typed_name();
        // The cancel test lowers this delay to 0 to make the progress dialog appear at once.
        probe(w).set_progress_delay_ms(500);
        probe(w).set_import_state(std::nullopt, std::nullopt, false);
        set_rows({{QStringLiteral("281234.56"), QStringLiteral("8663210.12")},
                  {QStringLiteral("281300.01"), QStringLiteral("8663250.99")}});
        // Clearing the stack last means undo counts start at zero, not counting the row load
        // above.
        probe(w).undo_stack()->clear();
    }

    ui::MainWindow& win() { return *window; }

    // Both boxes are blocked while their text changes, so no handler reacts to a half-set zone.
    void set_zone(const QString& zone, const QString& hemisphere) {
        const QSignalBlocker b(probe(win()).cb_zona()), c(probe(win()).cb_hemisferio());
        probe(win()).cb_zona()->setCurrentText(zone);
        probe(win()).cb_hemisferio()->setCurrentText(hemisphere);
    }
    std::pair<QString, QString> zone_boxes() const {
        return {probe(window).cb_zona()->currentText(), probe(window).cb_hemisferio()->currentText()};
    }

    // A question box run through the dialogs' exec(), as the user saw it.
    struct Asked {
        QString title;
        QString text;
        QStringList buttons;
    };
    // Filled by answer()'s handler with every question box in the order it was run.
    QList<Asked> asked;

    // Answers the question boxes in turn with the button of each text ("" closes the box).
    void answer(QStringList clicks) {
        asked.clear();
        dialogs.on_exec = [this, clicks](QDialog& dialog) mutable {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (!box) return int(QDialog::Rejected);
            Asked a{box->windowTitle(), box->text(), {}};
            for (QAbstractButton* b : box->buttons()) a.buttons << b->text();
            asked.append(a);
            const QString click = clicks.isEmpty() ? QString() : clicks.takeFirst();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == click) b->click();
            return int(QDialog::Accepted);
        };
    }

    // The filled rows' X and Y as numbers.
    Points shown_points() const {
        Points out;
        for (const Row& r : shown())
            if (!r[1].isEmpty()) out.emplace_back(r[1].toDouble(), r[2].toDouble());
        return out;
    }

    // Every filled row equals the peer's position written with `decimals` decimals.
    void expect_rows_equal(const Points& peer, int decimals) {
        const std::vector<Row> rows = shown();
        ASSERT_EQ(rows.size(), peer.size() + 1);
        for (std::size_t i = 0; i < peer.size(); ++i) {
            EXPECT_EQ(rows[i][1], QString::number(peer[i].first, 'f', decimals)) << i;
            EXPECT_EQ(rows[i][2], QString::number(peer[i].second, 'f', decimals)) << i;
        }
    }

    // The box shows `system` and the model reads rows in it (no conversion of rows).
    void show_system(const QString& system) {
        {
            const QSignalBlocker block(probe(window).cb_coord_system());
            probe(window).cb_coord_system()->setCurrentText(system);
        }
        probe(window).show_system(system);
        reload_shown_rows(*window);
    }

    // Rows of (X, Y) in the system the box shows, with the empty trailing row.
    void set_rows(const QList<std::pair<QString, QString>>& rows) {
        QList<QStringList> cells;
        for (int i = 0; i < rows.size(); ++i) cells.append({QString::number(i + 1), rows[i].first, rows[i].second});
        cells.append({QString::number(rows.size() + 1), QString(), QString()});
        probe(window).load_rows(cells);
    }

    std::vector<Row> shown() const {
        std::vector<Row> out;
        for (int r = 0; r < probe(window).table()->rowCount(); ++r)
            out.push_back({cell(*window, r, 0), cell(*window, r, 1), cell(*window, r, 2)});
        return out;
    }

    // The member order in this initializer must match Snapshot's fields: model rows, shown rows,
    // undo count and index, the three checkboxes and the system text.
    Snapshot snapshot() const {
        ui::MainWindow& w = *window;
        return {probe(w).table_model().rows(),
                shown(),
                probe(w).undo_stack()->count(),
                probe(w).undo_stack()->index(),
                {probe(w).chk_punto()->isChecked(), probe(w).chk_polilinea()->isChecked(), probe(w).chk_poligono()->isChecked()},
                probe(w).cb_coord_system()->currentText()};
    }

    // Imports as after a save: the unsaved-changes question is the save tests' business.
    void import(const QString& path) {
        probe(window).undo_stack()->setClean();
        dialogs.file_answers.enqueue(path);
        probe(window).trigger("Importar");
    }

    // A copy of a fixture under another name (and the shapefile's side files with it).
    QString copy_as(const QString& source, const QString& name) {
        const QString target = folder.filePath(name);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
        return target;
    }

    // `folder` is a temporary directory, so exported and copied files go away with the fixture.
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
};

TEST_F(ImportCommand, CsvExportedFromEachSystemImportsBackWithTheSameTexts) {
    struct Case {
        QString system;
        QList<std::pair<QString, QString>> rows;
    };
    // Each system writes its coordinates in its own text form: metres for UTM and Web Mercator,
    // signed decimals for degrees, and degrees-minutes-seconds with a hemisphere letter.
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
        probe(win()).trigger("Exportar CSV");
        ASSERT_TRUE(QFile::exists(path));

        // Other rows replace the exported ones, so only the import can bring the original texts
        // back.
        set_rows({{"1", "2"}});  // something else in between
        // The emptied name lets the check below see the import take the file's base name.
        probe(win()).le_nombre()->clear();
        dialogs.messages.clear();
        import(path);

        EXPECT_TRUE(dialogs.errors.isEmpty());
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(probe(win()).cb_coord_system()->currentText(), c.system);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Information);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Importación CSV Exitosa"));
        // The count in the text equals the number of rows written, for example 3 for the UTM case.
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("%1 puntos importados desde tabla.csv.").arg(c.rows.size()));
        // A CSV holds points only, so the import turns on the point choice alone.
        EXPECT_TRUE(probe(win()).chk_punto()->isChecked());
        EXPECT_FALSE(probe(win()).chk_polilinea()->isChecked());
        EXPECT_FALSE(probe(win()).chk_poligono()->isChecked());
        EXPECT_TRUE(probe(win()).state()._has_imported_data);
        // A CSV import records no zone of its own.
        EXPECT_FALSE(probe(win()).state()._import_zone.has_value());
        EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("tabla"));  // an empty name takes the file's
    }
}

// What the reading left out or did not keep follows the success text, under the file's
// name: heights dropped, a row of five fields, a point out of range.
TEST_F(ImportCommand, WhatWasNotKeptIsSaidAfterTheSuccess) {
    struct Case {
        const char* file;
        QString note;
        // The count of filled rows, so the table shows this number plus the trailing row.
        std::size_t rows;  // filled rows
    };
    const std::vector<Case> cases = {
        {"kml/altitudes.kml",
         QStringLiteral("\n\nAvisos al leer altitudes.kml:\n• El archivo tiene alturas distintas de cero; se importan "
                        "la longitud y la latitud de cada vértice y las alturas no se conservan."),
         4},  // the mark on the line's first vertex is kept
        {"csv/decimal_comma_fields.csv",
         QStringLiteral("\n\nAvisos al leer decimal_comma_fields.csv:\n• Línea 2: la fila tiene 5 campos y se esperan 3 "
                        "(ID, X, Y); ¿comas decimales en un archivo separado por comas? Omitiendo fila: ['1', '500000', "
                        "'5', '8800000', '25']"),
         2},
        {"kml/out_of_range.kml",
         QStringLiteral("\n• Coordenada (-75.001,-91.0) fuera de rango para Placemark ID 2: la longitud va de -180 a 180 "
                        "y la latitud de -90 a 90. Omitiendo feature completo."),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs.messages.clear();
        import(fixture(c.file));
        EXPECT_TRUE(dialogs.errors.isEmpty());
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].title.contains(QStringLiteral("Exitosa")));
        // The note is compared as the end of the message, so the success sentence in front of it
        // may vary.
        EXPECT_TRUE(dialogs.messages[0].text.endsWith(c.note)) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(shown().size(), c.rows + 1);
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
    // Two copies of the same CSV under different names show that the project name follows the file
    // and not its content.
    const QString parcela = copy_as(csv, QStringLiteral("parcela_a.csv"));
    const QString lindero = copy_as(csv, QStringLiteral("lindero.csv"));

    import(parcela);
    EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("parcela_a")) << "the previous project's name went";
    import(lindero);
    EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("lindero"));

    probe(win()).le_nombre()->clear();
    // The name is entered through key clicks so the window registers it as typed by the user.
    QTest::keyClicks(probe(win()).le_nombre(), QStringLiteral("obra norte"));
    import(parcela);
    EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("obra norte")) << "a typed name stays";

    // A new project empties the name and forgets that it was typed, so the next import names the
    // project again.
    probe(win()).new_project();
    EXPECT_TRUE(probe(win()).le_nombre()->text().isEmpty());
    import(lindero);
    EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("lindero")) << "\"Nuevo\" forgets the typed name";
}

TEST_F(ImportCommand, GoogleEarthKmlWithFoldersIntoUtmAndIntoDegrees) {
    import(fixture("kml/google_earth.kml"));
    ASSERT_TRUE(dialogs.errors.isEmpty());
    std::vector<Row> utm = shown();
    // The lot with its hole, the boundary mark on its corner, the line and the point of
    // placemark 7, and the trailing row.
    ASSERT_EQ(utm.size(), 12u);
    EXPECT_EQ(utm[0], (Row{"1.1", "500000.00", "442127.39"}));
    EXPECT_EQ(utm[4][0], QStringLiteral("1.2.1"));
    EXPECT_EQ(utm[7][0], QStringLiteral("Vértice A"));
    EXPECT_EQ(utm[8][0], QStringLiteral("7.1"));
    EXPECT_EQ(utm[10][0], QStringLiteral("7"));
    EXPECT_EQ(utm[11], (Row{"12", "", ""}));
    // The peer agrees on a vertex that is not on the central meridian.
    const auto peer = cs2cs(4326, 32618, {{-74.999, 4.001}}, 2);
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_EQ(utm[2][1], QString::number(peer[0].first, 'f', 2));
    EXPECT_EQ(utm[2][2], QString::number(peer[0].second, 'f', 2));
    // The KML brings points, a line and polygons, so all three geometry choices are turned on.
    EXPECT_TRUE(probe(win()).chk_punto()->isChecked() && probe(win()).chk_polilinea()->isChecked() && probe(win()).chk_poligono()->isChecked());
    EXPECT_EQ(probe(win()).state()._import_zone, 18);
    EXPECT_EQ(probe(win()).state()._import_hemisphere, QStringLiteral("Norte"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Importación KML Exitosa"));
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("4 geometrías importadas desde google_earth.kml.\nActive los checkboxes de tipo de "
                             "geometría (Punto, Polilínea, Polígono)\npara visualizar y procesar los datos importados."
                             "\n\nAvisos al leer google_earth.kml:"
                             "\n• Placemark 9 contiene una geometría que el programa no puede representar (gx:Track). "
                             "Omitiendo."));

    // A degrees table gets degrees, never UTM numbers.
    show_system(kDd);
    import(fixture("kml/google_earth.kml"));
    const std::vector<Row> dd = shown();
    ASSERT_EQ(dd.size(), 12u);
    EXPECT_EQ(dd[0], (Row{"1.1", "-75.000000", "4.000000"}));

    // The hidden zone box far from the data does not bend the degrees read.
    {
        const QSignalBlocker block(probe(win()).cb_zona());
        probe(win()).cb_zona()->setCurrentText(QStringLiteral("1"));
    }
    import(fixture("kml/google_earth.kml"));
    EXPECT_EQ(shown(), dd);
    {
        const QSignalBlocker block(probe(win()).cb_zona());
        probe(win()).cb_zona()->setCurrentText(QStringLiteral("18"));
    }
    EXPECT_EQ(dd[2], (Row{"1.3", "-74.999000", "4.001000"}));
    EXPECT_EQ(dd[10], (Row{"7", "-75.030000", "4.030000"}));
    // Every filled row, all but the trailing one, must stay within the ranges of longitude and
    // latitude.
    for (std::size_t i = 0; i + 1 < dd.size(); ++i) {
        EXPECT_LE(std::abs(dd[i][1].toDouble()), 180.0) << i;
        EXPECT_LE(std::abs(dd[i][2].toDouble()), 90.0) << i;
    }
    EXPECT_EQ(probe(win()).cb_coord_system()->currentText(), kDd);
}

TEST_F(ImportCommand, KmzReadsItsKmlAndUpperCaseExtensionsDispatch) {
    show_system(kDd);
    import(fixture("kml/google_earth.kml"));
    const std::vector<Row> from_kml = shown();
    // Other rows in between make sure each import fills the table again.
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
    // The peer's position of the point, formatted with two decimals like the UTM table.
    const QString utm_x = QString::number(peer[0].first, 'f', 2), utm_y = QString::number(peer[0].second, 'f', 2);
    struct Case {
        QString button;
        QString system_after;
        std::optional<Row> first;  // no value: nothing imported
    };
    const std::vector<Case> cases = {
        // The record's "nombre" is its row's ID.
        {"Convertir al sistema actual", kUtm, Row{"Hito Ñandú", utm_x, utm_y}},
        {"Cambiar al sistema del shapefile", kDd, Row{"Hito Ñandú", "-74.072100", "4.711000"}},
        {"Cancelar", kUtm, std::nullopt},
        {"", kUtm, std::nullopt},  // the box closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        show_system(kUtm);
        set_rows({{"281234.56", "8663210.12"}});
        probe(win()).undo_stack()->clear();
        const Snapshot before = snapshot();
        dialogs.messages.clear();
        QString text, informative;
        QStringList buttons;
        // Every local the handler uses is captured by reference, and `buttons` is declared inside
        // the loop, so each case records only its own question.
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
        // Exactly one dialog ran, the system question; the titles are cleared so the next case
        // counts afresh.
        ASSERT_EQ(dialogs.dialog_titles.size(), 1);
        dialogs.dialog_titles.clear();
        EXPECT_EQ(text, QStringLiteral("El shapefile usa EPSG:4326.\n\nSu sistema actual es: UTM"));
        EXPECT_EQ(informative, QStringLiteral("¿Qué desea hacer?"));
        EXPECT_EQ(buttons.size(), 3);
        for (const char* b : {"Convertir al sistema actual", "Cambiar al sistema del shapefile", "Cancelar"})
            EXPECT_TRUE(buttons.contains(QString::fromUtf8(b))) << b;
        EXPECT_EQ(probe(win()).cb_coord_system()->currentText(), c.system_after);
        // Cancelling or closing the box must leave every part of the snapshot as it was and
        // announce nothing.
        if (!c.first) {
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(dialogs.messages.isEmpty());
            continue;
        }
        const std::vector<Row> rows = shown();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], *c.first);
        // The last row is the empty trailing row.
        EXPECT_EQ(rows.back()[1], QString());
        EXPECT_TRUE(probe(win()).chk_punto()->isChecked());
        EXPECT_TRUE(probe(win()).state()._has_imported_data);
        // Converting the shapefile into the table's system records no import zone.
        EXPECT_FALSE(probe(win()).state()._import_zone.has_value());
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Importación Shapefile Exitosa"));
        EXPECT_TRUE(dialogs.messages[0].text.contains(
            QStringLiteral(" geometrías importadas desde points_4326.shp.\nLos datos se han cargado en la tabla y "
                           "visualizado en el mapa.")));
    }
}

// A first run (zone box at 1 Norte, nothing in the table): a Google Earth parcel near
// Cusco lands in its own zone, 19 Sur, and the panel measures its real area.
TEST_F(ImportCommand, FirstRunKmlNearCuscoLandsInItsOwnZoneWithItsArea) {
    // The table is emptied and the zone boxes are set to 1 Norte, as on a first run. answer({})
    // only records questions, and none is expected.
    set_rows({});
    set_zone("1", "Norte");
    answer({});
    import(fixture("kml/cusco_parcel.kml"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(asked.isEmpty()) << "an empty table is not asked about the zone";
    EXPECT_EQ(zone_boxes(), (std::pair<QString, QString>{"19", "Sur"}));
    EXPECT_EQ(win().statusBar()->currentMessage(), QStringLiteral("Zona UTM 19 Sur, la de los datos importados."));
    expect_rows_equal(cs2cs(4326, 32719, kCuscoParcel, 2), 2);
    // Each easting lies between 100000 and 900000 m, which puts the vertices inside their own zone
    // rather than stretched into zone 1.
    for (const auto& [easting, northing] : shown_points()) {
        EXPECT_GE(easting, 100000.0);
        EXPECT_LE(easting, 900000.0);
    }

    // The area as the panel measures it, against GeographicLib.
    const double peer = planimeter_area(kCuscoParcel);
    // GeographicLib gives about 24200 m² for the parcel.
    EXPECT_NEAR(peer, 24200.0, 1.0);
    const core::UtmZone zone = probe(win()).feature_zone();
    // In UtmZone the second field true means Sur; {1, false} further down is 1 Norte.
    EXPECT_EQ(zone, (core::UtmZone{19, true}));
    const core::CoordList utm = probe(win()).table_model().utm_coordinates(zone).coords;
    const core::FeatureMeasurement planar = core::measure_utm_vertices(utm, terravant::core::UtmZone{19, true}, core::Units::Metric, false);
    const core::FeatureMeasurement geodesic = core::measure_utm_vertices(utm, terravant::core::UtmZone{19, true}, core::Units::Metric, true);
    ASSERT_TRUE(planar.figures && planar.figures->area && geodesic.figures && geodesic.figures->area);
    // The geodesic area must match Planimeter within half a square metre, while the planar area
    // only within 0.3%.
    EXPECT_NEAR(*geodesic.figures->area, peer, 0.5);
    EXPECT_NEAR(*planar.figures->area, peer, peer * 0.003);  // the grid's scale, 3° from the central meridian
    EXPECT_TRUE(planar.texts.area.startsWith(QStringLiteral("Área: 2.42 ha ("))) << planar.texts.area.toStdString();

    // One undo takes back the rows and the zone the boxes had.
    probe(win()).undo_stack()->undo();
    EXPECT_EQ(zone_boxes(), (std::pair<QString, QString>{"1", "Norte"}));
    EXPECT_EQ(probe(win()).table_model().zone(), (core::UtmZone{1, false}));
    EXPECT_EQ(shown(), (std::vector<Row>{{"1", "", ""}}));
    probe(win()).undo_stack()->redo();
    EXPECT_EQ(zone_boxes(), (std::pair<QString, QString>{"19", "Sur"}));
    expect_rows_equal(cs2cs(4326, 32719, kCuscoParcel, 2), 2);
}

// With rows in the table the zone boxes are the user's: data from another zone asks.
TEST_F(ImportCommand, KmlFromAnotherZoneWithRowsPresentAsksWhichZone) {
    struct Case {
        QString click;
        std::optional<std::pair<QString, QString>> zone_after;  // no value: nothing imported
        int peer_epsg;
    };
    const std::vector<Case> cases = {
        {"Usar la zona 19 Sur", std::pair<QString, QString>{"19", "Sur"}, 32719},
        {"Mantener la zona 18 Norte", std::pair<QString, QString>{"18", "Norte"}, 32618},
        {"Cancelar", std::nullopt, 0},
        {"", std::nullopt, 0},  // the box closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click.toStdString());
        set_zone("18", "Norte");
        set_rows({{"281234.56", "8663210.12"}});
        probe(win()).undo_stack()->clear();
        // The status bar is cleared so that the later check sees only what this import wrote.
        win().statusBar()->clearMessage();
        const Snapshot before = snapshot();
        dialogs.messages.clear();
        answer({c.click});
        import(fixture("kml/cusco_parcel.kml"));
        EXPECT_TRUE(dialogs.errors.isEmpty());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].title, QStringLiteral("Zona UTM de los datos"));
        EXPECT_EQ(asked[0].text, QStringLiteral("Los datos están en la zona 19 Sur. ¿Usar la zona 19 Sur / Mantener la "
                                                "zona 18 Norte / Cancelar?"));
        EXPECT_EQ(asked[0].buttons.size(), 3);
        for (const char* b : {"Usar la zona 19 Sur", "Mantener la zona 18 Norte", "Cancelar"})
            EXPECT_TRUE(asked[0].buttons.contains(QString::fromUtf8(b))) << b;
        // Cancelling or closing the zone question leaves the snapshot and the zone boxes untouched
        // and shows no message.
        if (!c.zone_after) {
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(zone_boxes(), (std::pair<QString, QString>{"18", "Norte"}));
            EXPECT_TRUE(dialogs.messages.isEmpty());
            continue;
        }
        EXPECT_EQ(zone_boxes(), *c.zone_after);
        // The rows match the peer in the zone kept or chosen: EPSG 32719 for 19 Sur, or 32618 for
        // 18 Norte.
        expect_rows_equal(cs2cs(4326, c.peer_epsg, kCuscoParcel, 2), 2);
        EXPECT_EQ(probe(win()).state()._import_zone, c.zone_after->first.toInt());
        EXPECT_EQ(probe(win()).state()._import_hemisphere, c.zone_after->second);
        // Here the user chose the zone, so the import leaves no status message.
        EXPECT_TRUE(win().statusBar()->currentMessage().isEmpty()) << "the user chose; nothing to announce";
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Importación KML Exitosa"));
    }
}

// "Cambiar al sistema del shapefile" on a UTM .prj: UTM, the file's zone and hemisphere,
// the coordinates as stored, whatever the table showed.
TEST_F(ImportCommand, SwitchingToAUtmShapefilesSystemTakesItsZone) {
    struct Case {
        QString system;
        QList<std::pair<QString, QString>> rows;
    };
    const std::vector<Case> cases = {
        {kUtm, {{"176543.21", "8503210.12"}}},  // the boxes show 19 Sur
        {kDd, {{"-71.970986", "-13.519015"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.toStdString());
        // The choices are cleared each round so the polygon choice checked at the end can only
        // come from the import.
        for (QCheckBox* box : {probe(win()).chk_punto(), probe(win()).chk_polilinea(), probe(win()).chk_poligono()}) box->setChecked(false);
        set_zone("19", "Sur");
        show_system(c.system);
        set_rows(c.rows);
        answer({"Cambiar al sistema del shapefile"});
        import(fixture("shp/lote_32718.shp"));
        EXPECT_TRUE(dialogs.errors.isEmpty());
        // Switching to the file's system takes its zone with it, so no zone question follows the
        // system question.
        ASSERT_EQ(asked.size(), 1) << "no zone question: the file's zone is the user's choice";
        EXPECT_EQ(asked[0].text, QStringLiteral("El shapefile usa EPSG:32718.\n\nSu sistema actual es: %1").arg(c.system));
        EXPECT_EQ(probe(win()).cb_coord_system()->currentText(), kUtm);
        // EPSG 32718 is UTM 18 Sur, so the boxes move there from 19 Sur.
        EXPECT_EQ(zone_boxes(), (std::pair<QString, QString>{"18", "Sur"}));
        const std::vector<Row> rows = shown();
        ASSERT_EQ(rows.size(), kLote32718.size() + 1);
        for (std::size_t i = 0; i < kLote32718.size(); ++i)
            EXPECT_EQ(rows[i], (Row{QStringLiteral("1.%1").arg(i + 1), kLote32718[i].first, kLote32718[i].second})) << i;
        EXPECT_TRUE(probe(win()).chk_poligono()->isChecked());
    }
    // UTM is shown again for whatever test runs next.
    show_system(kUtm);
}

// "Convertir al sistema actual" into a UTM table: converted into the boxes' zone, which is
// the data's own when the table is empty, and the user's choice otherwise.
TEST_F(ImportCommand, ConvertingAShapefileFromAnotherZoneFollowsTheZoneRule) {
    struct Case {
        bool rows_present;
        QStringList clicks;
        int questions;
        std::pair<QString, QString> zone_after;
        // True when the rows keep the file's own 18 Sur coordinates.
        bool as_stored;  // else converted into 19 Sur
        QString status;
    };
    const std::vector<Case> cases = {
        {false, {"Convertir al sistema actual"}, 1, {"18", "Sur"}, true, "Zona UTM 18 Sur, la de los datos importados."},
        {true, {"Convertir al sistema actual", "Usar la zona 18 Sur"}, 2, {"18", "Sur"}, true, ""},
        {true, {"Convertir al sistema actual", "Mantener la zona 19 Sur"}, 2, {"19", "Sur"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks.join(" / ").toStdString());
        show_system(kUtm);
        set_zone("19", "Sur");
        // An empty table lets the data's zone win without a question; with a row present the zone
        // question follows the system question.
        set_rows(c.rows_present ? QList<std::pair<QString, QString>>{{"176543.21", "8503210.12"}}
                                : QList<std::pair<QString, QString>>{});
        win().statusBar()->clearMessage();
        answer(c.clicks);
        import(fixture("shp/lote_32718.shp"));
        EXPECT_TRUE(dialogs.errors.isEmpty());
        ASSERT_EQ(asked.size(), c.questions);
        // The second question offers the data's 18 Sur against the boxes' 19 Sur.
        if (c.questions == 2)
            EXPECT_EQ(asked[1].text, QStringLiteral("Los datos están en la zona 18 Sur. ¿Usar la zona 18 Sur / Mantener "
                                                    "la zona 19 Sur / Cancelar?"));
        EXPECT_EQ(zone_boxes(), c.zone_after);
        EXPECT_EQ(win().statusBar()->currentMessage(), c.status);
        Points stored;
        for (const auto& [x, y] : kLote32718) stored.emplace_back(x.toDouble(), y.toDouble());
        // Rows left in 18 Sur match the stored coordinates; rows in 19 Sur match cs2cs's
        // conversion from 32718 to 32719.
        expect_rows_equal(c.as_stored ? stored : cs2cs(32718, 32719, stored, 2), 2);
    }
}

// A .prj without an EPSG code is its WKT, used through PROJ: the points land where cs2cs
// with that WKT puts them, and an empty UTM table takes their zone.
TEST_F(ImportCommand, ShapefileWithALambertPrjWithoutEpsgCode) {
    // The .prj's WKT is handed to cs2cs as the source system, just as the window gives it to PROJ.
    QFile prj(fixture("shp/hitos_lambert_local.prj"));
    ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
    const QString wkt = QString::fromUtf8(prj.readAll()).trimmed();
    const Points stored = {{203250.0, 297790.0}, {203400.5, 297650.25}};

    show_system(kDd);
    set_rows({{"-70.0", "-13.0"}});
    answer({"Convertir al sistema actual"});
    import(fixture("shp/hitos_lambert_local.shp"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].text,
              QStringLiteral("El shapefile usa Lambert Cusco local.\n\nSu sistema actual es: Geographic (Decimal Degrees)"));
    Points lonlat = cs2cs_from(wkt, 4326, stored);
    for (auto& [a, b] : lonlat) std::swap(a, b);  // cs2cs writes latitude first
    // Degrees are written with six decimals.
    expect_rows_equal(lonlat, 6);

    show_system(kUtm);
    set_zone("1", "Norte");
    // An empty UTM table with the boxes at 1 Norte lets the converted points take their own zone,
    // 19 Sur, without a zone question.
    set_rows({});
    answer({"Convertir al sistema actual"});
    import(fixture("shp/hitos_lambert_local.shp"));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(zone_boxes(), (std::pair<QString, QString>{"19", "Sur"}));
    expect_rows_equal(cs2cs_from(wkt, 32719, stored), 2);
}

TEST_F(ImportCommand, ShapefileInTheTablesOwnSystemIsNotAsked) {
    show_system(kDd);
    import(fixture("shp/points_4326.shp"));
    EXPECT_TRUE(dialogs.dialog_titles.isEmpty());
    EXPECT_EQ(shown().at(0), (Row{"Hito Ñandú", "-74.072100", "4.711000"}));
}

TEST_F(ImportCommand, AFailedImportShowsTheErrorAndChangesNothing) {
    struct Case {
        QString path;
        QString title;  // the catalogue entry of the failure's kind
    };
    const std::vector<Case> cases = {
        {folder.filePath(QStringLiteral("no_existe.csv")), "Error al Importar Archivo"},
        {fixture("csv/unclosed_quote.csv"), "Error al Importar Archivo"},
        {fixture("csv/mixed_encoding.csv"), "Error al Importar Archivo"},
        {fixture("csv/empty.csv"), "Datos Insuficientes"},
        {fixture("kml/not_xml.kml"), "Error al Importar Archivo"},
        {folder.filePath(QStringLiteral("no_existe.kml")), "Error al Importar Archivo"},
        {fixture("kml/not_zip.kmz"), "Error al Importar Archivo"},
        {fixture("shp/bad_dbf.shp"), "Error al Importar Archivo"},
        {fixture("shp/missing_shx.shp"), "Error al Importar Archivo"},
        {fixture("shp/not_wkt.shp"), "Error al Importar Archivo"},  // a .prj PROJ cannot read
    };
    // A command pushed before the failures gives the undo stack a nonzero count and index. The
    // snapshot therefore shows that no failed import pushed or undid anything.
    probe(win()).undo_stack()->push(new QUndoCommand(QStringLiteral("earlier")));
    probe(win()).undo_stack()->setClean();  // saved: no question before the import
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
        // The details name the file by its base name, for example "no_existe" for no_existe.csv.
        EXPECT_TRUE(info.value(QStringLiteral("details")).toString().contains(QFileInfo(c.path).completeBaseName()))
            << info.value(QStringLiteral("details")).toString().toStdString();
        EXPECT_TRUE(dialogs.messages.isEmpty());
        EXPECT_EQ(snapshot(), before);
    }
    // A .prj that does not read is named as such, not taken for a missing one.
    dialogs.errors.clear();
    import(fixture("shp/not_wkt.shp"));
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].value(QStringLiteral("details")).toString().contains(
        QStringLiteral("El archivo .prj de %1 no se puede leer: ").arg(fixture("shp/not_wkt.shp"))));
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
    ASSERT_EQ(imported.size(), 12u);
    EXPECT_EQ(probe(win()).undo_stack()->count(), 1);
    probe(win()).undo_stack()->undo();
    EXPECT_EQ(probe(win()).table_model().rows(), before.model);
    EXPECT_EQ(shown(), before.shown);
    probe(win()).undo_stack()->redo();
    EXPECT_EQ(shown(), imported);
}

TEST_F(ImportCommand, UnsupportedOrUnchosenFilesChangeNothing) {
    const Snapshot before = snapshot();
    // An empty answer is what a cancelled file dialog returns, so nothing is read.
    dialogs.file_answers.enqueue(QString());
    probe(win()).trigger("Importar");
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
    // Emptying the edit text and setting index -1 leaves the zone box with no zone chosen. The
    // signals are blocked so that no handler reacts to the cleared box.
    probe(win()).cb_zona()->setEditText(QString());
    {
        const QSignalBlocker block(probe(win()).cb_zona());
        probe(win()).cb_zona()->setCurrentIndex(-1);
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
    // 50000 rows with IDs from 1, X from 500000.00 upward and one fixed Y.
    for (int i = 0; i < 50000; ++i) csv += QByteArray::number(i + 1) + "," + QByteArray::number(500000 + i) + ".00,4000000.00\n";
    const QString path = folder.filePath(QStringLiteral("grande.csv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv);
    }
    const Snapshot before = snapshot();
    // A delay of 0 makes the progress dialog appear as soon as the import starts.
    probe(win()).set_progress_delay_ms(0);
    QTimer canceller;
    bool seen = false;
    // A 0 ms timer fires whenever the event loop runs while the import is in progress. It cancels
    // the first visible progress dialog it finds and records that one was seen.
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
    // Cancelling must leave every part of the snapshot unchanged and show no message or error,
    // only the status line.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(win().statusBar()->currentMessage(), QStringLiteral("Importación cancelada: la tabla no cambió."));

    // Uncancelled, the same file arrives whole.
    probe(win()).set_progress_delay_ms(500);
    import(path);
    // 50000 imported rows plus the trailing row.
    EXPECT_EQ(probe(win()).table_model().row_count(), 50001);
    // Row 49999 is the last data row, ID 50000, with X = 500000 + 49999 = 549999.00.
    EXPECT_EQ(cell(win(), 49999, 1), QStringLiteral("549999.00"));
}

}  // namespace
}  // namespace terravant::test
