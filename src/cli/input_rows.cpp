/*
 * Reads CSV input from a file or from standard input into ID and X/Y text rows for one coordinate
 * system. InputStream holds the descriptor, CsvRecordReader splits it into records, and RowReader
 * sorts each record into blank, ID-only, problem or row, checking column counts, decimal-comma
 * splits and metre ranges. read_csv_table drives them: the first record is always taken as a
 * header, with a warning when it would have read as data. Each problem row is warned and counted,
 * and the reader's final failure state decides whether the table can be used.
 */
#include "cli/input_rows.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "importers/text_input.h"
#include "io/registry.h"
#include "utils/coordinate_rules.h"
#include "utils/number_text.h"

namespace terravant::cli {

// Standard input is never closed, because open() leaves owned_ false for it.
InputStream::~InputStream() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputStream::open(const QString& path, const Console& console) {
    // "-" means standard input; name_ gives messages a readable name for it.
    if (path == QLatin1String("-")) {
        fd_ = STDIN_FILENO;
        name_ = QStringLiteral("<entrada estándar>");
        return true;
    }
    name_ = path;
    const QFileInfo info(path);
    if (!info.exists()) {
        console.error(QStringLiteral("no existe el archivo de entrada: %1").arg(path));
        return false;
    }
    if (info.isDir()) {
        console.error(QStringLiteral("la entrada es una carpeta: %1").arg(path));
        return false;
    }
    // O_CLOEXEC keeps the descriptor out of child processes; the path goes through Qt's file-name
    // encoding.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        console.error(QStringLiteral("no se pudo abrir %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    owned_ = true;
    return true;
}

// A system written as an EPSG code whose step is not geographic is a grid; its step is kept for
// the range checks in read().
RowReader::RowReader(QString system, std::optional<core::UtmZone> zone)
    : system_(std::move(system)),
      dms_(system_ == utils::coordinate_system_name(utils::CoordinateSystemType::GEOGRAPHIC_DMS)),
      type_(utils::coordinate_system_from_name(system_)),
      zone_(zone) {
    if (is_epsg_system(system_)) {
        const core::SystemStep& step = core::system_step(system_.mid(5).toInt());
        if (!step.geographic()) grid_ = &step;
    }
}

RowReader::Result RowReader::read(const CsvRecordReader::Record& record, std::string& id, utils::RowTexts& texts,
                                  QString& problem) const {
    // A record whose fields are all whitespace is Blank and skipped silently, whatever its field
    // count.
    bool any = false;
    for (std::size_t i = 0; i < record.size() && !any; ++i)
        any = record.fields[i].find_first_not_of(" \t\r\n\v\f") != std::string::npos;
    if (!any) return Result::Blank;
    // Fewer than three fields is a problem; more are accepted unless they look like split
    // decimals.
    if (record.size() < 3) {
        problem = QStringLiteral("fila incompleta: se esperan 3 columnas (ID, X, Y) y hay %1").arg(record.size());
        return Result::Problem;
    }
    // Never cut to three: "1,500000,5,8800000,25" is decimal commas, not an ID, X and Y.
    if (record.may_split_decimals(3)) {
        problem = QStringLiteral("la fila tiene %1 campos y se esperan 3 (ID, X, Y); ¿comas decimales en un archivo "
                                 "separado por comas? Fila omitida")
                      .arg(record.filled_size());
        return Result::Problem;
    }
    // The ID keeps its UTF-8 bytes and is only trimmed.
    id = record.utf8_trimmed(0);
    // DMS texts are normalised below; numbers get their decimal commas turned here.
    QString x = record.trimmed_text(1, !dms_);
    QString y = record.trimmed_text(2, !dms_);
    // An ID with no coordinates is skipped without a warning, whereas a single missing coordinate
    // is an error. The ID is checked only afterwards.
    if (x.isEmpty() && y.isEmpty()) return Result::IdOnly;
    if (x.isEmpty() || y.isEmpty()) {
        problem = x.isEmpty() ? QStringLiteral("falta la coordenada X") : QStringLiteral("falta la coordenada Y");
        return Result::Problem;
    }
    if (id.empty()) {
        problem = QStringLiteral("fila sin ID");
        return Result::Problem;
    }
    if (dms_) {
        texts.x = normalise_dms_text(x);
        texts.y = normalise_dms_text(y);
    } else {
        texts.x = std::move(x);
        texts.y = std::move(y);
    }
    // Metres out of the column's range are refused here, as the table's cell refuses them
    // (degrees are held to their ranges by the conversion itself); a text that does not
    // read is left to the conversion, which names it.
    using utils::CoordinateSystemType;
    // UTM is range-checked only when a zone is known; Web Mercator needs no zone and gets a
    // default one. Only OutOfRange stops the row.
    if ((type_ == CoordinateSystemType::UTM && zone_) || type_ == CoordinateSystemType::WEB_MERCATOR) {
        const core::UtmZone zone = zone_.value_or(core::UtmZone{});
        for (const bool is_x : {true, false}) {
            const utils::CoordinateCheck check =
                utils::check_coordinate_text(*type_, is_x, is_x ? texts.x : texts.y, zone.zone, zone.south);
            if (check.verdict != utils::CoordinateCheck::Verdict::OutOfRange) continue;
            problem = QStringLiteral("%1: '%2'").arg(utils::first_line(check.message), is_x ? texts.x : texts.y);
            return Result::Problem;
        }
    }
    // Projected EPSG grids get the same kind of range check, from their step.
    if (grid_) {
        for (const bool is_x : {true, false}) {
            const utils::CoordinateCheck check = core::check_grid_text(*grid_, is_x, is_x ? texts.x : texts.y);
            if (check.verdict != utils::CoordinateCheck::Verdict::OutOfRange) continue;
            problem = QStringLiteral("%1: '%2'").arg(check.message, is_x ? texts.x : texts.y);
            return Result::Problem;
        }
    }
    return Result::Row;
}

// A Failed conversion carries its own error. Otherwise, for DMS input, the longitude is checked
// first and the first invalid text is named.
QString RowReader::failure_text(const utils::RowTexts& texts, const utils::RowConversion& conversion) const {
    if (conversion.status == utils::RowConversion::Status::Failed) return conversion.error;
    if (dms_) {
        if (!utils::validate_dms_coordinate(texts.x, true).first)
            return QStringLiteral("longitud DMS no válida: '%1'").arg(importers::detail::excerpt(texts.x));
        return QStringLiteral("latitud DMS no válida: '%1'").arg(importers::detail::excerpt(texts.y));
    }
    return QStringLiteral("fila no convertida");
}

// Used only on the first record, to decide whether dropping it as a header deserves a warning.
// Numbers get their decimal commas normalised the way read() treats them.
bool RowReader::looks_like_data(const CsvRecordReader::Record& record) const {
    if (record.size() < 3) return false;
    if (dms_)
        return utils::validate_dms_coordinate(normalise_dms_text(record.text(1)), true).first &&
               utils::validate_dms_coordinate(normalise_dms_text(record.text(2)), false).first;
    return utils::parse_number(normalise_number_text(record.text(1).trimmed())).has_value() &&
           utils::parse_number(normalise_number_text(record.text(2).trimmed())).has_value();
}

bool read_csv_table(const QString& path, const RowReader& reader, const Console& console, CsvTable& table) {
    InputStream input;
    if (!input.open(path, console)) return false;
    CsvRecordReader records(input.fd());
    table.separator = records.separator();
    CsvRecordReader::Record record;
    // Each problem row is counted and warned about with the input's display name and the record's
    // line.
    auto fail = [&](long line, const QString& message) {
        ++table.failures;
        console.warning(QStringLiteral("%1:%2: %3").arg(input.display_name()).arg(line).arg(message));
    };
    // The first record is consumed here and never read as a row. If next() returns false, the loop
    // below does not run, and any failure is reported at the end.
    if (records.next(record) && reader.looks_like_data(record))
        console.warning(QStringLiteral("%1:%2: la primera fila se toma como encabezado y no se lee")
                            .arg(input.display_name())
                            .arg(record.line));
    while (records.next(record)) {
        std::string id;
        QString problem;
        utils::RowTexts texts;
        switch (reader.read(record, id, texts, problem)) {
        case RowReader::Result::Blank:
        case RowReader::Result::IdOnly:
            break;
        case RowReader::Result::Problem:
            fail(record.line, problem);
            break;
        case RowReader::Result::Row:
            table.ids.push_back(std::move(id));
            table.rows.push_back(std::move(texts));
            table.lines.push_back(record.line);
            break;
        }
    }
    // Rows read so far stay in `table` even when this returns false.
    return report_read_failure(records, input.display_name(), console, table.failures);
}

// An unclosed quote at the end loses only its row and still returns true; a read error or any
// other failure makes the input unusable.
bool report_read_failure(const CsvRecordReader& records, const QString& display_name, const Console& console,
                         long& failures) {
    using Failure = CsvRecordReader::Failure;
    switch (records.failure()) {
    case Failure::None:
        return true;
    case Failure::UnclosedQuote:
        ++failures;
        console.warning(QStringLiteral("%1:%2: la entrada termina dentro de un campo entre comillas; fila omitida")
                            .arg(display_name)
                            .arg(records.failure_line()));
        return true;
    case Failure::ReadError:
        console.error(QStringLiteral("no se pudo leer %1: %2").arg(display_name, records.read_error()));
        return false;
    default:
        console.error(QStringLiteral("no se pudo leer %1: línea %2: %3")
                          .arg(display_name)
                          .arg(records.failure_line())
                          .arg(records.failure_reason()));
        return false;
    }
}

// "-" counts as CSV, so standard input is always read as rows.
bool is_csv_input(const QString& path) {
    return path == QLatin1String("-") || io::is_format(path, io::FormatId::Csv);
}

}  // namespace terravant::cli
