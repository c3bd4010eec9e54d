#include "exporters/csv_writer.h"

#include "exporters/atomic_file.h"

namespace terravant::exporters {

QByteArray csv_field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bool needs_quotes = false;
    for (const char c : bytes)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            needs_quotes = true;
            break;
        }
    if (!needs_quotes) return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

QByteArray csv_bytes(const std::vector<CsvRow>& rows, const ExportProgress& progress) {
    ProgressTicker ticker(progress, rows.size(), 16384);
    ticker.start();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(rows.size() * 32 + 32));
    out += "id,x (este),y (norte)\r\n";
    for (const CsvRow& row : rows) {
        ticker.advance();
        const QString id = row.id.trimmed();
        if (id.isEmpty()) continue;
        out += csv_field(id);
        out += ',';
        out += csv_field(row.x.trimmed());
        out += ',';
        out += csv_field(row.y.trimmed());
        out += "\r\n";
    }
    ticker.finish();
    return out;
}

void write_csv(const QString& path, const std::vector<CsvRow>& rows, const ExportProgress& progress) {
    write_bytes_atomically(path, csv_bytes(rows, progress));
}

}  // namespace terravant::exporters
