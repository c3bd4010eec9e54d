#include "importers/csv_importer.h"

#include "core/exceptions.h"
#include "importers/text_input.h"
#include "utils/logger.h"
#include "utils/number_text.h"

#include <QBuffer>
#include <QFile>
#include <memory>

namespace terravant::importers {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("importers.csv_importer");
    return instance;
}

QString row_text(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields) quoted << QLatin1Char('\'') + f + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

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
    if (delimiter) separator = static_cast<char>(delimiter->unicode() < 0x80 ? delimiter->unicode() : ',');
    CsvRecordReader reader(device, separator);
    result.delimiter = QChar::fromLatin1(reader.separator());
    auto stop_if_failed = [&] {
        if (reader.failure() != CsvRecordReader::Failure::None)
            throw read_error(source, QStringLiteral("línea %1: %2").arg(reader.failure_line()).arg(reader.failure_reason()));
    };
    CsvRecordReader::Record record;
    for (int i = 0; i < skip_header; ++i) {
        if (!reader.next(record)) {
            stop_if_failed();
            warn(QStringLiteral("Se intentó saltar %1 filas de encabezado, pero el archivo tiene menos. No se leerán datos.")
                     .arg(skip_header));
            return result;
        }
    }
    int line_num = skip_header;
    int sequence = 1;
    QStringList fields;
    while (reader.next(record)) {
        ++line_num;
        fields.clear();
        for (std::size_t i = 0; i < record.size(); ++i) fields << record.text(i);
        if (fields.isEmpty()) {
            warn(QStringLiteral("Línea %1: Fila vacía. Omitiendo.").arg(line_num));
            continue;
        }
        auto field_at = [&](int idx) { return idx >= 0 && idx < fields.size() ? fields[idx].trimmed() : QString(); };
        result.rows.push_back({line_num, id_col_idx ? field_at(*id_col_idx) : QString(), field_at(x_col_idx),
                               field_at(y_col_idx)});
        const QString x_str = field_at(x_col_idx);
        const QString y_str = field_at(y_col_idx);
        if (x_str.isEmpty()) {
            warn(QStringLiteral("Línea %1: Columna X (%2) fuera de rango o vacía. Omitiendo fila: %3")
                     .arg(line_num).arg(x_col_idx).arg(row_text(fields)));
            continue;
        }
        if (y_str.isEmpty()) {
            warn(QStringLiteral("Línea %1: Columna Y (%2) fuera de rango o vacía. Omitiendo fila: %3")
                     .arg(line_num).arg(y_col_idx).arg(row_text(fields)));
            continue;
        }
        const std::optional<double> x = utils::parse_coordinate_number(x_str);
        const std::optional<double> y = utils::parse_coordinate_number(y_str);
        if (!x || !y) {
            warn(QStringLiteral("Línea %1: Coordenadas X ('%2') o Y ('%3') no son numéricas válidas. Omitiendo fila.")
                     .arg(line_num).arg(x_str, y_str));
            continue;
        }
        int id = 0;
        if (!id_col_idx) {
            id = sequence++;
        } else {
            const QString id_str = field_at(*id_col_idx);
            if (!id_str.isEmpty()) {
                if (const std::optional<int> value = parse_int(id_str)) {
                    id = *value;
                } else {
                    warn(QStringLiteral("Línea %1: ID '%2' no es un entero válido. Usando ID secuencial.")
                             .arg(line_num).arg(id_str));
                    id = sequence++;
                }
            } else {
                warn(QStringLiteral("Línea %1: Columna ID (%2) fuera de rango o vacía. Usando ID secuencial.")
                         .arg(line_num).arg(*id_col_idx));
                id = sequence++;
            }
        }
        core::Feature feature;
        feature.id = id;
        feature.type = core::GeometryKind::Point;
        feature.coords = std::make_shared<const core::CoordList>(core::CoordList{{*x, *y}});
        result.features.push_back(std::move(feature));
    }
    stop_if_failed();
    return result;
}

}  // namespace

CsvImportResult CSVImporter::import_file(const QString& filepath, int x_col_idx, int y_col_idx,
                                         std::optional<int> id_col_idx, std::optional<QChar> delimiter,
                                         int skip_header) {
    const detail::PathProblem problem = detail::check_input_path(filepath);
    if (problem == detail::PathProblem::Missing)
        throw core::FileImportError(QStringLiteral("Archivo no encontrado: %1").arg(filepath),
                                    QStringLiteral("Verifique que la ruta sea correcta."));
    if (problem != detail::PathProblem::None) throw read_error(filepath, detail::path_problem_text(problem));
    QFile file(filepath);
    if (!file.open(QIODevice::ReadOnly)) throw read_error(filepath, file.errorString());
    return read_records(file, filepath, x_col_idx, y_col_idx, id_col_idx, delimiter, skip_header);
}

CsvImportResult CSVImporter::import_bytes(const QByteArray& data, const QString& source_name, int x_col_idx,
                                          int y_col_idx, std::optional<int> id_col_idx,
                                          std::optional<QChar> delimiter, int skip_header) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return read_records(buffer, source_name, x_col_idx, y_col_idx, id_col_idx, delimiter, skip_header);
}

}  // namespace terravant::importers
