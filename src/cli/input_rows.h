#pragma once
// Input files of the tool: opening a path or standard input, and reading ID, X, Y rows
// in one coordinate system with the problems of each row put into words.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/csv_records.h"
#include "core/reference_system.h"
#include "importers/csv_records.h"
#include "utils/coordinate_systems.h"

namespace terravant::cli {

using importers::CsvRecordReader;

class InputStream {
public:
    InputStream() = default;
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // "-" is standard input. Reports a missing or unreadable file on the console.
    bool open(const QString& path, const Console& console);
    int fd() const { return fd_; }
    // The path as given, or "<entrada estándar>".
    const QString& display_name() const { return name_; }

private:
    int fd_ = -1;
    bool owned_ = false;
    QString name_;
};

// One CSV record of the table's export layout (ID, X, Y) read for a system.
class RowReader {
public:
    // UTM and Web Mercator rows are held to the cell validator's ranges
    // (check_coordinate_text); UTM rows only when `zone` is given, since their ranges
    // depend on the hemisphere (without it they are only read as numbers). Rows of a
    // projected EPSG system ("EPSG:9377", as parse_system gives it) are held to its bounds
    // over its area of use (core::check_grid_text).
    explicit RowReader(QString system, std::optional<core::UtmZone> zone = std::nullopt);

    enum class Result {
        Blank,    // no text at all: passed over
        IdOnly,   // an ID with both coordinates empty (the table's trailing row)
        Row,      // id and texts are set, texts normalised for the shared readers
        Problem,  // `problem` says why the row cannot be used (a range: the rule's message)
    };
    // `id`: the trimmed ID field as UTF-8.
    Result read(const CsvRecordReader::Record& record, std::string& id, utils::RowTexts& texts,
                QString& problem) const;

    // Why a row that read did not convert.
    QString failure_text(const utils::RowTexts& texts, const utils::RowConversion& conversion) const;

    // The record holds coordinates this system reads (a header row never does).
    bool looks_like_data(const CsvRecordReader::Record& record) const;

    const QString& system() const { return system_; }

private:
    QString system_;
    bool dms_;
    std::optional<utils::CoordinateSystemType> type_;
    std::optional<core::UtmZone> zone_;
    const core::SystemStep* grid_ = nullptr;  // a projected EPSG system: its bounds
};

// A whole CSV of ID, X, Y rows (one header record), for the subcommands that need all
// rows at once. Problems are reported on the console and counted.
struct CsvTable {
    std::vector<std::string> ids;  // UTF-8
    std::vector<utils::RowTexts> rows;
    std::vector<long> lines;  // file line of each row
    long failures = 0;
    char separator = ',';
};
// False (reported) when the input cannot be read at all.
bool read_csv_table(const QString& path, const RowReader& reader, const Console& console, CsvTable& table);

// Whether `path` is read as rows of ID, X, Y: standard input ("-") or a file of the CSV
// format.
bool is_csv_input(const QString& path);

// What stopped `records` before the end of the input, on the console. An input that ends
// inside quotes loses its last row (counted in `failures`); anything else the reader
// refuses fails the whole input: false.
bool report_read_failure(const CsvRecordReader& records, const QString& display_name, const Console& console,
                         long& failures);

}  // namespace terravant::cli
