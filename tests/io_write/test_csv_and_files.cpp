// The CSV bytes, atomic replacement of files, and the project-name check.
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "exporters/atomic_file.h"
#include "exporters/csv_writer.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/project_name.h"
#include "importers/csv_importer.h"
#include "scratch_mount.h"
#include "write_helpers.h"

namespace terravant::test {
namespace {

using exporters::CsvRow;

TEST(CsvBytes, HeaderRowsAndLineEnds) {
    const std::vector<CsvRow> rows = {
        {QStringLiteral("1"), QStringLiteral(" 500000.00 "), QStringLiteral("4000000.00")},
        {QStringLiteral(" "), QStringLiteral("1"), QStringLiteral("2")},  // no ID: left out
        {QStringLiteral("2"), QStringLiteral("-99.132600"), QStringLiteral("19.432600")},
        {QStringLiteral("3"), QString(), QString()},  // the usual empty last row
    };
    // Fields are trimmed and the row whose ID is only whitespace is dropped. A row with empty X
    // and Y is kept, with empty fields. Every line, the header included, ends with CRLF.
    EXPECT_EQ(exporters::csv_bytes(rows),
              QByteArray("id,x (este),y (norte)\r\n"
                         "1,500000.00,4000000.00\r\n"
                         "2,-99.132600,19.432600\r\n"
                         "3,,\r\n"));
    // With no rows at all, the output is still the header line.
    EXPECT_EQ(exporters::csv_bytes({}), QByteArray("id,x (este),y (norte)\r\n"));
}

TEST(CsvBytes, QuotesOnlyWhereNeeded) {
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("19°25'57.36\"N"), "\"19°25'57.36\"\"N\""},  // UTF-8, no BOM
        {QStringLiteral("500000,25"), "\"500000,25\""},
        {QStringLiteral("a\nb"), "\"a\nb\""},
        {QStringLiteral("a\rb"), "\"a\rb\""},
        {QStringLiteral("a;b"), "a;b"},
        {QStringLiteral("'x'"), "'x'"},
        {QString(), ""},
    };
    // A field is quoted only when it holds a double quote, a comma, an LF or a CR, and inner
    // quotes are doubled. ';' and apostrophes pass unquoted, and an empty text gives an empty
    // field.
    for (const auto& [text, field] : cases) EXPECT_EQ(exporters::csv_field(text), field) << text.toStdString();
}

// What the writer accepts, the reader reads back: an ID with a NUL once made the whole
// file unreadable.
TEST(CsvBytes, ControlCharactersAreTakenOutWithANoteAndTheFileReadsBack) {
    const std::vector<CsvRow> rows = {
        {QStringLiteral("H") + QChar(0) + QStringLiteral("1"), QStringLiteral("500000.00"), QStringLiteral("4000000.00")},
        {QStringLiteral("2\x01\x1b\x7f"), QStringLiteral("500010.00\x0b"), QStringLiteral("4000010.00")},
        {QString(QChar(0)), QStringLiteral("1"), QStringLiteral("2")},
        {QStringLiteral("a\tb\nc"), QStringLiteral("500020.00"), QStringLiteral("4000020.00")},  // quoted, kept
        {QStringLiteral("x") + QChar(0xD800), QStringLiteral("500030.00"), QStringLiteral("4000030.00")},
    };
    QStringList notes;
    // Control characters are removed, and each changed row gets a note. Row 3's ID was only a NUL,
    // so that row is left out. Row 4's tab and newline are kept inside quotes, with no note. Row 5
    // loses its lone surrogate. The four notes are for rows 1, 2, 3 and 5.
    const QByteArray bytes = exporters::csv_bytes(rows, {}, &notes);
    EXPECT_EQ(bytes, QByteArray("id,x (este),y (norte)\r\nH1,500000.00,4000000.00\r\n2,500010.00,4000010.00\r\n"
                                "\"a\tb\nc\",500020.00,4000020.00\r\nx,500030.00,4000030.00\r\n"));
    ASSERT_EQ(notes.size(), 4) << notes.join('\n').toStdString();
    EXPECT_EQ(notes[0], QStringLiteral("Fila 1: se quitaron caracteres de control, que un CSV no guarda; se escribió ID "
                                       "'H1', X '500000.00', Y '4000000.00'."));
    EXPECT_TRUE(notes[2].startsWith(QStringLiteral("Fila 3: el ID solo tenía caracteres de control")));
    EXPECT_TRUE(notes[3].startsWith(QStringLiteral("Fila 5:")));
    // Read back, the four written rows appear. With row 3 gone, the quoted ID is the third row
    // read.
    const auto back = importers::CSVImporter::import_bytes(bytes, QStringLiteral("t.csv"), 1, 2, 0, std::nullopt, 1);
    ASSERT_EQ(back.rows.size(), 4u);
    EXPECT_EQ(back.rows[0].id_text, QStringLiteral("H1"));
    EXPECT_EQ(back.rows[2].id_text, QStringLiteral("a\tb\nc"));
}

TEST(CsvBytes, ARowLongerThanTheReaderTakesIsRefusedBeforeAnythingIsWritten) {
    // The row's bytes are 1,100,000 'H's, two commas, '1', '2' and CRLF, which makes 1,100,006,
    // the size the message reports. The message must stay under 300 characters, so the ID is not
    // echoed whole.
    const std::vector<CsvRow> rows = {{QString(1100000, QLatin1Char('H')), QStringLiteral("1"), QStringLiteral("2")}};
    try {
        exporters::csv_bytes(rows);
        ADD_FAILURE() << "no refusal";
    } catch (const core::ValueError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("La fila 1 ocupa 1100006 bytes"))) << text.left(200).toStdString();
        EXPECT_LT(text.size(), 300);
    }
}

// Each test gets its own temporary folder, removed afterwards, and path() names a file inside it.
class Files : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(Files, WriteCsvReplacesAndCancelsCleanly) {
    exporters::write_csv(path("t.csv"), {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}});
    EXPECT_EQ(read_bytes(path("t.csv")), QByteArray("id,x (este),y (norte)\r\n1,2,3\r\n"));
    std::vector<CsvRow> many(100000, CsvRow{QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("1")});
    // The progress callback returns true only before any row is done and false after that, so
    // writing stops with ExportCancelled. The old file must remain unchanged, with no temporary
    // file left beside it.
    EXPECT_THROW(exporters::write_csv(path("t.csv"), many, [](std::size_t done, std::size_t) { return done == 0; }),
                 exporters::ExportCancelled);
    EXPECT_EQ(read_bytes(path("t.csv")), QByteArray("id,x (este),y (norte)\r\n1,2,3\r\n"));
    EXPECT_EQ(files_in(dir.path()), QStringList{QStringLiteral("t.csv")});
}

TEST_F(Files, AWriterThatFailsHalfwayLeavesTheOldFile) {
    write_bytes(path("a.kml"), "old");
    // The writer callback writes part of the new content and then throws. The exception reaches
    // the caller, and the target keeps its old bytes with no leftover file.
    EXPECT_THROW(exporters::write_atomically(path("a.kml"),
                                             [](QIODevice& device) {
                                                 exporters::write_all(device, "half of the new ");
                                                 throw core::RuntimeError(QStringLiteral("injected"));
                                             }),
                 core::RuntimeError);
    EXPECT_EQ(read_bytes(path("a.kml")), QByteArray("old"));
    EXPECT_EQ(files_in(dir.path()), QStringList{QStringLiteral("a.kml")});
}

TEST_F(Files, AMissingFolderIsReportedWithThePath) {
    try {
        exporters::write_bytes_atomically(path("no/a.csv"), "x");
        FAIL();
    } catch (const core::RuntimeError& e) {
        // The error message must end with the target path in quotes.
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(": '%1'").arg(path("no/a.csv")))) << e.what();
    }
}

// Each writer on a full disk and on a read-only folder: it fails and the earlier file
// of the same name is still there, byte for byte, with nothing else beside it.
TEST_F(Files, EveryWriterKeepsTheOldFileOnAFullDiskAndAReadOnlyFolder) {
    // Each writer gets 40,000 points or rows to write.
    CoordList many(40000);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = {500000.0 + static_cast<double>(i), 4000000.0};
    const auto features = table_features(many);
    std::vector<CsvRow> rows(40000, CsvRow{QStringLiteral("1"), QStringLiteral("500000.00"), QStringLiteral("4000000.00")});

    struct Writer {
        const char* file;
        std::function<void(const QString&)> write;
    };
    const std::vector<Writer> writers = {
        {"p.kml", [&](const QString& p) { exporters::KMLExporter::export_file(features, p, QStringLiteral("Norte"), 18); }},
        {"p.kmz", [&](const QString& p) { exporters::KMZExporter::export_file(features, p, QStringLiteral("Norte"), 18); }},
        {"p.csv", [&](const QString& p) { exporters::write_csv(p, rows); }},
    };
    for (const bool read_only : {false, true}) {
        // The second pass uses a read-only folder. If the scratch mount cannot be made, the test
        // is skipped with the reason given.
        ScratchMount disk(read_only ? 1024 : 128);
        if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
        for (const Writer& w : writers) write_bytes(disk.file(QString::fromLatin1(w.file)), "earlier content");
        if (read_only) {
            ASSERT_TRUE(disk.make_read_only());
        }
        for (const Writer& w : writers) {
            const QString target = disk.file(QString::fromLatin1(w.file));
            try {
                w.write(target);
                // Reaching this line means a write succeeded where it should have failed. The
                // caught error must name the target path.
                ADD_FAILURE() << w.file << " written";
            } catch (const core::RuntimeError& e) {
                EXPECT_TRUE(e.message().contains(target)) << e.what();
            }
            EXPECT_EQ(read_bytes(target), QByteArray("earlier content")) << w.file;
        }
        // Only the three earlier files may remain: no temporary or partial file is left in the
        // folder.
        EXPECT_EQ(files_in(disk.path()),
                  (QStringList{QStringLiteral("p.csv"), QStringLiteral("p.kml"), QStringLiteral("p.kmz")}));
    }
}

TEST(ProjectName, RefusedNames) {
    const std::vector<std::pair<QString, const char*>> refused = {
        {QStringLiteral("obra/lote"), "barras"},
        {QStringLiteral("obra\\lote"), "barras"},
        {QStringLiteral("..obra"), "dos puntos seguidos"},
        {QStringLiteral("obra..v2"), "dos puntos seguidos"},
        {QStringLiteral("obra\tlote"), "control"},
        {QStringLiteral("obra\nlote"), "control"},
        {QString::fromUtf8("obra\u202Etxt"), "invisibles"},
        {QStringLiteral("obra:lote"), "< > : \" | ? *"},
        {QStringLiteral("obra?"), "< > : \" | ? *"},
        {QStringLiteral("obra."), "terminar en punto"},
        {QStringLiteral("con"), "reservado"},
        {QStringLiteral("LPT1.obra"), "reservado"},
        {QString(300, QLatin1Char('a')), "demasiado largo (300 caracteres)"},
        {QString(90, QChar(0x4E2D)), "demasiado largo"},  // 270 UTF-8 bytes
    };
    // Each refused name must give a problem text containing the listed part. The 90 CJK characters
    // are refused, while 100 'ñ' (200 UTF-8 bytes) are accepted in the next test, so the length
    // check counts bytes and not only characters.
    for (const auto& [name, part] : refused) {
        const auto problem = exporters::project_name_problem(name);
        ASSERT_TRUE(problem.has_value()) << name.toStdString();
        EXPECT_TRUE(problem->contains(QString::fromUtf8(part))) << problem->toStdString();
    }
}

// 'consola' passes although it starts with 'con', so the reserved-name check does not match a mere
// prefix of the name.
TEST(ProjectName, AcceptedNames) {
    for (const QString& name : {QStringLiteral("proyecto"), QStringLiteral("Levantamiento Año 2024 (lote 5)"),
                                QStringLiteral("obra.v2"), QStringLiteral("Peñalolén-Ñuñoa_#3"),
                                QStringLiteral("consola"), QString(100, QChar(0x00F1))})
        EXPECT_FALSE(exporters::project_name_problem(name).has_value()) << name.toStdString();
}

}  // namespace
}  // namespace terravant::test
