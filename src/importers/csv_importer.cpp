/*
 * Reads point coordinates from CSV text, either a file or a byte array, into point features. Both
 * entry points funnel into read_records. It skips the header records, then reads each record's X,
 * Y and optional ID columns. Each unusable record is logged and added to the result's warnings
 * instead of stopping the import. Only a failure reported by CsvRecordReader, checked after the
 * header skip and after the last record, aborts the import with a FileImportError naming the line.
 */
#include "importers/csv_importer.h"

#include "core/exceptions.h"
#include "importers/text_input.h"
#include "utils/logger.h"
#include "utils/number_text.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <memory>

namespace terravant::importers {

namespace {

// The logger is looked up once, on first use, and then reused.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("importers.csv_importer");
    return instance;
}

// The record as a bracketed list of quoted fields, cut to an excerpt: a line may be a
// megabyte long.
QString row_text(const QStringList& fields) {
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) text += QStringLiteral(", ");
        text += QLatin1Char('\'') + fields[i] + QLatin1Char('\'');
        // Stops adding fields once the text passes the excerpt limit, so a huge record is never
        // copied whole.
        if (text.size() > detail::MAX_EXCERPT_CHARS) break;
    }
    if (text.size() <= detail::MAX_EXCERPT_CHARS) return text + QLatin1Char(']');
    return detail::excerpt(text);
}

// Accepts only an optional sign followed by digits. "1.0", "12a", a lone "+" and the empty string
// give nothing. toInt then rejects values beyond int, so "99999999999" gives nothing too.
std::optional<int> parse_int(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    int start = (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) ? 1 : 0;
    if (start == t.size()) return std::nullopt;
    for (int i = start; i < t.size(); ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

core::FileImportError read_error(const QString& source, const QString& reason) {
    return core::FileImportError(QStringLiteral("Error al importar el archivo CSV"),
                                 QStringLiteral("%1: %2").arg(source, reason));
}

CsvImportResult read_records(QIODevice& device, const QString& source, int x_col_idx, int y_col_idx,
                             std::optional<int> id_col_idx, std::optional<QChar> delimiter, int skip_header) {
    CsvImportResult result;
    auto warn = [&](const QString& message) {
        logger().warning(message);
        result.warnings << message;
    };
    std::optional<char> separator;
    // A non-ASCII delimiter cannot be passed as a char and falls back to ',': ';' stays ';', while
    // '·' becomes ','. Without a delimiter the reader makes its own choice, which is reported in
    // result.delimiter.
    if (delimiter) separator = static_cast<char>(delimiter->unicode() < 0x80 ? delimiter->unicode() : ',');
    CsvRecordReader reader(device, separator);
    result.delimiter = QChar::fromLatin1(reader.separator());
    auto stop_if_failed = [&] {
        if (reader.failure() != CsvRecordReader::Failure::None)
            throw read_error(source, QStringLiteral("línea %1: %2").arg(reader.failure_line()).arg(reader.failure_reason()));
    };
    CsvRecordReader::Record record;
    // Header records are consumed as records, not as text lines. A read failure here throws.
    // Running out of records only warns and returns a result with no rows.
    for (int i = 0; i < skip_header; ++i) {
        if (!reader.next(record)) {
            stop_if_failed();
            warn(QStringLiteral("Se intentó saltar %1 filas de encabezado, pero el archivo tiene menos. No se leerán datos.")
                     .arg(skip_header));
            return result;
        }
    }
    // line_num counts records, skipped headers included, so the first data record after two
    // headers is reported as 3.
    int line_num = skip_header;
    int sequence = 1;
    // The number of columns the caller asked for: ID 0, X 1, Y 2 gives 3.
    const int used_columns = std::max({x_col_idx, y_col_idx, id_col_idx.value_or(0)}) + 1;
    // Only selects the "(ID, X, Y)" hint in the decimal-comma warning.
    const bool id_x_y = id_col_idx == 0 && x_col_idx == 1 && y_col_idx == 2;
    // Every field of the record, made only for a warning that shows the row.
    QStringList fields;
    bool fields_made = false;
    const auto all_fields = [&]() -> const QStringList& {
        if (!fields_made) {
            fields.clear();
            for (std::size_t i = 0; i < record.size(); ++i) fields << record.text(i);
            fields_made = true;
        }
        return fields;
    };
    while (reader.next(record)) {
        ++line_num;
        // Invalidates the cached field list, which belonged to the previous record.
        fields_made = false;
        // An empty record is warned about but not added to rows.
        if (record.size() == 0) {
            warn(QStringLiteral("Línea %1: Fila vacía. Omitiendo.").arg(line_num));
            continue;
        }
        // "1,500000,5,8800000,25" is decimal commas in a comma-separated file: taking the
        // first columns would put the point kilometres away. (Without an ID column the
        // columns are the caller's pick, and the others are ignored, as they are after
        // a ';' or TAB separator.)
        if (id_col_idx && record.may_split_decimals(std::size_t(used_columns))) {
            warn(QStringLiteral("Línea %1: la fila tiene %2 campos y se esperan %3%4; ¿comas decimales en un archivo "
                                "separado por comas? Omitiendo fila: %5")
                     .arg(line_num)
                     .arg(record.filled_size())
                     .arg(used_columns)
                     .arg(id_x_y ? QStringLiteral(" (ID, X, Y)") : QString())
                     .arg(row_text(all_fields())));
            // The refusal is also kept apart from ordinary warnings. It is the message warn just
            // appended.
            result.refused << result.warnings.back();
            continue;
        }
        auto field_at = [&](int idx) {
            // A negative or out-of-range index reads as empty, so a missing column falls into the
            // empty-column warnings below.
            return idx >= 0 && std::size_t(idx) < record.size() ? record.text(std::size_t(idx)).trimmed() : QString();
        };
        const QString id_str = id_col_idx ? field_at(*id_col_idx) : QString();
        const QString x_str = field_at(x_col_idx);
        const QString y_str = field_at(y_col_idx);
        // Rows records every record that got this far, including those skipped just below for
        // empty or non-numeric coordinates. Only features is limited to the usable points.
        result.rows.push_back({line_num, id_str, x_str, y_str});
        if (x_str.isEmpty()) {
            warn(QStringLiteral("Línea %1: Columna X (%2) fuera de rango o vacía. Omitiendo fila: %3")
                     .arg(line_num).arg(x_col_idx).arg(row_text(all_fields())));
            continue;
        }
        if (y_str.isEmpty()) {
            warn(QStringLiteral("Línea %1: Columna Y (%2) fuera de rango o vacía. Omitiendo fila: %3")
                     .arg(line_num).arg(y_col_idx).arg(row_text(all_fields())));
            continue;
        }
        const std::optional<double> x = utils::parse_coordinate_number(x_str);
        const std::optional<double> y = utils::parse_coordinate_number(y_str);
        // Both coordinates must parse, or the record gives no feature.
        if (!x || !y) {
            warn(QStringLiteral("Línea %1: Coordenadas X ('%2') o Y ('%3') no son numéricas válidas. Omitiendo fila.")
                     .arg(line_num).arg(detail::excerpt(x_str), detail::excerpt(y_str)));
            continue;
        }
        // One counter serves both the ID-less case and the fallback for bad or missing IDs. With
        // the ID column, rows "5", "x", "y" get IDs 5, 1 and 2, and a fallback can repeat an ID
        // read from the file: "1" then "abc" both give 1.
        int id = 0;
        if (!id_col_idx) {
            id = sequence++;
        } else {
            if (!id_str.isEmpty()) {
                if (const std::optional<int> value = parse_int(id_str)) {
                    id = *value;
                } else {
                    warn(QStringLiteral("Línea %1: ID '%2' no es un entero válido. Usando ID secuencial.")
                             .arg(line_num).arg(detail::excerpt(id_str)));
                    id = sequence++;
                }
            } else {
                warn(QStringLiteral("Línea %1: Columna ID (%2) fuera de rango o vacía. Usando ID secuencial.")
                         .arg(line_num).arg(*id_col_idx));
                id = sequence++;
            }
        }
        // Each usable record becomes a one-point feature with the chosen ID and no name.
        core::Feature feature;
        feature.id = id;
        feature.type = core::GeometryKind::Point;
        feature.coords = std::make_shared<const core::CoordList>(core::CoordList{{*x, *y}});
        result.features.push_back(std::move(feature));
    }
    // next returns false both at the end and on a read failure. This check tells them apart and
    // throws only for the failure.
    stop_if_failed();
    return result;
}

}  // namespace

CsvImportResult CSVImporter::import_file(const QString& filepath, int x_col_idx, int y_col_idx,
                                         std::optional<int> id_col_idx, std::optional<QChar> delimiter,
                                         int skip_header) {
    // A missing file gets its own message and advice. Any other path problem is reported with its
    // text.
    const detail::PathProblem problem = detail::check_input_path(filepath);
    if (problem == detail::PathProblem::Missing)
        throw core::FileImportError(QStringLiteral("Archivo no encontrado: %1").arg(filepath),
                                    QStringLiteral("Verifique que la ruta sea correcta."));
    if (problem != detail::PathProblem::None) throw read_error(filepath, detail::path_problem_text(problem));
    QFile file(filepath);
    // The open error text from Qt is passed on as the reason.
    if (!file.open(QIODevice::ReadOnly)) throw read_error(filepath, file.errorString());
    return read_records(file, filepath, x_col_idx, y_col_idx, id_col_idx, delimiter, skip_header);
}

// Reads the same way as import_file. source_name only appears in error messages, and no path is
// checked.
CsvImportResult CSVImporter::import_bytes(const QByteArray& data, const QString& source_name, int x_col_idx,
                                          int y_col_idx, std::optional<int> id_col_idx,
                                          std::optional<QChar> delimiter, int skip_header) {
    // The buffer reads the given bytes in place of a file, so both entry points share
    // read_records.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return read_records(buffer, source_name, x_col_idx, y_col_idx, id_col_idx, delimiter, skip_header);
}

}  // namespace terravant::importers
