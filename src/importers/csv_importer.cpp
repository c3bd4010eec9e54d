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

struct ReadFailure {
    int line;
    QString reason;
};

// Streams records out of a device one byte at a time through a buffer, so memory stays
// bounded by the longest record, not by the file.
class RecordReader {
public:
    explicit RecordReader(QIODevice& device) : device_(device) {}

    char delimiter = ',';

    // Skips a UTF-8 byte-order mark and, when asked, chooses the separator from the first
    // record (see CSVImporter::import_file).
    void start(bool detect_delimiter) {
        fill();
        if (end_ - pos_ >= 3 && buffer_.startsWith("\xEF\xBB\xBF")) pos_ += 3;
        if (detect_delimiter) delimiter = detect();
    }

    // Next record's raw fields; false at the end of the input.
    bool next(std::vector<QByteArray>& fields, int& first_line) {
        fields.clear();
        record_bytes_ = 0;
        int c = get();
        if (c < 0) return false;
        first_line = line_;
        if (c == '\r' || c == '\n') {
            end_line(c);
            return true;  // an empty line: a record with no fields
        }
        QByteArray field;
        for (;;) {
            field.clear();
            if (c == '"') {
                for (;;) {
                    c = get();
                    if (c < 0)
                        throw ReadFailure{first_line, QStringLiteral("comillas sin cerrar (el campo empieza en la línea %1 y el archivo termina dentro de él)").arg(first_line)};
                    if (c == '"') {
                        if (peek() == '"') {
                            get();
                            field.append('"');
                            continue;
                        }
                        break;
                    }
                    if (c == '\n' || (c == '\r' && peek() != '\n')) ++line_;
                    field.append(static_cast<char>(c));
                }
                // Text after the closing quote belongs to the same field, as spreadsheets read it.
                c = get();
                while (c >= 0 && c != delimiter && c != '\r' && c != '\n') {
                    field.append(static_cast<char>(c));
                    c = get();
                }
            } else {
                while (c >= 0 && c != delimiter && c != '\r' && c != '\n') {
                    field.append(static_cast<char>(c));
                    c = get();
                }
            }
            fields.push_back(field);
            if (c == delimiter) {
                c = get();
                continue;
            }
            if (c >= 0) end_line(c);
            return true;
        }
    }

    int line() const { return line_; }

private:
    bool fill() {
        if (pos_ < end_) return true;
        if (eof_) return false;
        buffer_.resize(kChunk);
        const qint64 n = device_.read(buffer_.data(), kChunk);
        if (n < 0) throw ReadFailure{line_, QStringLiteral("error de lectura: %1").arg(device_.errorString())};
        pos_ = 0;
        end_ = n;
        if (n == 0) eof_ = true;
        return n > 0;
    }

    int peek() {
        if (!fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }

    int get() {
        if (!fill()) return -1;
        const int c = static_cast<unsigned char>(buffer_[pos_++]);
        if (c == 0) throw ReadFailure{line_, QStringLiteral("contiene un byte nulo (¿archivo binario?)")};
        if (++record_bytes_ > CSVImporter::MAX_RECORD_BYTES)
            throw ReadFailure{line_, QStringLiteral("registro de más de %1 bytes; el archivo no parece un CSV de coordenadas")
                                         .arg(CSVImporter::MAX_RECORD_BYTES)};
        return c;
    }

    void end_line(int c) {
        if (c == '\r' && peek() == '\n') get();
        ++line_;
    }

    // The first record, scanned in what the buffer holds: ';' or TAB only when no comma
    // lies outside quotes.
    char detect() {
        const QByteArray head = device_.peek(CSVImporter::MAX_RECORD_BYTES);
        QByteArray all = buffer_.mid(pos_, end_ - pos_) + head;
        bool quoted = false;
        bool semicolon = false, tab = false;
        for (const char ch : all) {
            if (ch == '"') quoted = !quoted;
            else if (quoted) continue;
            else if (ch == ',') return ',';
            else if (ch == ';') semicolon = true;
            else if (ch == '\t') tab = true;
            else if (ch == '\r' || ch == '\n') break;
        }
        if (semicolon) return ';';
        if (tab) return '\t';
        return ',';
    }

    static constexpr qint64 kChunk = 1 << 16;
    QIODevice& device_;
    QByteArray buffer_;
    qint64 pos_ = 0;
    qint64 end_ = 0;
    bool eof_ = false;
    int line_ = 1;
    qint64 record_bytes_ = 0;
};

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
    RecordReader reader(device);
    if (delimiter) reader.delimiter = static_cast<char>(delimiter->unicode() < 0x80 ? delimiter->unicode() : ',');
    std::vector<QByteArray> raw;
    int physical_line = 1;
    try {
        reader.start(!delimiter.has_value());
        result.delimiter = QChar::fromLatin1(reader.delimiter);
        for (int i = 0; i < skip_header; ++i) {
            if (!reader.next(raw, physical_line)) {
                warn(QStringLiteral("Se intentó saltar %1 filas de encabezado, pero el archivo tiene menos. No se leerán datos.")
                         .arg(skip_header));
                return result;
            }
            for (const QByteArray& f : raw)
                if (!detail::decode_utf8(f))
                    throw ReadFailure{physical_line, QStringLiteral("el texto no es UTF-8 válido")};
        }
        int line_num = skip_header;
        int sequence = 1;
        QStringList fields;
        while (reader.next(raw, physical_line)) {
            ++line_num;
            fields.clear();
            for (const QByteArray& f : raw) {
                std::optional<QString> text = detail::decode_utf8(f);
                if (!text) throw ReadFailure{physical_line, QStringLiteral("el texto no es UTF-8 válido")};
                fields << *text;
            }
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
            feature.type = core::GeometryType::PUNTO;
            feature.coords = std::make_shared<const core::CoordList>(core::CoordList{{*x, *y}});
            result.features.push_back(std::move(feature));
        }
    } catch (const ReadFailure& failure) {
        throw read_error(source, QStringLiteral("línea %1: %2").arg(failure.line).arg(failure.reason));
    }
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
