#pragma once
// The table as CSV: UTF-8 without a byte-order mark, comma separators, CRLF after every
// record, quotes only where a field needs them.
#include <QByteArray>
#include <QString>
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

// Header "id,x (este),y (norte)", then one record per row in order with the three texts
// trimmed; rows whose trimmed ID is empty are left out.
QByteArray csv_bytes(const std::vector<CsvRow>& rows, const ExportProgress& progress = {});

// Writes csv_bytes(rows) to `path`, replacing an earlier file only once the new one is
// complete. Throws core::RuntimeError ("No se pudo escribir el archivo '{path}': ...")
// or ExportCancelled; either way an earlier file stays as it was.
void write_csv(const QString& path, const std::vector<CsvRow>& rows, const ExportProgress& progress = {});

}  // namespace terravant::exporters
