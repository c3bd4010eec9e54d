// The CSV reader: quoting, line breaks, separators, raw texts, warnings and bad input.
#include "core/exceptions.h"
#include "importers/csv_importer.h"
#include "io_helpers.h"

#include <QTemporaryDir>
#include <unistd.h>

using namespace terravant;
using importers::CSVImporter;
using importers::CsvImportResult;
using test::fixture;

namespace {

// Reads in-memory bytes under the name "mem.csv", which appears in error texts; by default X is
// column 0, Y is column 1, there is no ID column and no header row is skipped.
CsvImportResult read_bytes(const QByteArray& data, int skip_header = 0, std::optional<QChar> delimiter = std::nullopt,
                           std::optional<int> id_col = std::nullopt, int x_col = 0, int y_col = 1) {
    return CSVImporter::import_bytes(data, QStringLiteral("mem.csv"), x_col, y_col, id_col, delimiter, skip_header);
}

// The command's settings: ID, X, Y columns and one header row.
CsvImportResult read_table_file(const QString& path) { return CSVImporter::import_file(path, 1, 2, 0, std::nullopt, 1); }

}  // namespace

TEST(CsvImporter, ProgramExportReadsBackWithItsTextsAndSkipsTheEmptyTrailingRow) {
    const CsvImportResult r = read_table_file(fixture("csv/export_utm.csv"));
    ASSERT_EQ(r.features.size(), 3u);
    EXPECT_EQ(r.features[1].id, 2);
    EXPECT_EQ(r.features[1].type, terravant::core::GeometryKind::Point);
    EXPECT_EQ(r.features[1].points().at(0), (utils::Coord{500100.5, 4000200.25}));
    ASSERT_EQ(r.rows.size(), 4u);
    // The raw text keeps its trailing zero while the coordinate holds the parsed number.
    EXPECT_EQ(r.rows[1].x_text, QStringLiteral("500100.50"));
    EXPECT_EQ(r.rows[3].line_num, 5);
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_EQ(r.warnings[0], QStringLiteral("Línea 5: Columna X (1) fuera de rango o vacía. Omitiendo fila: ['4', '', '']"));
}

// A doubled quote inside a quoted field becomes a single quote, so each DMS text comes back
// exactly; those texts are not numbers, so no points are made.
TEST(CsvImporter, DmsExportKeepsItsQuotedTextsExactly) {
    const CsvImportResult r = read_table_file(fixture("csv/export_dms.csv"));
    EXPECT_TRUE(r.features.empty());  // not numbers for the point list
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].x_text, QStringLiteral("99°07'59.64\"W"));
    EXPECT_EQ(r.rows[0].y_text, QStringLiteral("19°25'57.36\"N"));
    EXPECT_EQ(r.rows[1].id_text, QStringLiteral("2"));
}

TEST(CsvImporter, SeparatorComesFromTheHeaderWhenItHasNoComma) {
    const CsvImportResult semi = read_table_file(fixture("csv/semicolon.csv"));
    EXPECT_EQ(semi.delimiter, QLatin1Char(';'));
    // With a semicolon separator a decimal comma is accepted: "500000,5" reads as 500000.5, while
    // the raw text keeps the comma.
    ASSERT_EQ(semi.features.size(), 2u);  // "500 100,5" is not a number
    EXPECT_EQ(semi.features[0].points()[0], (utils::Coord{500000.5, 4000000.25}));
    EXPECT_EQ(semi.features[1].points()[0], (utils::Coord{499900.0, 3999800.75}));
    EXPECT_EQ(semi.rows[0].x_text, QStringLiteral("500000,5"));

    const CsvImportResult tab = read_table_file(fixture("csv/tab.csv"));
    EXPECT_EQ(tab.delimiter, QLatin1Char('\t'));
    ASSERT_EQ(tab.features.size(), 2u);
    EXPECT_EQ(tab.features[1].points()[0], (utils::Coord{-99.25, 19.5}));

    // A comma outside quotes keeps the comma, even beside semicolons.
    EXPECT_EQ(read_bytes("a,b;c\n1,2\n").delimiter, QLatin1Char(','));
    // A comma inside quotes does not count.
    EXPECT_EQ(read_bytes("\"x,y\";z\n1;2\n").delimiter, QLatin1Char(';'));
    // An explicit separator is used as given.
    const CsvImportResult forced = read_bytes("10,5;20,5\n", 0, QLatin1Char(';'));
    // The forced ';' splits "10,5;20,5" into two fields, read as 10.5 and 20.5.
    ASSERT_EQ(forced.features.size(), 1u);
    EXPECT_EQ(forced.features[0].points()[0], (utils::Coord{10.5, 20.5}));
}

// Every case reads X and Y from columns 0 and 1. Line breaks inside quotes are kept exactly as
// written (CR, LF or CRLF). Text after a closing quote is joined on ("ab"), and a quote inside an
// unquoted field stays literal.
TEST(CsvImporter, QuotingAndLineBreaks) {
    struct Case {
        const char* name;
        QByteArray data;
        std::vector<std::vector<QString>> rows;  // x, y texts of every row
    };
    const std::vector<Case> cases = {
        {"LF", "1,2\n3,4\n", {{"1", "2"}, {"3", "4"}}},
        {"CRLF", "1,2\r\n3,4\r\n", {{"1", "2"}, {"3", "4"}}},
        {"CR", "1,2\r3,4\r", {{"1", "2"}, {"3", "4"}}},
        {"no final break", "1,2\n3,4", {{"1", "2"}, {"3", "4"}}},
        {"doubled quotes", "\"a \"\"b\"\"\",2\n", {{"a \"b\"", "2"}}},
        {"comma in quotes", "\"1,5\",2\n", {{"1,5", "2"}}},
        {"record over two lines", "\"a\nb\",2\n3,4\n", {{"a\nb", "2"}, {"3", "4"}}},
        {"CRLF inside quotes", "\"a\r\nb\",2\r\n", {{"a\r\nb", "2"}}},
        {"text after closing quote", "\"a\"b,2\n", {{"ab", "2"}}},
        {"quote inside a plain field", "a\"b,2\n", {{"a\"b", "2"}}},
        {"empty fields", ",\n", {{"", ""}}},
    };
    for (const Case& c : cases) {
        const CsvImportResult r = read_bytes(c.data);
        ASSERT_EQ(r.rows.size(), c.rows.size()) << c.name;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(r.rows[i].x_text, c.rows[i][0].trimmed()) << c.name;
            EXPECT_EQ(r.rows[i].y_text, c.rows[i][1].trimmed()) << c.name;
        }
    }
    // The fixture uses the ID, X, Y layout with one header row, so line_num counts the header as
    // 1.
    const CsvImportResult r = read_table_file(fixture("csv/cr_multiline.csv"));
    ASSERT_EQ(r.features.size(), 2u);
    EXPECT_EQ(r.features[1].id, 3);
    EXPECT_EQ(r.rows[1].x_text, QStringLiteral("a \"quoted\"\nnote"));
    EXPECT_EQ(r.rows[2].line_num, 4);  // records, not physical lines
}

// ID is column 0, X column 1, Y column 2, with one header row. Row by row: "7" keeps ID 7; "A" is
// not an integer, so the row takes sequential ID 1; "3,10" lacks Y and is skipped; the blank line
// is skipped; the empty ID takes sequential 2; "-2" is kept as a negative ID.
TEST(CsvImporter, RowRulesOfTheImportSettings) {
    const CsvImportResult r = read_bytes("h\n7,500000,4000000\nA,1,2\n3,10\n\n,5,6\n-2,7,8\n", 1, std::nullopt, 0, 1, 2);
    ASSERT_EQ(r.features.size(), 4u);
    EXPECT_EQ(r.features[0].id, 7);
    EXPECT_EQ(r.features[1].id, 1);  // sequential after the warning
    EXPECT_EQ(r.features[2].id, 2);
    EXPECT_EQ(r.features[3].id, -2);
    const QStringList expected = {
        "Línea 3: ID 'A' no es un entero válido. Usando ID secuencial.",
        "Línea 4: Columna Y (2) fuera de rango o vacía. Omitiendo fila: ['3', '10']",
        "Línea 5: Fila vacía. Omitiendo.",
        "Línea 6: Columna ID (0) fuera de rango o vacía. Usando ID secuencial.",
    };
    EXPECT_EQ(r.warnings, expected);
}

// The quoted "1,234.5" (with a comma separator), nan, inf and the overflowing 1e999 each add a
// warning and are dropped. "1e3" gives 1000, "2.5e-1" gives 0.25, and the spaces around " 4 " and
// " 5 " are ignored.
TEST(CsvImporter, NumbersAreStrict) {
    const CsvImportResult r = read_bytes("\"1,234.5\",2\nnan,1\ninf,1\n1e999,1\n1e3,2.5e-1\n 4 , 5 \n");
    ASSERT_EQ(r.features.size(), 2u);
    EXPECT_EQ(r.features[0].points()[0], (utils::Coord{1000.0, 0.25}));
    EXPECT_EQ(r.features[1].points()[0], (utils::Coord{4.0, 5.0}));
    EXPECT_EQ(r.warnings.size(), 4);
    EXPECT_EQ(r.warnings[0], QStringLiteral("Línea 1: Coordenadas X ('1,234.5') o Y ('2') no son numéricas válidas. Omitiendo fila."));
}

// Skipping exactly as many rows as the file has is silent; asking for more gives one warning and
// no data.
TEST(CsvImporter, HeaderSkippingAndByteOrderMark) {
    EXPECT_TRUE(read_bytes("X,Y,ID\n", 1).warnings.isEmpty());
    const CsvImportResult short_file = read_bytes("X,Y,ID\n", 2);
    EXPECT_TRUE(short_file.features.empty());
    ASSERT_EQ(short_file.warnings.size(), 1);
    EXPECT_EQ(short_file.warnings[0],
              QStringLiteral("Se intentó saltar 2 filas de encabezado, pero el archivo tiene menos. No se leerán datos."));
    // The byte order mark is removed before the first field, so with no rows skipped the header
    // text reads exactly "id" and the first feature's ID is 7.
    const CsvImportResult bom = CSVImporter::import_file(fixture("csv/bom.csv"), 1, 2, 0, std::nullopt, 0);
    ASSERT_EQ(bom.rows.size(), 2u);
    EXPECT_EQ(bom.rows[0].id_text, QStringLiteral("id"));
    EXPECT_EQ(bom.features.at(0).id, 7);
    // The sequential counter starts at 1 and advances only on fallbacks, so the empty ID in the
    // second row gets 1 while its neighbours keep 5 and 6.
    const CsvImportResult ids = read_bytes("5,1,1\n,2,2\n6,3,3\n", 0, std::nullopt, 0, 1, 2);
    ASSERT_EQ(ids.features.size(), 3u);
    EXPECT_EQ(ids.features[0].id, 5);
    EXPECT_EQ(ids.features[1].id, 1);
    EXPECT_EQ(ids.features[2].id, 6);
}

// Each content error must name the file and the line of the fault; a folder given as the path must
// fail too.
TEST(CsvImporter, BadInputFailsWithTheFileAndLine) {
    struct Case {
        const char* name;
        QString path;
        QStringList words;
    };
    const std::vector<Case> cases = {
        {"unclosed quote", fixture("csv/unclosed_quote.csv"), {"Error al importar el archivo CSV", "unclosed_quote.csv", "línea 3", "comillas sin cerrar"}},
        {"UTF-8, then Latin-1", fixture("csv/mixed_encoding.csv"), {"mixed_encoding.csv", "línea 3", "UTF-8"}},
        {"binary", fixture("csv/binary.csv"), {"binary.csv", "línea 3", "byte nulo"}},
        {"directory", fixture("csv"), {"Error al importar el archivo CSV", "carpeta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FAILS_WITH(CSVImporter::import_file(c.path), core::FileImportError, c.words);
    }
    // Bytes that are no UTF-8 in a file without UTF-8 text are Latin-1, as spreadsheets
    // write it: "50ÿþ0" is then no number, and its row is left out with a warning.
    const CsvImportResult latin1 = CSVImporter::import_file(fixture("csv/invalid_utf8.csv"));
    EXPECT_EQ(latin1.features.size(), 1u);
    EXPECT_TRUE(latin1.warnings.join(QLatin1Char('\n')).contains(QStringLiteral("Línea 3"))) << latin1.warnings.join(QLatin1Char('\n')).toStdString();
    // A missing path fails with a message naming the file and asking the user to check the path.
    EXPECT_FAILS_WITH(CSVImporter::import_file(fixture("csv/no_such.csv")), core::FileImportError,
                      (QStringList{"Archivo no encontrado: ", "no_such.csv", "Verifique que la ruta sea correcta."}));
    // The explicit length 8 keeps the NUL inside the array and drops the final line feed: the
    // bytes are "1,2\n3,\0" followed by "4", so the NUL sits on record 2.
    EXPECT_FAILS_WITH(CSVImporter::import_bytes(QByteArray("1,2\n3,\0" "4\n", 8), "nul.csv"), core::FileImportError,
                      QStringList{"nul.csv", "línea 2", "byte nulo"});
    // Empty and truncated files are data, not failures.
    EXPECT_TRUE(CSVImporter::import_file(fixture("csv/empty.csv")).rows.empty());
    const CsvImportResult truncated = read_table_file(fixture("csv/truncated.csv"));
    ASSERT_EQ(truncated.features.size(), 2u);
    EXPECT_EQ(truncated.features[1].points()[0].y, 400.0);
}

TEST(CsvImporter, UnreadableFileFails) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not apply";
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.csv");
    test::write_bytes(path, "1,2\n");
    // Owner-write only, so opening the file to read must fail, and the message must mention
    // permission.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_FAILS_WITH(CSVImporter::import_file(path), core::FileImportError, (QStringList{"locked.csv", "permiso"}));
}

TEST(CsvImporter, HugeSingleLineFailsFastInBoundedMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, '7');
        for (int i = 0; i < 200; ++i) ASSERT_EQ(f.write(block), block.size());
    }
    EXPECT_FAILS_WITH(CSVImporter::import_file(path), core::FileImportError, (QStringList{"huge.csv", "línea 1", "bytes"}));
}
