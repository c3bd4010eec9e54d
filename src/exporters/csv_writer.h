#pragma once
// The table as CSV: UTF-8 without a byte-order mark, comma separators, CRLF after every
// record, quotes only where a field needs them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "exporters/export_progress.h"

namespace terravant::exporters {

// The three cell texts of one table row, as the table shows them (a missing cell is "").
struct CsvRow {
    QString id;
    QString x;
    QString y;
};

// One field: enclosed in double quotes, inner quotes doubled, only when it holds a
// comma, a double quote, a carriage return or a line feed.
QByteArray csv_field(const QString& text);

// The header record: "id,x (este),y (norte)" for the table's own systems; with the code
// of an EPSG system (a national grid) the columns name it: "id,x (este) EPSG:9377,y
// (norte) EPSG:9377", "x (longitud) EPSG:4686" for a geographic one.
QByteArray csv_header(int epsg_code = 0);

// Header csv_header(epsg_code), then one record per row in order with the three texts
// trimmed; rows whose trimmed ID is empty are left out.
//
// What is written reads back: control characters (a NUL stops any CSV reader, ours
// included) and unpaired surrogates are taken out of the texts, each row so cleaned
// noted in `notes` in Spanish with what was kept. A row longer than the reader's record
// limit throws core::ValueError naming it, and nothing is written.
QByteArray csv_bytes(const std::vector<CsvRow>& rows, const ExportProgress& progress = {},
                     QStringList* notes = nullptr, int epsg_code = 0);

// Writes csv_bytes(rows) to `path`, replacing an earlier file only once the new one is
// complete. Throws core::RuntimeError ("{reason}: '{path}'"), the ValueError above, or
// ExportCancelled; either way an earlier file stays as it was.
void write_csv(const QString& path, const std::vector<CsvRow>& rows, const ExportProgress& progress = {},
               QStringList* notes = nullptr, int epsg_code = 0);

}  // namespace terravant::exporters
