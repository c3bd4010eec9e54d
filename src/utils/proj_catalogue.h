#pragma once
// What PROJ's database knows of projected reference systems: their names and areas of
// use, a search over them, and how exact the step to WGS 84 is that PROJ would take.
#include <QString>
#include <optional>
#include <vector>

struct pj_ctx;
struct PJconsts;

namespace terravant::utils {

struct CrsEntry {
    int code = 0;        // EPSG
    QString name;        // "MAGNA-SIRGAS / Origen-Nacional"
    QString area;        // PROJ's name of the area of use
    double west = 0.0;   // area of use, degrees (west > east across the antimeridian)
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
};

// The projected (or geographic) EPSG system `code`; no value for a code PROJ does not
// know, a deprecated one or one without an area of use.
std::optional<CrsEntry> crs_entry(int code);

// The unit of a system's axes: metres for most grids ("metre", 1), a foot ("US survey
// foot", 0.3048006...), degrees for a geographic system. No value for a code PROJ
// does not know.
struct AxisUnit {
    QString name;              // PROJ's name of the unit
    double to_metres = 1.0;    // for a linear unit
    bool geographic = false;   // angles (degrees), not lengths
};
std::optional<AxisUnit> crs_axis_unit(int code);

// Projected EPSG systems (deprecated ones left out) whose code starts with the digits of
// `query`, or whose name holds every word of it, case and accents ignored; at most
// `limit`, codes first, then by name. Empty for a blank query.
std::vector<CrsEntry> search_projected_crs(const QString& query, std::size_t limit = 200);

// How PROJ goes from a system to WGS 84 within its area of use: the first operation it
// ranks that can run on this machine.
struct OperationQuality {
    QString name;                     // PROJ's name of the operation
    std::optional<double> accuracy;   // metres, as PROJ states it; none when unknown
    bool ballpark = false;            // no datum shift known: metres to hundreds of metres off
    bool grid_missing = false;        // a better operation needs a grid that is not installed
    QString datum;                    // name of the system's geodetic datum ("PSAD56")
    // How far the operation moves the centre of the area of use from the system's own
    // latitude and longitude, in metres: 0 for frames PROJ holds equal to WGS 84 (ETRS89,
    // SIRGAS), hundreds of metres for an old datum (PSAD56, ED50).
    double shift = 0.0;
};
// Throws core::RuntimeError with PROJ's text when `code` has no operation to WGS 84.
OperationQuality operation_to_wgs84(int code);

// "transformación PSAD56 → WGS 84: exactitud ±16 m" when the step shifts the datum and
// cannot be trusted to 0.1 m (stated accuracy worse or unknown), is a ballpark or lacks
// a grid; empty otherwise. A step that shifts nothing states the metre of the WGS 84
// ensemble itself, which is no property of the data: no notice.
QString accuracy_notice(const OperationQuality& quality);

namespace detail {
// The first operation PROJ ranks from `source` to `target` for the area (degrees) that
// can run on this machine; nullptr when none can. `grid_missing` (optional) is set when
// a better-ranked one needs a grid that is not installed. The caller owns the result.
PJconsts* first_operation(pj_ctx* ctx, PJconsts* source, PJconsts* target, double west, double south, double east,
                          double north, bool* grid_missing = nullptr);
}  // namespace detail

}  // namespace terravant::utils
