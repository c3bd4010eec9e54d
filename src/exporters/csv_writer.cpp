/*
 * Builds the CSV export in memory and then hands it to an atomic file write. csv_bytes writes
 * csv_header first, then takes each row, trims its three texts and strips them with clean, which
 * uses unwritable. Rows with no ID are skipped. Each field is quoted through csv_field, and each
 * record is checked against the reader's record limit. write_csv only writes once the whole buffer
 * is built.
 */
#include "exporters/csv_writer.h"

#include "core/system_conversion.h"
#include "exporters/atomic_file.h"

#include "core/exceptions.h"
#include "importers/csv_records.h"
#include "importers/text_input.h"

namespace terravant::exporters {

QByteArray csv_field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bool needs_quotes = false;
    // UTF-8 continuation bytes are never ASCII, so scanning bytes finds only real commas, quotes
    // and line breaks.
    for (const char c : bytes)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            needs_quotes = true;
            break;
        }
    if (!needs_quotes) return bytes;
    // Quotes are doubled before the enclosing pair is added, so `a"b` becomes `"a""b"`.
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

namespace {

// Line breaks inside a field are quoted and read back; every other control character,
// and a surrogate without its pair, is no text a CSV keeps.
bool unwritable(const QString& text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c == '\n' || c == '\r' || c == '\t') return false;
    // Covers the C0 controls other than the three above, DEL, and the C1 range.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // A surrogate is kept only beside its partner, so a whole pair survives and a lone half is
    // dropped.
    if (QChar::isHighSurrogate(c)) return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(c)) return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// The text without what cannot be written; true when something was taken out.
bool clean(QString& text) {
    qsizetype i = 0;
    while (i < text.size() && !unwritable(text, i)) ++i;
    if (i == text.size()) return false;
    QString out = text.left(i);
    for (; i < text.size(); ++i)
        if (!unwritable(text, i)) out += text[i];
    // Trimmed again because removing a character can expose blanks: "\x01 a" survives the caller's
    // trim, becomes " a", then "a".
    text = out.trimmed();
    return true;
}

}  // namespace

QByteArray csv_header(int epsg_code) {
    if (epsg_code == 0) return "id,x (este),y (norte)\r\n";
    bool geographic = false;
    // An EPSG code that system_step rejects keeps geographic false, so the header falls back to
    // the este/norte labels.
    try {
        geographic = core::system_step(epsg_code).geographic();
    } catch (const std::exception&) {
    }
    const QByteArray code = QByteArray::number(epsg_code);
    if (geographic) return "id,x (longitud) EPSG:" + code + ",y (latitud) EPSG:" + code + "\r\n";
    return "id,x (este) EPSG:" + code + ",y (norte) EPSG:" + code + "\r\n";
}

QByteArray csv_bytes(const std::vector<CsvRow>& rows, const ExportProgress& progress, QStringList* notes,
                     int epsg_code) {
    ProgressTicker ticker(progress, rows.size(), 16384);
    // Reports 0 of total before the first row; the step of 16384 rows keeps callbacks rare.
    ticker.start();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(rows.size() * 32 + 32));
    out += csv_header(epsg_code);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        ticker.advance();
        QString id = row.id.trimmed();
        QString x = row.x.trimmed();
        QString y = row.y.trimmed();
        const bool cleaned_id = clean(id);
        const bool cleaned_x = clean(x);
        const bool cleaned_y = clean(y);
        // Emptiness is tested after cleaning. An ID that was already blank is skipped silently;
        // only one emptied by cleaning gets a note.
        if (id.isEmpty()) {
            // Row numbers count input rows from 1, skipped rows included.
            if (cleaned_id && notes)
                *notes << QStringLiteral("Fila %1: el ID solo tenía caracteres de control, que un CSV no guarda; la fila no "
                                         "se escribió.")
                              .arg(r + 1);
            continue;
        }
        if (notes && (cleaned_id || cleaned_x || cleaned_y))
            *notes << QStringLiteral("Fila %1: se quitaron caracteres de control, que un CSV no guarda; se escribió "
                                     "ID '%2', X '%3', Y '%4'.")
                          .arg(r + 1)
                          .arg(importers::detail::excerpt(id), importers::detail::excerpt(x),
                               importers::detail::excerpt(y));
        const qsizetype start = out.size();
        out += csv_field(id);
        out += ',';
        out += csv_field(x);
        out += ',';
        out += csv_field(y);
        out += "\r\n";
        // The size counts quotes and CRLF. Throwing here means csv_bytes returns nothing, so
        // write_csv never touches the file.
        if (out.size() - start > importers::CsvRecordReader::MAX_RECORD_BYTES)
            throw core::ValueError(QStringLiteral("La fila %1 ocupa %2 bytes, más que los %3 que un CSV del programa "
                                                  "puede leer: acorte su ID '%4'. No se escribió el archivo.")
                                       .arg(r + 1)
                                       .arg(out.size() - start)
                                       .arg(importers::CsvRecordReader::MAX_RECORD_BYTES)
                                       .arg(importers::detail::excerpt(id)));
    }
    ticker.finish();
    return out;
}

void write_csv(const QString& path, const std::vector<CsvRow>& rows, const ExportProgress& progress,
               QStringList* notes, int epsg_code) {
    write_bytes_atomically(path, csv_bytes(rows, progress, notes, epsg_code));
}

}  // namespace terravant::exporters
