#pragma once
// terravant-cli: the window's conversions, feature building, readers, writers and
// measurements from the command line. Each subcommand is a function from its options to
// an exit code: 0 success, 1 when anything failed (each failure on standard error, the
// rest still done), 2 for a usage error.
#include "core/reference_system.h"
#include "core/system_conversion.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace terravant::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// A command line that cannot be run; main prints it with a pointer to --help.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// Where the subcommands write. Data for "-" goes to `stdout_fd`; the process's own
// standard output is pointed at standard error, so library diagnostics never mix with
// data (and at /dev/null with --quiet).
struct Console {
    int stdout_fd = 1;
    bool quiet = false;
    bool progress = false;  // standard error is a terminal and not quiet

    // "terravant-cli: {message}" on standard error, always.
    void error(const QString& message) const;
    // The same unless quiet.
    void warning(const QString& message) const;
    // Text as it is on the data output (stdout_fd).
    bool print(const QString& text) const;
};

// UTM zone and hemisphere as given; both are required together wherever UTM is involved.
struct ZoneOptions {
    std::optional<int> zone;     // 1..60
    std::optional<bool> south;   // the hemisphere
    // Both, when both were given.
    std::optional<core::UtmZone> utm() const {
        if (zone && south) return core::UtmZone{*zone, *south};
        return std::nullopt;
    }
};

struct ConvertOptions {
    QString from;  // system name texts of the table ("UTM", "Geographic (DMS)", ...)
    QString to;
    ZoneOptions zone;
    QString input;            // path or "-"
    QString output = QStringLiteral("-");
    bool overwrite = false;
};

struct ExportOptions {
    QString system;  // how CSV rows (and shapefiles without .prj) are read
    ZoneOptions zone;
    bool geometry_given = false;
    bool points = true;
    bool polyline = false;
    bool polygon = false;
    QString input;
    QString output;
    bool overwrite = false;
};

struct MeasureOptions {
    QString system;
    ZoneOptions zone;
    core::Units units = core::Units::Metric;
    QString input;
};

struct InfoOptions {
    std::optional<QString> system;
    ZoneOptions zone;
    QString input;
};

int run_convert(const ConvertOptions& options, const Console& console);
int run_export(const ExportOptions& options, const Console& console);
int run_measure(const MeasureOptions& options, const Console& console);
int run_info(const InfoOptions& options, const Console& console);

// Parses the whole command line (arguments()[0] is the program) and runs it.
int run_cli(const QStringList& arguments, Console& console);

// ---- option values, shared by the parsers ----

// "utm", "dd", "dms", "webmercator" (any case) to the table's system name text;
// "EPSG:{code}" (any case) of a projected or geographic system PROJ knows to
// "EPSG:{code}".
QString parse_system(const QString& text);
// Whether a parsed system is an EPSG one, and its rows' system (with the zone for UTM).
bool is_epsg_system(const QString& system);
core::RowSystem row_system(const QString& system, const core::UtmZone& zone = {});
// "1".."60".
int parse_zone(const QString& text);
// norte/n/north (false), sur/s/south (true), any case: whether the hemisphere is south.
bool parse_hemisphere(const QString& text);

}  // namespace terravant::cli
