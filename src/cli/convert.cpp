// convert: CSV rows from one system to another in blocks, so memory stays flat whatever
// the length of the input.
#include <QElapsedTimer>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"
#include "cli/csv_records.h"
#include "cli/input_rows.h"
#include "cli/output_file.h"
#include "exporters/csv_writer.h"
#include "utils/coordinate_systems.h"

namespace terravant::cli {

namespace {

// Rows are gathered into blocks of this many before core::convert_rows runs. Memory is therefore
// bounded by the block size, not by the input length.
constexpr std::size_t kBlockRows = 4096;

// Progress on a terminal, and only once the work has taken a while.
class Progress {
public:
    explicit Progress(const Console& console) : enabled_(console.progress) { timer_.start(); }
    void update(long rows) {
        // The mask lets the check pass only every 16384 rows (16384, 32768, ...), and nothing is
        // drawn before a second has passed.
        if (!enabled_ || (rows & 0x3FFF) != 0 || timer_.elapsed() < 1000) return;
        std::fprintf(stderr, "\rconvert: %ld filas", rows);
        std::fflush(stderr);
        shown_ = true;
    }
    void finish(long rows) {
        // A newline is added only after a progress line was drawn, so short runs leave standard
        // error untouched.
        if (!shown_) return;
        std::fprintf(stderr, "\rconvert: %ld filas\n", rows);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    QElapsedTimer timer_;
};

// One input record kept in line order. Only convertible rows go into rows, found through row_of,
// so failures and ID-only rows keep their place in the output.
struct PendingRow {
    std::string id;  // UTF-8
    long line = 0;
    bool blank = false;  // ID with no coordinates: written as it is, like the table's trailing row
    QString problem;     // not convertible; reported in line order with the block
};

}  // namespace

int run_convert(const ConvertOptions& options, const Console& console) {
    InputStream input;
    if (!input.open(options.input, console)) return EXIT_FAILED;

    OutputFile out;
    if (!out.open(options.output, options.overwrite, console.stdout_fd)) {
        console.error(out.error());
        return EXIT_FAILED;
    }

    // Without both --zone and --hemisphere, row_system gets a default UtmZone, while the reader
    // gets the optional as given.
    const core::UtmZone zone = options.zone.utm().value_or(core::UtmZone{});
    const RowReader row_reader(options.from, options.zone.utm());

    CsvRecordReader reader(input.fd());
    CsvRecordReader::Record record;
    long failures = 0;
    long written = 0;
    Progress progress(console);

    auto fail = [&](long line, const QString& message) {
        ++failures;
        console.warning(QStringLiteral("%1:%2: %3").arg(input.display_name()).arg(line).arg(message));
    };

    const core::RowSystem from = row_system(options.from, zone);
    const core::RowSystem to = row_system(options.to, zone);
    // A datum shift that is not exact is said once, with PROJ's figure.
    for (const core::RowSystem* side : {&from, &to}) {
        // Each EPSG side's notice is printed. The target is skipped when it has the same code as
        // the source, so a same-system run warns once.
        if (!side->is_epsg() || (side == &to && from.is_epsg() && from.code == to.code)) continue;
        const QString notice = core::system_step(side->code).notice();
        if (!notice.isEmpty()) console.warning(QStringLiteral("aviso: %1").arg(notice));
    }

    // The header carries the target's EPSG code, or 0 for the table's named systems.
    std::string text = exporters::csv_header(to.is_epsg() ? to.code : 0).toStdString();
    bool ok = out.write(text);

    // The first record is always consumed as the header. When it looks like data, a warning says
    // so, but it is still not converted.
    if (reader.next(record)) {
        if (row_reader.looks_like_data(record))
            console.warning(QStringLiteral("%1:%2: la primera fila se toma como encabezado y no se convierte")
                                .arg(input.display_name())
                                .arg(record.line));
    }

    std::vector<PendingRow> pending;
    std::vector<utils::RowTexts> rows;
    std::vector<std::size_t> row_of;  // index into rows for each pending row, or npos
    pending.reserve(kBlockRows);
    rows.reserve(kBlockRows);
    row_of.reserve(kBlockRows);

    // Converts the whole pending block in one call, then emits rows in input order. Problems and
    // failed conversions go through fail, ID-only rows become the ID with two empty fields, and
    // converted rows become ID,X,Y ending in CRLF. The three buffers are cleared and the write
    // result is returned.
    auto flush_block = [&]() -> bool {
        if (pending.empty()) return true;
        const std::vector<utils::RowConversion> converted = core::convert_rows(from, to, rows);
        text.clear();
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const PendingRow& row = pending[i];
            if (!row.problem.isEmpty()) {
                fail(row.line, row.problem);
                continue;
            }
            if (row.blank) {
                append_csv_field(text, row.id);
                text.append(",,\r\n");
                ++written;
                continue;
            }
            // Only Row results have an index in rows; the others hold npos in row_of and were
            // handled above.
            const utils::RowConversion& c = converted[row_of[i]];
            if (c.status == utils::RowConversion::Status::Converted) {
                append_csv_field(text, row.id);
                text.push_back(',');
                append_csv_field(text, c.x_text);
                text.push_back(',');
                append_csv_field(text, c.y_text);
                text.append("\r\n");
                ++written;
            } else {
                fail(row.line, row_reader.failure_text(rows[row_of[i]], c));
            }
        }
        pending.clear();
        rows.clear();
        row_of.clear();
        return out.write(text);
    };

    long seen = 0;
    // A failed write stops reading. Blank records are dropped without taking a place in the block.
    while (ok && reader.next(record)) {
        progress.update(++seen);
        QString problem;
        PendingRow row;
        row.line = record.line;
        utils::RowTexts texts;
        switch (row_reader.read(record, row.id, texts, problem)) {
        case RowReader::Result::Blank:
            continue;
        case RowReader::Result::Problem:
            row.problem = problem;
            row_of.push_back(static_cast<std::size_t>(-1));
            break;
        case RowReader::Result::IdOnly:
            row.blank = true;
            row_of.push_back(static_cast<std::size_t>(-1));
            break;
        case RowReader::Result::Row:
            row_of.push_back(rows.size());
            rows.push_back(std::move(texts));
            break;
        }
        pending.push_back(std::move(row));
        if (pending.size() >= kBlockRows) ok = flush_block();
    }
    // The last, partial block is written here.
    if (ok) ok = flush_block();
    progress.finish(seen);

    // When report_read_failure returns false, the run fails before the output is committed.
    if (!report_read_failure(reader, input.display_name(), console, failures)) return EXIT_FAILED;
    // The output is committed only after every block was written.
    if (!ok || !out.commit()) {
        console.error(out.error());
        return EXIT_FAILED;
    }
    // Failed rows do not stop the run, but after a count of written and skipped rows they make the
    // exit code 1.
    if (failures > 0) {
        console.warning(QStringLiteral("%1 filas escritas, %2 filas con errores omitidas").arg(written).arg(failures));
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

}  // namespace terravant::cli
