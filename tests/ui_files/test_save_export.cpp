// The save, export and CSV export commands of the window: what is written, what the
// user is told, and that a failure or a cancel never leaves a partial or mixed file.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QToolBar>
#include <unistd.h>

#include "files_window.h"
#include "scratch_mount.h"

namespace terravant::test {
namespace {

using SaveCommand = FilesWindowTest;

// Returns the first toolbar action whose text matches exactly, or nullptr when none does; callers
// trigger the result directly, so the text passed must name an existing action.
QAction* toolbar_action(ui::MainWindow& w, const QString& text) {
    for (QAction* a : w.findChild<QToolBar*>()->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Each pair holds a format and the file names one save in that format must leave in an empty
// folder. The shapefile case expects 1 project JSON plus 3 sets (linestrings, points, polygons) of
// 5 files each (cpg, dbf, prj, shp, shx), 16 names in all.
TEST_F(SaveCommand, SavesEachFormatAndTellsWhere) {
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral(".kml"), {QStringLiteral("obra.kml")}},
        {QStringLiteral(".kmz"), {QStringLiteral("obra.kmz")}},
        {QStringLiteral(".shp"),
         {QStringLiteral("obra.terravant.json"), QStringLiteral("obra_linestrings.cpg"), QStringLiteral("obra_linestrings.dbf"),
          QStringLiteral("obra_linestrings.prj"), QStringLiteral("obra_linestrings.shp"),
          QStringLiteral("obra_linestrings.shx"), QStringLiteral("obra_points.cpg"), QStringLiteral("obra_points.dbf"),
          QStringLiteral("obra_points.prj"), QStringLiteral("obra_points.shp"), QStringLiteral("obra_points.shx"),
          QStringLiteral("obra_polygons.cpg"), QStringLiteral("obra_polygons.dbf"),
          QStringLiteral("obra_polygons.prj"), QStringLiteral("obra_polygons.shp"),
          QStringLiteral("obra_polygons.shx")}},
    };
    for (const auto& [format, files] : cases) {
        // A new temporary folder per format, so the file list compared below holds only this
        // save's output.
        QTemporaryDir dir;
        probe(win()).cb_format()->setCurrentText(format);
        // Making the stack dirty first means the isClean check after the save proves the save
        // itself marked the work saved.
        probe(win()).undo_stack()->push(new Edit);
        // Cleared so the count of one below is this save's message alone.
        dialogs.messages.clear();
        save_into(dir.path());
        ASSERT_EQ(dialogs.messages.size(), 1) << format.toStdString();
        EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Information);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Éxito"));
        // The success text gives the folder plus the project name and the chosen format, even for
        // the shapefile case, where no file named obra.shp is written.
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Archivo guardado en:\n%1/obra%2").arg(dir.path(), format));
        EXPECT_EQ(files_in(dir.path()), files) << format.toStdString();
        EXPECT_TRUE(probe(win()).undo_stack()->isClean());
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
    // Every save goes through the same folder request; only the first recorded one is checked for
    // its kind and title.
    EXPECT_EQ(dialogs.file_requests.at(0).kind, QStringLiteral("directory"));
    EXPECT_EQ(dialogs.file_requests.at(0).title, QStringLiteral("Seleccionar carpeta de proyecto"));
}

// The table is entered in degrees, yet the KML coordinates must come out of the UTM features built
// in the chosen zone, rounding back to the typed degrees.
TEST_F(SaveCommand, WritesUtmOfTheChosenZoneWhateverTheTableShows) {
    // A table in decimal degrees: the written longitude is the typed one.
    {
        // Blocking the box's signals changes the shown system without the conversion a switch
        // would run, so the row set next is read as degrees.
        const QSignalBlocker block(probe(win()).cb_coord_system());
        probe(win()).cb_coord_system()->setCurrentText(kDd);
    }
    set_rows({{QStringLiteral("-77.042793"), QStringLiteral("-12.046374")}});
    // With polyline and polygon off only the point is written, so the first coordinates element of
    // the KML is that point's.
    probe(win()).chk_polilinea()->setChecked(false);
    probe(win()).chk_poligono()->setChecked(false);
    save_into(folder.path());
    const QByteArray kml = read_bytes(path("obra.kml"));
    // Nine decimals show the centimetres of UTM the features are built in; at the
    // table's six they are the typed degrees.
    const qsizetype at = kml.indexOf("<coordinates>") + 13;
    // The text between the tags splits on commas into longitude, latitude and altitude, hence
    // three parts.
    const QList<QByteArray> lonlat = kml.mid(at, kml.indexOf("</coordinates>") - at).split(',');
    ASSERT_EQ(lonlat.size(), 3) << kml.toStdString();
    EXPECT_EQ(QString::number(lonlat[0].toDouble(), 'f', 6), QStringLiteral("-77.042793")) << kml.toStdString();
    EXPECT_EQ(QString::number(lonlat[1].toDouble(), 'f', 6), QStringLiteral("-12.046374"));
    // Thirteen characters are the sign, two integer digits, the point and nine decimals: 1 + 2 + 1
    // + 9 = 13.
    EXPECT_EQ(lonlat[0].size(), 13) << "nine decimals";
    // The zone label in the KML names the zone chosen in the boxes, not one derived from the
    // degrees.
    EXPECT_TRUE(kml.contains("Zona: 18 (Sur)"));
}

TEST_F(SaveCommand, GuardarUsesThePanelAndExportarTheFileDialog) {
    // A name of blanks only is saved under "proyecto", and the box keeps its blanks.
    probe(win()).le_nombre()->setText(QStringLiteral("   "));  // blanks only: "proyecto"
    // The queued answer is the folder for Guardar's folder request.
    dialogs.file_answers.enqueue(folder.path());
    toolbar_action(win(), QStringLiteral("Guardar"))->trigger();
    EXPECT_EQ(files_in(folder.path()), QStringList{QStringLiteral("proyecto.kml")});
    EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("   ")) << "the name box is never changed";

    // Exportar writes a copy under the name and format given in its own dialog; the
    // panel keeps its name and format. Without an extension the panel's format is used.
    QTemporaryDir other;
    // Each pair is the path answered in Exportar's dialog and the path that must be written: a
    // given extension is kept, a missing one takes the panel's .kml.
    const std::vector<std::pair<QString, QString>> cases = {
        {other.filePath(QStringLiteral("copia.kmz")), other.filePath(QStringLiteral("copia.kmz"))},
        {other.filePath(QStringLiteral("copia")), other.filePath(QStringLiteral("copia.kml"))},
    };
    for (const auto& [answer, written] : cases) {
        dialogs.messages.clear();
        dialogs.file_answers.enqueue(answer);
        toolbar_action(win(), QStringLiteral("Exportar"))->trigger();
        // Exportar asks through a save dialog, unlike Guardar's folder request.
        EXPECT_EQ(dialogs.file_requests.last().kind, QStringLiteral("save"));
        EXPECT_EQ(dialogs.file_requests.last().title, QStringLiteral("Exportar proyecto"));
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Archivo guardado en:\n") + written);
        EXPECT_TRUE(QFileInfo::exists(written)) << written.toStdString();
    }
    // The export without an extension matches Guardar's file byte for byte, so the copy differs
    // from the project only in its name.
    EXPECT_EQ(read_bytes(other.filePath(QStringLiteral("copia.kml"))), read_bytes(path("proyecto.kml")));
    EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("   "));
    // Exporting to .kmz left the panel's format at .kml.
    EXPECT_EQ(probe(win()).cb_format()->currentText(), QStringLiteral(".kml"));

    // The tool tips say how the two differ.
    EXPECT_TRUE(toolbar_action(win(), QStringLiteral("Guardar"))->toolTip().contains(QStringLiteral("del panel")));
    EXPECT_TRUE(toolbar_action(win(), QStringLiteral("Exportar"))->toolTip().contains(QStringLiteral("copia")));
}

// A file the user did not name in this very command is replaced only when they say so:
// the project's file in the folder of "Guardar", a shapefile set (one question for the
// set), a name "Exportar" or "Exportar CSV" completed with its extension.
TEST_F(SaveCommand, ReplacingAFileTheUserDidNotNameAsks) {
    // One replacement scenario: the panel format to set, the command that runs the save, the path
    // the question must quote and a file planted beforehand that must survive a No.
    struct Case {
        const char* name;
        QString format;
        std::function<void()> command;
        QString target;   // the file the question names
        QString checked;  // a file of what would be replaced
    };
    // In the shapefile case only the polygons .dbf is planted, yet the question names the set's
    // .shp: one file of a set is enough to ask about the whole set.
    const std::vector<Case> cases = {
        {"Guardar, KML", QStringLiteral(".kml"), [&] { dialogs.file_answers.enqueue(folder.path()); probe(win()).trigger("Guardar"); },
         path(QStringLiteral("obra.kml")), path(QStringLiteral("obra.kml"))},
        {"Guardar, shapefile set", QStringLiteral(".shp"),
         [&] { dialogs.file_answers.enqueue(folder.path()); probe(win()).trigger("Guardar"); },
         path(QStringLiteral("obra_polygons.shp")), path(QStringLiteral("obra_polygons.dbf"))},
        {"Exportar without extension", QStringLiteral(".kmz"),
         [&] { dialogs.file_answers.enqueue(path(QStringLiteral("obra"))); probe(win()).trigger("Exportar"); },
         path(QStringLiteral("obra.kmz")), path(QStringLiteral("obra.kmz"))},
        {"Exportar CSV without extension", QStringLiteral(".kml"),
         [&] { dialogs.file_answers.enqueue(path(QStringLiteral("tabla"))); probe(win()).trigger("Exportar CSV"); },
         path(QStringLiteral("tabla.csv")), path(QStringLiteral("tabla.csv"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is shared by all cases, so each case plants its own earlier file rather than
        // relying on a fresh folder.
        probe(win()).cb_format()->setCurrentText(c.format);
        // An earlier file of the same name, written by someone else.
        write_bytes(c.checked, "earlier");
        // Dirty again, so a refused replacement can be seen to leave the work unsaved.
        probe(win()).undo_stack()->push(new Edit);

        dialogs.messages.clear();
        // The first run answers No to the question.
        dialogs.answers.enqueue(QMessageBox::No);
        c.command();
        // With No, the question is the only box: no success message and no error.
        ASSERT_EQ(dialogs.messages.size(), 1);
        const ui::MessageSpec& box = dialogs.messages[0];
        EXPECT_EQ(box.title, QStringLiteral("Reemplazar archivo"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("«") + c.target + QStringLiteral("»"))) << box.text.toStdString();
        // No is the default button, so pressing Enter keeps the earlier file.
        EXPECT_EQ(box.default_button, QMessageBox::No);
        EXPECT_EQ(read_bytes(c.checked), QByteArray("earlier"));
        EXPECT_FALSE(probe(win()).undo_stack()->isClean());

        dialogs.messages.clear();
        // The second run answers Yes: the question comes first, then the success message, two
        // boxes in all.
        dialogs.answers.enqueue(QMessageBox::Yes);
        c.command();
        ASSERT_EQ(dialogs.messages.size(), 2);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Reemplazar archivo"));
        // The planted "earlier" content is replaced, and the stack is clean after the save.
        EXPECT_NE(read_bytes(c.checked), QByteArray("earlier"));
        EXPECT_TRUE(probe(win()).undo_stack()->isClean());
    }

    // A name chosen whole in the file dialog was already asked about there.
    write_bytes(path(QStringLiteral("mia.kml")), "earlier");
    dialogs.messages.clear();
    dialogs.file_answers.enqueue(path(QStringLiteral("mia.kml")));
    probe(win()).trigger("Exportar");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Éxito"));
}

// A full disk, with files smaller than any write buffer: the earlier project and CSV
// stay byte for byte, the user reads which file and why, and the work stays unsaved.
TEST_F(SaveCommand, AFullDiskKeepsTheEarlierFilesAndSaysWhy) {
    // A small scratch file system; the test is skipped where one cannot be made.
    ScratchMount disk(256);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    const QStringList formats = {QStringLiteral(".kml"), QStringLiteral(".kmz"), QStringLiteral(".shp")};
    // An earlier project is written in every format, then a CSV, before the disk is filled.
    for (const QString& format : formats) {
        probe(win()).cb_format()->setCurrentText(format);
        save_into(disk.path());
    }
    dialogs.file_answers.enqueue(disk.file(QStringLiteral("obra.csv")));
    probe(win()).trigger("Exportar CSV");
    // From here on no write can grow any file, so every new save must fail.
    ASSERT_TRUE(disk.fill());
    const QStringList before_files = files_in(disk.path());
    std::map<QString, QByteArray> before;
    // A byte snapshot of every earlier file, to compare after the failed saves.
    for (const QString& name : before_files) before[name] = read_bytes(disk.file(name));

    // New rows give each new file content different from the earlier one.
    set_rows({{QStringLiteral("281234.56"), QStringLiteral("8663210.12")},
              {QStringLiteral("281300.01"), QStringLiteral("8663250.99")},
              {QStringLiteral("281410.50"), QStringLiteral("8663999.25")}});
    probe(win()).undo_stack()->push(new Edit);
    // For each format, the file its error message must name; for shapefiles that is the points
    // set's .shp.
    const std::vector<std::pair<QString, QString>> named = {{QStringLiteral(".kml"), QStringLiteral("obra.kml")},
                                                            {QStringLiteral(".kmz"), QStringLiteral("obra.kmz")},
                                                            {QStringLiteral(".shp"), QStringLiteral("obra_points.shp")}};
    for (const auto& [format, file] : named) {
        SCOPED_TRACE(format.toStdString());
        probe(win()).cb_format()->setCurrentText(format);
        dialogs.messages.clear();
        dialogs.errors.clear();
        save_into(disk.path());
        // Exactly one error dialog per failed save.
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("title")).toString(), QStringLiteral("Error al Exportar Archivo"));
        // Shown in the dialog's message, not only behind its details button.
        const QString message = dialogs.errors[0].value(QStringLiteral("message")).toString();
        // The cause and the path sit in the dialog's message itself, as the existing comment asks.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Error al guardar el proyecto:\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("No queda espacio en el disco"))) << message.toStdString();
        EXPECT_TRUE(message.contains(disk.file(file))) << message.toStdString();
        for (const ui::MessageSpec& m : dialogs.messages) EXPECT_NE(m.title, QStringLiteral("Éxito"));
        EXPECT_FALSE(probe(win()).undo_stack()->isClean());
        // The " *" after the title marks the work still unsaved.
        EXPECT_TRUE(win().windowTitle().endsWith(QStringLiteral(" *")));
    }

    // A CSV export that fails is reported in a Critical message box rather than in the error
    // dialog used by saves.
    dialogs.messages.clear();
    dialogs.file_answers.enqueue(disk.file(QStringLiteral("obra.csv")));
    probe(win()).trigger("Exportar CSV");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error al exportar CSV"));
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("No queda espacio en el disco")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains(disk.file(QStringLiteral("obra.csv"))));
    EXPECT_FALSE(probe(win()).undo_stack()->isClean());

    // The file list is unchanged, so a failed save leaves no new or leftover files, and each
    // earlier file keeps its snapshot bytes.
    EXPECT_EQ(files_in(disk.path()), before_files);
    for (const QString& name : before_files) EXPECT_EQ(read_bytes(disk.file(name)), before[name]) << name.toStdString();
}

TEST_F(SaveCommand, NothingHappensWhenTheFolderDialogIsCancelled) {
    // An empty answer is what the folder request returns on cancel.
    dialogs.file_answers.enqueue(QString());
    probe(win()).trigger("Guardar");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // The fixture's unsaved work stays unsaved after the cancel.
    EXPECT_FALSE(probe(win()).undo_stack()->isClean());
}

TEST_F(SaveCommand, NothingToSaveWritesNothing) {
    // Two tables with nothing to export: an empty one, and one whose texts give no usable number
    // ("abc", a comma decimal "12,5", "1e999" beyond the range of a double, and "x").
    for (const auto& rows : {QList<std::pair<QString, QString>>{},
                             QList<std::pair<QString, QString>>{{QStringLiteral("abc"), QStringLiteral("12,5")},
                                                                {QStringLiteral("1e999"), QStringLiteral("x")}}}) {
        set_rows(rows);
        dialogs.messages.clear();
        save_into(folder.path());
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Nada para exportar"));
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No hay geometrías definidas para exportar."));
    }
    // Checked once after both passes: neither one wrote a file.
    EXPECT_TRUE(files_in(folder.path()).isEmpty());
    EXPECT_FALSE(probe(win()).undo_stack()->isClean());
}

TEST_F(SaveCommand, BadProjectNamesAreRefusedBeforeWriting) {
    // Rejected names: parent traversal, a forward and a back slash, "..", a tab, a colon, and a
    // 300-character name.
    const QStringList names = {QStringLiteral("../fuera"),      QStringLiteral("obra/lote"), QStringLiteral("obra\\lote"),
                               QStringLiteral(".."),            QStringLiteral("obra\tlote"), QStringLiteral("obra:1"),
                               QString(300, QLatin1Char('n'))};
    for (const QString& name : names) {
        probe(win()).le_nombre()->setText(name);
        dialogs.messages.clear();
        save_into(folder.path());
        ASSERT_EQ(dialogs.messages.size(), 1) << name.toStdString();
        EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Nombre de proyecto no válido"));
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("El nombre del proyecto")))
            << dialogs.messages[0].text.toStdString();
    }
    // Nothing reached the folder, and the parent check shows "../fuera" did not escape it either.
    EXPECT_TRUE(files_in(folder.path()).isEmpty());
    QDir parent(folder.path());
    parent.cdUp();
    EXPECT_FALSE(parent.exists(QStringLiteral("fuera.kml")));
}

// The features are built in the zone the boxes give; one outside 1..60 never reaches a
// writer (where PROJ would take 32661 for UPS North).
TEST_F(SaveCommand, AZoneOutsideTheUtmZonesStopsAtTheTable) {
    // The box does not offer 61, so the test adds it before choosing it.
    probe(win()).cb_zona()->addItem(QStringLiteral("61"));
    probe(win()).cb_zona()->setCurrentText(QStringLiteral("61"));
    save_into(folder.path());
    {
        // Taking the item out is the test's own tidying, not a zone change.
        const QSignalBlocker blocker(probe(win()).cb_zona());
        probe(win()).cb_zona()->removeItem(probe(win()).cb_zona()->findText(QStringLiteral("61")));
    }

    // A single Critical box names the range and the zone given; no file is written and the work
    // stays unsaved.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error en datos de tabla"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No se pueden generar las geometrías para exportar: Zona UTM "
                                                       "fuera de rango (1 a 60): 61"));
    EXPECT_TRUE(files_in(folder.path()).isEmpty());
    EXPECT_FALSE(probe(win()).undo_stack()->isClean());
}

TEST_F(SaveCommand, AZoneTextThatIsNotANumberStopsAtTheTable) {
    // A zone text that is not a number, added to the box the same way.
    probe(win()).cb_zona()->addItem(QStringLiteral("XYZ"));
    probe(win()).cb_zona()->setCurrentText(QStringLiteral("XYZ"));
    save_into(folder.path());
    {
        // Taking the item out is the test's own tidying, not a zone change.
        const QSignalBlocker blocker(probe(win()).cb_zona());
        probe(win()).cb_zona()->removeItem(probe(win()).cb_zona()->findText(QStringLiteral("XYZ")));
    }
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error en datos de tabla"));
    // The text after the colon is checked exactly as the table check reports it.
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No se pueden generar las geometrías para exportar: invalid "
                                                       "literal for int() with base 10: 'XYZ'"));
    EXPECT_TRUE(files_in(folder.path()).isEmpty());
}

// .dwg is added to the box so a format with no writer can be chosen.
TEST_F(SaveCommand, AFormatWithoutWriterIsAnExportError) {
    probe(win()).cb_format()->addItem(QStringLiteral(".dwg"));
    probe(win()).cb_format()->setCurrentText(QStringLiteral(".dwg"));
    save_into(folder.path());
    // Removed again right after the save, so the box is back to its own formats.
    probe(win()).cb_format()->removeItem(probe(win()).cb_format()->findText(QStringLiteral(".dwg")));
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("title")).toString(), QStringLiteral("Error al Exportar Archivo"));
    EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("message")).toString(), QStringLiteral("Error al guardar el proyecto"));
    // The error carries three suggestions, and its details name the format that has no writer.
    EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("suggestions")).toStringList().size(), 3);
    EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("details")).toString(),
              QStringLiteral("La exportación al formato '.dwg' aún no está implementada."));
}

TEST_F(SaveCommand, AFolderDeletedAfterItWasChosen) {
    for (const QString& format : {QStringLiteral(".kml"), QStringLiteral(".kmz"), QStringLiteral(".shp")}) {
        probe(win()).cb_format()->setCurrentText(format);
        // A path under the fixture folder that is never created, standing for a folder removed
        // after it was chosen.
        const QString gone = path(QStringLiteral("borrada"));
        dialogs.errors.clear();
        save_into(gone);
        ASSERT_EQ(dialogs.errors.size(), 1) << format.toStdString();
        const QString details = dialogs.errors[0].value(QStringLiteral("details")).toString();
        EXPECT_TRUE(details.contains(gone)) << details.toStdString();
        // Only the error dialog appears; there is no message box.
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
    // Nothing was written into the fixture folder in any format.
    EXPECT_TRUE(files_in(folder.path()).isEmpty());
}

// Saving over an earlier project into a folder that cannot take the new one: a
// read-only file system, and one too full for it. The earlier files stay as they were.
TEST_F(SaveCommand, AReadOnlyFolderOrAFullDiskKeepsTheEarlierProject) {
    // Twenty thousand rows make the new project far larger than the small earlier one.
    QList<std::pair<QString, QString>> many;
    for (int i = 0; i < 20000; ++i)
        many.append({QString::number(281000 + i) + QStringLiteral(".00"), QStringLiteral("8663210.12")});

    for (const bool read_only : {true, false}) {
        // The read-only pass gets a larger disk so that permissions, not space, make the save
        // fail; the full-disk pass gets one too small for the new project.
        ScratchMount disk(read_only ? 2048 : 160);
        if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
        for (const QString& format : {QStringLiteral(".kml"), QStringLiteral(".kmz"), QStringLiteral(".shp")}) {
            probe(win()).cb_format()->setCurrentText(format);
            save_into(disk.path());  // the small earlier project
        }
        const QStringList before_files = files_in(disk.path());
        std::map<QString, QByteArray> before;
        for (const QString& name : before_files) before[name] = read_bytes(disk.file(name));
        if (read_only) {
            // Made read-only only after the earlier project is written and snapshotted.
            ASSERT_TRUE(disk.make_read_only());
        }

        set_rows(many);
        for (const QString& format : {QStringLiteral(".kml"), QStringLiteral(".kmz"), QStringLiteral(".shp")}) {
            probe(win()).cb_format()->setCurrentText(format);
            dialogs.messages.clear();
            dialogs.errors.clear();
            save_into(disk.path());
            // EXPECT rather than ASSERT, so every format is tried in both passes.
            EXPECT_EQ(dialogs.errors.size(), 1) << format.toStdString() << (read_only ? " read-only" : " full");
            EXPECT_FALSE(said_success());
        }
        EXPECT_EQ(files_in(disk.path()), before_files);
        for (const QString& name : before_files) EXPECT_EQ(read_bytes(disk.file(name)), before[name]) << name.toStdString();
        // Runs the fixture's setup again before the next pass; the scratch disk of this pass goes
        // out of scope at the end of the loop body.
        SetUp();
    }
}

// An existing file the user protected: root ignores permission bits, so there an
// immutable file stands for it.
class ProtectedFile {
public:
    // Not root: the file becomes read-only for everyone. Root: chattr +i is run, and only exit
    // code 0 counts as success. ok_ records whether the protection took hold.
    explicit ProtectedFile(const QString& path) : path_(path) {
        if (::geteuid() != 0) {
            ok_ = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            how_ = QStringLiteral("chmod");
        } else {
            ok_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
            how_ = QStringLiteral("chattr");
        }
    }
    // Undoes only a protection that took hold. The chmod branch leaves owner read and write, not
    // the file's earlier bits.
    ~ProtectedFile() {
        if (!ok_) return;
        if (how_ == QLatin1String("chattr"))
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
        else
            QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool ok() const { return ok_; }

private:
    QString path_;
    // "chmod" or "chattr", telling the destructor which way to undo.
    QString how_;
    // False until the constructor's chosen way succeeds; callers skip the test when it stays
    // false.
    bool ok_ = false;
};

TEST_F(SaveCommand, AnExistingReadOnlyTargetIsKeptAndReported) {
    // An earlier KML and shapefile project are saved first, so the protected targets exist.
    for (const QString& format : {QStringLiteral(".kml"), QStringLiteral(".shp")}) {
        probe(win()).cb_format()->setCurrentText(format);
        save_into(folder.path());
    }
    const QStringList before_files = files_in(folder.path());
    const QString kml = path(QStringLiteral("obra.kml"));
    const QString dbf = path(QStringLiteral("obra_points.dbf"));
    const QByteArray kml_before = read_bytes(kml);
    const QByteArray dbf_before = read_bytes(dbf);
    set_rows({{QStringLiteral("281000.00"), QStringLiteral("8663000.00")},
              {QStringLiteral("281100.00"), QStringLiteral("8663100.00")},
              {QStringLiteral("281000.00"), QStringLiteral("8663200.00")}});
    {
        // The scope ends before the final reads, so the protection is lifted before the fixture
        // removes the folder.
        ProtectedFile a(kml), b(dbf);
        if (!a.ok() || !b.ok()) GTEST_SKIP() << "cannot protect a file on this file system";
        // The KML save meets the protected obra.kml, the shapefile save the protected points .dbf.
        for (const QString& format : {QStringLiteral(".kml"), QStringLiteral(".shp")}) {
            probe(win()).cb_format()->setCurrentText(format);
            dialogs.errors.clear();
            dialogs.messages.clear();
            save_into(folder.path());
            ASSERT_EQ(dialogs.errors.size(), 1) << format.toStdString();
            EXPECT_FALSE(said_success());
        }
        // The other two sets were saved; the dialog says which one was not.
        EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("title")).toString(), QStringLiteral("Error al Exportar Archivo"));
        const QString details = dialogs.errors[0].value(QStringLiteral("details")).toString();
        EXPECT_TRUE(details.startsWith(QStringLiteral("El proyecto se guardó solo en parte."))) << details.toStdString();
        // The details name the points set by its .shp, although the protected file is its .dbf.
        EXPECT_TRUE(details.contains(path(QStringLiteral("obra_points.shp")) + QStringLiteral(": "))) << details.toStdString();
    }
    EXPECT_EQ(read_bytes(kml), kml_before);
    // The points .dbf keeps its bytes: the set was not half replaced.
    EXPECT_EQ(read_bytes(dbf), dbf_before) << "the points set was not half replaced";
    EXPECT_EQ(files_in(folder.path()), before_files);
}

TEST_F(SaveCommand, LongWorkShowsAProgressDialogThatCancels) {
    QList<std::pair<QString, QString>> many;
    // Thirty thousand rows keep each save running long enough for its progress dialog to appear.
    for (int i = 0; i < 30000; ++i)
        many.append({QString::number(281000 + i) + QStringLiteral(".00"), QStringLiteral("8663210.12")});
    for (const QString& format : {QStringLiteral(".kml"), QStringLiteral(".kmz"), QStringLiteral(".shp")}) {
        probe(win()).cb_format()->setCurrentText(format);
        save_into(folder.path());  // the earlier, small project
    }
    const QStringList before_files = files_in(folder.path());
    std::map<QString, QByteArray> before;
    for (const QString& name : before_files) before[name] = read_bytes(path(name));
    probe(win()).undo_stack()->push(new Edit);

    set_rows(many);
    // No delay, so the progress dialog shows as soon as work starts.
    probe(win()).set_progress_delay_ms(0);
    // A zero-interval timer fires on every pass of the event loop and cancels any progress dialog
    // it finds visible.
    QTimer canceller;
    int seen = 0;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* progress = win().findChild<QProgressDialog*>(); progress && progress->isVisible()) {
            ++seen;
            progress->cancel();
        }
    });
    // Started before the saves so it runs inside their event processing.
    canceller.start(0);
    for (const QString& format : {QStringLiteral(".kml"), QStringLiteral(".kmz"), QStringLiteral(".shp")}) {
        probe(win()).cb_format()->setCurrentText(format);
        dialogs.messages.clear();
        save_into(folder.path());
        EXPECT_FALSE(said_success()) << format.toStdString();
        // A cancel is neither a success nor an error.
        EXPECT_TRUE(dialogs.errors.isEmpty()) << format.toStdString();
    }
    canceller.stop();
    // Three sightings, one per format: each save showed its dialog and stopped at the first
    // cancel.
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(files_in(folder.path()), before_files);
    for (const QString& name : before_files) EXPECT_EQ(read_bytes(path(name)), before[name]) << name.toStdString();
    EXPECT_FALSE(probe(win()).undo_stack()->isClean());
    // The status bar reports the cancel.
    EXPECT_TRUE(win().statusBar()->currentMessage().startsWith(QStringLiteral("Operación cancelada")));
}

// ---- CSV ----

using CsvCommand = FilesWindowTest;

// An ID with a NUL once made the whole file unreadable: the control characters are
// taken out, and the box says so and what was written.
TEST_F(CsvCommand, ControlCharactersInAnIdAreTakenOutAndSaid) {
    // The first ID holds a NUL and a \x01; the second row has no coordinates.
    probe(win()).load_rows({{QStringLiteral("H") + QChar(0) + QStringLiteral("1\x01"), QStringLiteral("500000.00"),
                       QStringLiteral("4000000.00")},
                      {QStringLiteral("2"), QString(), QString()}});
    dialogs.file_answers.enqueue(path(QStringLiteral("ids.csv")));
    probe(win()).trigger("Exportar CSV");
    // The control characters are gone from "H1", the row without coordinates is not written, and
    // lines end in CRLF after the header.
    EXPECT_EQ(read_bytes(path(QStringLiteral("ids.csv"))), QByteArray("id,x (este),y (norte)\r\nH1,500000.00,4000000.00\r\n"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The warning names the row and the three values written.
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("CSV guardado correctamente:\n") + path(QStringLiteral("ids.csv")) +
                  QStringLiteral("\n\nAvisos:\n• Fila 1: se quitaron caracteres de control, que un CSV no guarda; se "
                                 "escribió ID 'H1', X '500000.00', Y '4000000.00'."));
}

TEST_F(CsvCommand, WritesTheTableTextsAsShown) {
    {
        const QSignalBlocker block(probe(win()).cb_coord_system());
        // Set to DMS without the conversion a switch would run, so the texts below stay exactly as
        // set.
        probe(win()).cb_coord_system()->setCurrentText(kDms);
    }
    // Texts holding double quotes, a comma, surrounding spaces and one that is no number at all.
    set_rows({{QStringLiteral("77°02'34.05\"W"), QStringLiteral("12°02'46.95\"S")},
              {QStringLiteral(" 500000,25 "), QStringLiteral("x")}});
    dialogs.file_answers.enqueue(path(QStringLiteral("datos")));
    probe(win()).trigger("Exportar CSV");
    ASSERT_EQ(dialogs.file_requests.size(), 1);
    EXPECT_EQ(dialogs.file_requests[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.file_requests[0].title, QStringLiteral("Exportar tabla a CSV"));
    EXPECT_EQ(dialogs.file_requests[0].dir, QString());
    EXPECT_EQ(dialogs.file_requests[0].filter, QStringLiteral("Archivos CSV (*.csv)"));
    // Fields holding a quote or a comma are quoted, with inner quotes doubled; the spaces around
    // "500000,25" are trimmed; "x" is written as is. IDs are numbered from 1, and ".csv" is added
    // to "datos".
    EXPECT_EQ(read_bytes(path(QStringLiteral("datos.csv"))),
              QByteArray("id,x (este),y (norte)\r\n"
                         "1,\"77°02'34.05\"\"W\",\"12°02'46.95\"\"S\"\r\n"
                         "2,\"500000,25\",x\r\n"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Exportar CSV"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("CSV guardado correctamente:\n") + path(QStringLiteral("datos.csv")));
    // A successful CSV export also marks the work saved.
    EXPECT_TRUE(probe(win()).undo_stack()->isClean());

    // An upper-case ".CSV" counts as the extension, so nothing is appended.
    dialogs.file_answers.enqueue(path(QStringLiteral("otra.CSV")));
    probe(win()).trigger("Exportar CSV");
    EXPECT_EQ(files_in(folder.path()), (QStringList{QStringLiteral("datos.csv"), QStringLiteral("otra.CSV")}));
}

TEST_F(CsvCommand, CancelledDialogWritesNothing) {
    // An empty answer is the dialog cancelled.
    dialogs.file_answers.enqueue(QString());
    probe(win()).trigger("Exportar CSV");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(probe(win()).undo_stack()->isClean());
}

TEST_F(CsvCommand, AFailedWriteIsShownAndKeepsTheEarlierFile) {
    // The subfolder "no" does not exist, so the write must fail.
    dialogs.file_answers.enqueue(path(QStringLiteral("no/datos.csv")));
    probe(win()).trigger("Exportar CSV");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error al exportar CSV"));
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("No se pudo escribir el archivo:\n")));
    EXPECT_TRUE(dialogs.messages[0].text.contains(path(QStringLiteral("no/datos.csv"))));
    EXPECT_FALSE(probe(win()).undo_stack()->isClean());

    // A small scratch disk, too small for 5000 rows, holding an earlier t.csv.
    ScratchMount disk(64);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    write_bytes(disk.file(QStringLiteral("t.csv")), "earlier");
    QList<std::pair<QString, QString>> many;
    for (int i = 0; i < 5000; ++i) many.append({QStringLiteral("281000.00"), QStringLiteral("8663210.12")});
    set_rows(many);
    dialogs.messages.clear();
    dialogs.file_answers.enqueue(disk.file(QStringLiteral("t.csv")));
    probe(win()).trigger("Exportar CSV");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error al exportar CSV"));
    // The earlier file keeps its bytes, and the list holding only t.csv shows no leftover file.
    EXPECT_EQ(read_bytes(disk.file(QStringLiteral("t.csv"))), QByteArray("earlier"));
    EXPECT_EQ(files_in(disk.path()), QStringList{QStringLiteral("t.csv")});
}

}  // namespace
}  // namespace terravant::test

namespace terravant::test {
namespace {

// Closing, "Nuevo" and "Importar" with unsaved changes ask first; the title marks them.
TEST_F(SaveCommand, UnsavedChangesAreMarkedAndAskedAbout) {
    ui::MainWindow& w = win();
    // The window's title without the unsaved marker.
    const QString title = QStringLiteral("Norvale Consultoría - Terravant V.1.0 (Beta Tester)");
    // The fixture starts with unsaved work, so the title carries " *".
    EXPECT_FALSE(probe(w).undo_stack()->isClean());
    EXPECT_EQ(w.windowTitle(), title + QStringLiteral(" *"));

    struct Case {
        const char* name;
        std::function<void()> command;
        QMessageBox::StandardButton answer;
        bool table_kept;
    };
    // Each case: the command, the answer given to the question, and whether the table must be
    // unchanged afterwards.
    const std::vector<Case> cases = {
        {"Nuevo, cancelled", [&] { toolbar_action(w, QStringLiteral("Nuevo"))->trigger(); }, QMessageBox::Cancel, true},
        {"Importar, cancelled", [&] { probe(w).trigger("Importar"); }, QMessageBox::Cancel, true},
        {"Nuevo, discarded", [&] { toolbar_action(w, QStringLiteral("Nuevo"))->trigger(); }, QMessageBox::Discard, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.answers.enqueue(c.answer);
        // The first row's x before the command; Cancel must leave it as it was, Discard lets Nuevo
        // clear it.
        const QString x = cell(w, 0, 1);
        c.command();
        ASSERT_FALSE(dialogs.messages.isEmpty());
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Cambios sin guardar"));
        EXPECT_EQ(dialogs.messages[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(cell(w, 0, 1) == x, c.table_kept);
    }
    // After the discarded Nuevo nothing is unsaved, and the marker is gone from the title.
    EXPECT_TRUE(probe(w).undo_stack()->isClean());
    EXPECT_EQ(w.windowTitle(), title);

    // "Guardar" saves, and the question's command goes on only when the save succeeded.
    set_rows({{QStringLiteral("281234.56"), QStringLiteral("8663210.12")},
              {QStringLiteral("281300.01"), QStringLiteral("8663250.99")},
              {QStringLiteral("281410.50"), QStringLiteral("8663100.25")}});
    probe(w).le_nombre()->setText(QStringLiteral("obra"));
    // All three geometry kinds on, so the save has something to write.
    for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(true);
    probe(w).undo_stack()->push(new Edit);
    dialogs.messages.clear();
    // Save is the answer to the question, then the folder is given for the save that follows.
    dialogs.answers.enqueue(QMessageBox::Save);
    dialogs.file_answers.enqueue(folder.path());
    // The close event is sent directly so its accepted flag can be read back.
    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    // The close went on only because the save succeeded.
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("obra.kml"))));
    EXPECT_TRUE(probe(w).undo_stack()->isClean());
}

}  // namespace
}  // namespace terravant::test

namespace terravant::test {
namespace {

// A value typed into a cell without Enter is the user's work: every command that reads,
// replaces or converts the table takes it first.
using OpenEditor = FilesWindowTest;

// Types `text` into the cell's editor and leaves the editor open.
void type_without_enter(ui::MainWindow& w, int row, int col, const QString& text) {
    // Opens the cell's editor on the current index.
    probe(w).table()->setCurrentCell(row, col);
    probe(w).table()->edit(probe(w).table()->currentIndex());
    // The open editor is expected to be a QLineEdit; the function stops if it is not.
    auto* editor = qobject_cast<QLineEdit*>(probe(w).table()->indexWidget(probe(w).table()->currentIndex()));
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the typed text replace the cell's text rather than add to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    // Still open afterwards, so the value is typed but not committed.
    ASSERT_NE(probe(w).table()->indexWidget(probe(w).table()->currentIndex()), nullptr);
}

TEST_F(OpenEditor, CommandsThatReplaceTheTableAskFirst) {
    ui::MainWindow& w = win();
    struct Case {
        const char* name;
        std::function<void()> command;
    };
    const std::vector<Case> cases = {
        {"Nuevo", [&] { toolbar_action(w, QStringLiteral("Nuevo"))->trigger(); }},
        {"Importar", [&] { probe(w).trigger("Importar"); }},
        {"closing the window", [&] { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the stack clean, the typed value is the only unsaved work, so any question asked is
        // due to it.
        probe(w).undo_stack()->setClean();  // nothing else unsaved
        type_without_enter(w, 1, 1, QStringLiteral("281399.99"));
        dialogs.messages.clear();
        dialogs.answers.enqueue(QMessageBox::Cancel);
        c.command();
        ASSERT_FALSE(dialogs.messages.isEmpty());
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Cambios sin guardar"));
        // After the cancelled command the typed value is in the cell and in the model, and the
        // editor is closed.
        EXPECT_EQ(cell(w, 1, 1), QStringLiteral("281399.99"));
        EXPECT_EQ(probe(w).table_model().texts(1).x, QStringLiteral("281399.99"));
        EXPECT_EQ(probe(w).table()->indexWidget(probe(w).table()->currentIndex()), nullptr);
        // The cancelled close left the window open.
        EXPECT_TRUE(w.isVisible());
        // Rows are reset so the next case types into the same starting table.
        set_rows({{QStringLiteral("281234.56"), QStringLiteral("8663210.12")},
                  {QStringLiteral("281300.01"), QStringLiteral("8663250.99")},
                  {QStringLiteral("281410.50"), QStringLiteral("8663100.25")}});
    }
}

TEST_F(OpenEditor, WritersTakeTheTypedValue) {
    ui::MainWindow& w = win();
    // What the table held before the value was typed.
    QTemporaryDir earlier;
    // A save before any typing gives the bytes to compare against.
    save_into(earlier.path());
    const QByteArray kml_without = read_bytes(earlier.filePath(QStringLiteral("obra.kml")));

    QTemporaryDir saved;
    // Typed into the third row's y, and left uncommitted.
    type_without_enter(w, 2, 2, QStringLiteral("8663999.75"));
    save_into(saved.path());
    const QByteArray kml_with = read_bytes(saved.filePath(QStringLiteral("obra.kml")));
    EXPECT_NE(kml_with, kml_without);
    // The save took the typed value and marked all the work saved.
    EXPECT_TRUE(probe(w).undo_stack()->isClean()) << "the typed value was saved with the rest";

    type_without_enter(w, 2, 2, QStringLiteral("8663111.5"));
    // Exportar takes a newer typed value too, so its copy differs from the saved file.
    dialogs.file_answers.enqueue(saved.filePath(QStringLiteral("copia.kml")));
    probe(w).trigger("Exportar");
    EXPECT_NE(read_bytes(saved.filePath(QStringLiteral("copia.kml"))), kml_with);

    type_without_enter(w, 0, 1, QStringLiteral("281000.25"));
    dialogs.file_answers.enqueue(saved.filePath(QStringLiteral("tabla.csv")));
    probe(w).trigger("Exportar CSV");
    const QByteArray csv = read_bytes(saved.filePath(QStringLiteral("tabla.csv")));
    // The CSV holds the row 1 x just typed and the row 3 y typed for Exportar, written as typed.
    EXPECT_TRUE(csv.contains("1,281000.25,8663210.12\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("3,281410.50,8663111.5\r\n")) << csv.toStdString();
}

// The value belongs to the system it was typed in, not to the one switched to.
TEST_F(OpenEditor, ASwitchOfSystemConvertsTheTypedValue) {
    ui::MainWindow& w = win();
    // Typed in UTM and left uncommitted before the system switch.
    type_without_enter(w, 0, 1, QStringLiteral("281999.00"));
    // The switch commits the editor and converts the value together with the rest of the table.
    select(probe(w).cb_coord_system(), kDd);
    EXPECT_EQ(probe(w).table()->indexWidget(probe(w).table()->currentIndex()), nullptr);
    // A reference conversion of the typed point, checked to 1e-6 against both cells.
    const auto expected = cs2cs(32718, 4326, {{281999.00, 8663210.12}});
    EXPECT_NEAR(cell(w, 0, 1).toDouble(), expected[0].first, 1e-6);
    EXPECT_NEAR(cell(w, 0, 2).toDouble(), expected[0].second, 1e-6);
    // Switching back gives the typed text exactly, "281999.00".
    select(probe(w).cb_coord_system(), kUtm);
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("281999.00"));
}

}  // namespace
}  // namespace terravant::test
