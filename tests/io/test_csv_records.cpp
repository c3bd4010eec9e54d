// The record reader under both the window's CSV import and the command-line tool: the
// same records and the same refusals whether it reads a device or a file descriptor.
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "importers/csv_records.h"
#include "io_helpers.h"

namespace {

using terravant::importers::CsvRecordReader;
using Failure = CsvRecordReader::Failure;

// What one reader produced: the separator, each record's fields, the line each record starts on
// and the final failure state; the two reads of a case, one per source, must both equal the same
// Case.
struct Read {
    char separator = 0;
    std::vector<std::vector<std::string>> records;
    std::vector<long> lines;
    Failure failure = Failure::None;
    long failure_line = 0;
};

// Reads the separator before the first next() and the failure state only after next() returns
// false, so on a refusal the records read before it are kept alongside the reason and its line.
Read read_all(CsvRecordReader& reader) {
    Read out;
    out.separator = reader.separator();
    CsvRecordReader::Record record;
    while (reader.next(record)) {
        // The same Record object is passed to every next() call, and only its first size() fields
        // belong to the current record, so the copy stops there rather than at fields.end().
        out.records.emplace_back(record.fields.begin(), record.fields.begin() + static_cast<long>(record.size()));
        out.lines.push_back(record.line);
    }
    out.failure = reader.failure();
    out.failure_line = reader.failure_line();
    return out;
}

// Failure defaults to None and failure_line to 0, the values expected from a reader that reaches
// the end without refusing.
struct Case {
    const char* name;
    QByteArray input;
    char separator;
    std::vector<std::vector<std::string>> records;
    std::vector<long> lines;
    Failure failure = Failure::None;
    long failure_line = 0;
};

TEST(CsvRecords, TheSameRecordsFromADeviceAndFromAFileDescriptor) {
    // 70000 bytes with no separator, so the first record runs past the first read and the
    // separator is still found after it.
    const QByteArray long_first_field(70000, 'a');
    const Case cases[] = {
        {"QuotesAndLineBreaks", "id,x,y\r\n\"P\n1\",\"a,\"\"b\"\"\",3\r\n\"q\"tail,,\r\n", ',',
         {{"id", "x", "y"}, {"P\n1", "a,\"b\"", "3"}, {"qtail", "", ""}}, {1, 2, 4}},
        {"ByteOrderMarkSemicolonsAndCrOnly", "\xEF\xBB\xBF" "id;x;y\r1;-75,5;10\r\r", ';',
         {{"id", "x", "y"}, {"1", "-75,5", "10"}, {}}, {1, 2, 3}},
        {"TabsAndAQuotedComma", "\"a,b\"\tx\n1\t2\n", '\t', {{"a,b", "x"}, {"1", "2"}}, {1, 2}},
        // The separator rule sees the whole first record, however long.
        {"SemicolonPastTheFirstRead", long_first_field + ";x\n1;2\n", ';',
         {{long_first_field.toStdString(), "x"}, {"1", "2"}}, {1, 2}},
        // Refusals: the records before them are read, then the reading stops.
        // A spreadsheet's Latin-1 is read as such; after UTF-8 text, an invalid byte is refused.
        {"Latin1", "id,x,y\n1,75\xBA" "30'W,10\n2,1,1\n", ',',
         {{"id", "x", "y"}, {"1", "75\xC2\xBA" "30'W", "10"}, {"2", "1", "1"}}, {1, 2, 3}},
        {"Utf8ThenLatin1", "id,x,y\n1,75\xC2\xBA" "30'W,10\n2,75\xBA" "30'W,1\n", ',',
         {{"id", "x", "y"}, {"1", "75\xC2\xBA" "30'W", "10"}}, {1, 2}, Failure::NotUtf8, 3},
        {"NulByte", QByteArray("id,x,y\n1,2,3\n\"4\0\",5,6\n", 22), ',', {{"id", "x", "y"}, {"1", "2", "3"}}, {1, 2},
         Failure::NulByte, 3},
        {"UnclosedQuote", "id,x,y\n1,2,3\n2,\"5\n6,7\n", ',', {{"id", "x", "y"}, {"1", "2", "3"}}, {1, 2},
         Failure::UnclosedQuote, 3},
        {"RecordTooLong", "id,x,y\n1," + QByteArray(CsvRecordReader::MAX_RECORD_BYTES, '9') + "\n", ',',
         {{"id", "x", "y"}}, {1}, Failure::RecordTooLong, 2},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.input);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Each case is read twice from the same bytes, once through an in-memory QBuffer and once
        // through a descriptor on a temporary file named after the case, and both results are
        // checked below.
        CsvRecordReader from_device(buffer);
        const Read device = read_all(from_device);

        const QString path = dir.filePath(QString::fromUtf8(c.name));
        terravant::test::write_bytes(path, c.input);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        CsvRecordReader from_fd(fd);
        const Read file = read_all(from_fd);
        ::close(fd);

        for (const Read* r : {&device, &file}) {
            EXPECT_EQ(r->separator, c.separator);
            EXPECT_EQ(r->records, c.records);
            EXPECT_EQ(r->lines, c.lines);
            EXPECT_EQ(r->failure, c.failure);
            EXPECT_EQ(r->failure_line, c.failure_line);
        }
    }
}

TEST(CsvRecords, RefusalsInTheWordsOfTheWindowsImport) {
    struct Reason {
        QByteArray input;
        QString reason;
    };
    const Reason reasons[] = {
        {"\xC3\xA1\n\xFF\n", QStringLiteral("el texto no es UTF-8 válido")},
        {QByteArray("a\0\n", 3), QStringLiteral("contiene un byte nulo (¿archivo binario, o texto UTF-16 sin marca de orden de bytes?)")},
        {"a\n\"b\nc\n",
         QStringLiteral("comillas sin cerrar (el campo empieza en la línea 2 y el archivo termina dentro de él)")},
        {QByteArray(CsvRecordReader::MAX_RECORD_BYTES + 1, 'x'),
         QStringLiteral("registro de más de 1048576 bytes; el archivo no parece un CSV de coordenadas")},
    };
    for (const Reason& r : reasons) {
        QBuffer buffer;
        buffer.setData(r.input);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        CsvRecordReader reader(buffer);
        // The records are discarded; the reader is drained only to reach its failure state.
        read_all(reader);
        EXPECT_EQ(reader.failure_reason(), r.reason);
        // A stopped reader stays stopped.
        CsvRecordReader::Record record;
        EXPECT_FALSE(reader.next(record));
    }
}

}  // namespace
