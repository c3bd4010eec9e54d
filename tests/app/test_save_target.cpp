// Which file a save or an export writes, and with which writer.
#include "app/save_target.h"
#include "app_helpers.h"

#include <QDir>
#include <QTemporaryDir>

using namespace terravant;
using app::Writer;

// Only a last extension of .csv, in any case, picks the table writer; ".csv" alone is a hidden
// file name with no extension, so it and every other path go to the feature writers.
TEST(SaveTarget, TheWriterOfEachExtension) {
    struct Case {
        const char* path;
        Writer writer;
    };
    for (const Case& c : std::vector<Case>{{"a/lote.csv", Writer::TableCsv},
                                           {"a/LOTE.CSV", Writer::TableCsv},
                                           {"a/lote.kml", Writer::Features},
                                           {"a/lote.kmz", Writer::Features},
                                           {"a/lote.shp", Writer::Features},
                                           {"a/lote.dxf", Writer::Features},
                                           {"a/lote.geojson", Writer::Features},
                                           {"a/lote.gpx", Writer::Features},
                                           {"a/lote.csv.kml", Writer::Features},
                                           {"a/.csv", Writer::Features},  // a hidden file, no extension
                                           {"a/lote", Writer::Features}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(app::writer_for(QString::fromUtf8(c.path)), c.writer);
    }
}

TEST(SaveTarget, GuardarNamesTheFileAfterTheProject) {
    struct Case {
        const char* name;
        const char* extension;
        const char* file;  // "" when refused
    };
    // A name is trimmed and a blank one becomes "proyecto"; a slash, "..", the reserved device
    // name CON or a "?" refuse the save with an empty path and a problem text.
    const std::vector<Case> cases = {
        {"lote 3", ".kml", "lote 3.kml"},
        {"  lote  ", ".shp", "lote.shp"},
        {"", ".kmz", "proyecto.kmz"},
        {"   ", ".csv", "proyecto.csv"},
        {"a/b", ".kml", ""},
        {"..", ".kml", ""},
        {"CON", ".kml", ""},
        {"lote?", ".kml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::SaveTarget t =
            app::save_target(QStringLiteral("/datos/obra"), QString::fromUtf8(c.name), QString::fromUtf8(c.extension));
        // A Guardar target never counts as named, whether it is refused or not.
        EXPECT_FALSE(t.named);
        // An empty expected file marks a refused case.
        if (*c.file) {
            EXPECT_EQ(t.path, QStringLiteral("/datos/obra/") + QString::fromUtf8(c.file));
            EXPECT_TRUE(t.problem.isEmpty());
        } else {
            EXPECT_TRUE(t.path.isEmpty());
            EXPECT_FALSE(t.problem.isEmpty());
        }
    }
}

TEST(SaveTarget, GuardarWritesBackBesideTheProjectOpenedWhileItsFolderIsThere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // save_folder returns the folder only while it exists as a directory; empty text, a missing
    // path or a plain file give empty text.
    EXPECT_EQ(app::save_folder(dir.path()), dir.path());
    EXPECT_EQ(app::save_folder({}), QString());
    EXPECT_EQ(app::save_folder(dir.filePath(QStringLiteral("gone"))), QString());
    const QString file = dir.filePath(QStringLiteral("lote.kml"));
    test::write_file(file);
    EXPECT_EQ(app::save_folder(file), QString()) << "a file is no folder";
}

TEST(SaveTarget, ExportsKeepTheNameChosenOrAddTheFormat) {
    struct Case {
        const char* chosen;
        const char* path;
        bool named;
    };
    // A chosen feature extension is kept in any case and counts as named; any other name gets
    // ".kmz" appended, and ".csv" counts as foreign here too.
    for (const Case& c : std::vector<Case>{{"/d/lote.kml", "/d/lote.kml", true},
                                           {"/d/lote.SHP", "/d/lote.SHP", true},
                                           {"/d/lote", "/d/lote.kmz", false},
                                           {"/d/lote.txt", "/d/lote.txt.kmz", false},
                                           {"/d/lote.csv", "/d/lote.csv.kmz", false}}) {  // the table's CSV has its own command
        SCOPED_TRACE(c.chosen);
        const app::SaveTarget t = app::export_target(QString::fromUtf8(c.chosen), QStringLiteral(".kmz"));
        EXPECT_EQ(t.path, QString::fromUtf8(c.path));
        EXPECT_EQ(t.named, c.named);
    }
    for (const Case& c : std::vector<Case>{{"/d/tabla.csv", "/d/tabla.csv", true},
                                           {"/d/tabla.CSV", "/d/tabla.CSV", true},
                                           {"/d/tabla", "/d/tabla.csv", false},
                                           {"/d/tabla.txt", "/d/tabla.txt.csv", false}}) {
        SCOPED_TRACE(c.chosen);
        // csv_export_target follows the same rule with .csv as the only extension kept.
        const app::SaveTarget t = app::csv_export_target(QString::fromUtf8(c.chosen));
        EXPECT_EQ(t.path, QString::fromUtf8(c.path));
        EXPECT_EQ(t.named, c.named);
    }
}
