#pragma once
// The four coordinate systems of the table, their EPSG codes and labels, and the
// degrees-minutes-seconds (DMS) notation. Free functions without state, plus the
// batch conversion of table rows between systems.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace terravant::utils {

// One vertex: x = easting or longitude, y = northing or latitude (x always first).
struct Coord {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Coord&, const Coord&) = default;
};

enum class CoordinateSystemType { UTM, GEOGRAPHIC_DD, GEOGRAPHIC_DMS, WEB_MERCATOR };

// The four types in the order of the coordinate-system box.
inline constexpr std::array<CoordinateSystemType, 4> COORDINATE_SYSTEM_TYPES = {
    CoordinateSystemType::UTM, CoordinateSystemType::GEOGRAPHIC_DD,
    CoordinateSystemType::GEOGRAPHIC_DMS, CoordinateSystemType::WEB_MERCATOR};

// The value (name text) of a type: "UTM", "Geographic (Decimal Degrees)",
// "Geographic (DMS)", "Web Mercator".
QString coordinate_system_name(CoordinateSystemType type);
// The type whose name text equals `name` exactly; no value for any other text.
std::optional<CoordinateSystemType> coordinate_system_from_name(const QString& name);
// The four name texts in box order.
QStringList coordinate_system_names();

struct CoordinateSystem {
    QString name;
    std::optional<int> epsg;  // no value for UTM (see get_utm_epsg)
    bool requires_zone = false;
    bool requires_hemisphere = false;
    QString x_label;
    QString y_label;
};

// Type -> record, e.g. WEB_MERCATOR -> {"Web Mercator", 3857, false, false, "X (metros)", "Y (metros)"}.
extern const std::map<CoordinateSystemType, CoordinateSystem> COORDINATE_SYSTEMS;

// The record of COORDINATE_SYSTEMS for `cs_type`.
const CoordinateSystem& get_coordinate_system_info(CoordinateSystemType cs_type);

// The one mapping of a UTM zone to its EPSG code: 32600 + zone north, 32700 + zone
// south. The zone is not checked (saturates instead of overflowing).
int utm_epsg(int zone, bool south);

// The one reading of a hemisphere text: "Norte", "North", "N" are north and "Sur",
// "South", "S" south, in any case, white space around ignored; no value otherwise.
std::optional<bool> parse_hemisphere_is_south(const QString& hemisphere);

// utm_epsg for a hemisphere text: north only for what parse_hemisphere_is_south reads as
// north, south for anything else.
int get_utm_epsg(int zone, const QString& hemisphere);

// ---- DMS ----

// Components as dd_to_dms gives them: degrees >= 0, minutes 0..59, seconds unrounded.
struct DmsParts {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    QString direction;  // "N", "S", "E" or "W"
};

// Components as read from text by parse_dms.
struct ParsedDms {
    double degrees = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    QString direction;  // upper-case letter
};

// |degrees| + minutes/60 + seconds/3600, negative for S and W (direction in any case).
// Throws ValidationError: "minutes" unless 0 <= minutes < 60, "seconds" unless
// 0 <= seconds < 60, "direction" unless N/S/E/W, "degrees" when degrees is not finite.
double dms_to_dd(double degrees, double minutes, double seconds, const QString& direction);

// Decimal degrees to components; zero is "N" (latitude) or "E" (longitude).
// Throws ValidationError ("dd") when dd is not finite or |dd| >= 2^31.
DmsParts dd_to_dms(double dd, bool is_longitude = false);

// Reads a whole DMS text, white space around ignored, in one of three layouts:
//   marked:        19°25'57.36"N, 19° 25' 57.36" N, 19d 25m 57.36s N, 19d25m57.36sN
//   blanks:        19 25 57.36 N, 19 25 57.36N
//   no seconds:    19°25'N, 19d 25m N
// Degree marks ° º ˚ d; minute marks ' ′ ’ m; seconds marks " ″ ” '' s; seconds may
// carry a decimal comma (57,36). The hemisphere is N S E W O or a word (Norte, Sur,
// Este, Oeste, North, South, East, West) in any case, O/Oeste being west, and must end
// the text. A lower-case "s" glued to the seconds is their mark, never Sur, so
// 19d25m57.36s (no hemisphere) is refused; after blanks (19 25 57.36 s) it is Sur.
// Digits are ASCII 0-9. Throws ValidationError("DMS format", trimmed text, ...) when the
// text has no such layout, and core::ValueError when a group is not a finite number
// (seconds "1.2.3").
ParsedDms parse_dms(const QString& dms_str);

// `19°25'57.36"N`: degrees, "°", two-digit minutes, "'", seconds with two decimals
// padded to five characters, '"', direction. Seconds that round to 60.00 carry into
// the minutes, and 60 minutes into the degrees, so the text re-validates
// (19°59'59.996"N is written 20°00'00.00"N). Throws ValidationError ("seconds") for
// non-finite seconds.
QString format_dms(int degrees, int minutes, double seconds, const QString& direction);
QString format_dms(const DmsParts& parts);

// format_dms(dd_to_dms(dd, is_longitude)); throws as dd_to_dms.
QString dd_to_dms_text(double dd, bool is_longitude = false);

// A DMS text read as a latitude or a longitude.
struct DmsReading {
    enum class Status {
        Valid,       // `value` holds the decimal degrees
        Unreadable,  // no DMS text, a letter of the other axis, minutes or seconds not below 60
        OutOfRange   // reads, but lies beyond ±90 (latitude) or ±180 (longitude)
    };
    Status status = Status::Unreadable;
    double value = 0.0;
};
// Never throws.
DmsReading read_dms_coordinate(const QString& dms_str, bool is_longitude = false);

// (true, decimal degrees) when read_dms_coordinate finds the text Valid: it parses, its
// letter suits the axis (E/W for a longitude, N/S for a latitude) and the whole value
// lies within ±180 (longitude) or ±90 (latitude); (false, no value) otherwise.
std::pair<bool, std::optional<double>> validate_dms_coordinate(const QString& dms_str,
                                                               bool is_longitude = false);

// ---- Batch conversion of table rows ----

// The X (column 1) and Y (column 2) texts of one table row.
struct RowTexts {
    QString x;
    QString y;
};

// What became of one row.
struct RowConversion {
    enum class Status {
        Converted,  // x, y (and the texts, for convert_rows) hold the result
        Skipped,    // a blank text, or a DMS text that does not read: leave the row silently
        Failed      // a text that is not a number, a value out of range, or a PROJ
                    // failure: `error` says why
    };
    Status status = Status::Skipped;
    double x = 0.0;  // easting/longitude/x in the target system (degrees for DD and DMS)
    double y = 0.0;
    QString x_text;  // convert_rows only
    QString y_text;
    QString error;
};

// Reads rows written in `from_system` (a name text) and gives their values in
// `to_system`, through WGS 84 longitude/latitude as the table conversion does (UTM and
// Web Mercator via EPSG:4326; UTM code = get_utm_epsg(zone, hemisphere)). Texts are
// trimmed; numbers are read with parse_number, DMS with read_dms_coordinate. Rows fail,
// with a message, when a degree value (DD or DMS) lies beyond ±180 / ±90, and when a row
// bound for Web Mercator lies beyond ±85.0511° latitude.
// One cached transformer per step, batched. Throws core::InvalidCoordinateSystemError
// for a name outside the four; a transformer that cannot be created fails every row
// that needs it, with PROJ's text.
std::vector<RowConversion> transform_rows(const QString& from_system, const QString& to_system, int zone,
                                          const QString& hemisphere, std::span<const RowTexts> rows);

// The two halves of transform_rows, for conversions whose other end is no table system:
// rows of `from_system` read and brought to WGS 84 longitude/latitude (x, y of each
// Converted row) ...
std::vector<RowConversion> rows_to_wgs84(const QString& from_system, int zone, const QString& hemisphere,
                                         std::span<const RowTexts> rows);
// ... and the Converted rows' longitude/latitude taken to `to_system` (nothing to do for
// DD and DMS). `from_web_mercator`: the rows came from Web Mercator, so their latitude
// needs no check.
void wgs84_to_system(const QString& to_system, int zone, const QString& hemisphere, std::vector<RowConversion>& rows,
                     bool from_web_mercator = false);
// The texts of the Converted rows in `to_system`, as convert_rows writes them.
void write_row_texts(const QString& to_system, std::vector<RowConversion>& rows);

// transform_rows, then the texts the table holds: 2 decimals for UTM and Web Mercator,
// 6 for decimal degrees, format_dms for DMS. A value that cannot be written (DMS of a
// huge number) fails its row.
std::vector<RowConversion> convert_rows(const QString& from_system, const QString& to_system, int zone,
                                        const QString& hemisphere, std::span<const RowTexts> rows);

// The message of a number text that does not read, as the row diagnostics print it:
// "no es un número: 'abc'", quoting at most the first 80 characters.
QString not_a_number_message(const QString& text);

// Internals of parse_dms, visible for the tests that compare its two readers.
namespace detail {
// The reader by regular expressions; handles any text.
ParsedDms parse_dms_regex(const QString& dms_str);
// True when the hand-written reader may take `trimmed`: every character is ASCII or one
// of the marks ° º ˚ ′ ’ ″ ”, so white space can only be ASCII white space.
bool dms_fast_path_applies(QStringView trimmed);
// The hand-written reader; `trimmed` must be trimmed and pass dms_fast_path_applies.
// Same results and failures as parse_dms_regex.
ParsedDms parse_dms_ascii(QStringView trimmed);
}  // namespace detail

}  // namespace terravant::utils
