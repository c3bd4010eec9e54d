#pragma once
// Point coordinates from delimited text files (".csv", ".txt").
//
// Records come from CsvRecordReader, the command-line tool's reader too: fields in
// double quotes may hold the delimiter, line breaks and doubled quotes; records end at
// CR LF, LF or CR; a UTF-8 byte-order mark is ignored. Every text must be valid UTF-8. A
// record longer than MAX_RECORD_BYTES is refused, so a file without line breaks cannot
// fill the memory.
#include "core/coordinate_manager.h"
#include "importers/csv_records.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace terravant::importers {

// One data record's texts at the ID, X and Y positions, trimmed ("" when the record has
// no field there). Kept for every data record that has fields, usable or not, so a
// caller can put the file's own texts back into a table.
struct CsvRow {
    int line_num = 0;  // record number, counted as in the warnings
    QString id_text;
    QString x_text;
    QString y_text;
};

struct CsvImportResult {
    std::vector<core::Feature> features;  // one "Punto" per usable row, file order
    std::vector<CsvRow> rows;
    QStringList warnings;                 // the logged warnings, in order
    // The warnings of records left out of `rows` too (more fields than the layout), for
    // a caller that reads `rows` rather than `features`.
    QStringList refused;
    QChar delimiter;                      // the separator used
};

class CSVImporter {
public:
    static constexpr qint64 MAX_RECORD_BYTES = CsvRecordReader::MAX_RECORD_BYTES;

    // Columns by zero-based position. delimiter: no value means a comma, unless the first
    // record holds no comma outside quotes but does hold ';' or TAB (the file of a
    // Spanish-locale spreadsheet): then that is the separator. Commas inside X and Y are
    // read as decimal points. Unusable rows are left out with a warning.
    // Throws core::FileImportError: "Archivo no encontrado: {filepath}" when the file
    // does not exist; "Error al importar el archivo CSV" with details naming the file and
    // the line for anything else that stops the reading.
    static CsvImportResult import_file(const QString& filepath, int x_col_idx = 0, int y_col_idx = 1,
                                       std::optional<int> id_col_idx = std::nullopt,
                                       std::optional<QChar> delimiter = std::nullopt, int skip_header = 0);

    // The same over bytes already in memory; `source_name` names them in messages.
    static CsvImportResult import_bytes(const QByteArray& data, const QString& source_name, int x_col_idx = 0,
                                        int y_col_idx = 1, std::optional<int> id_col_idx = std::nullopt,
                                        std::optional<QChar> delimiter = std::nullopt, int skip_header = 0);
};

}  // namespace terravant::importers
