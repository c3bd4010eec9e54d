#pragma once
// Positions and rows in any reference system PROJ names by an EPSG code (a country's
// official grid: MAGNA-SIRGAS / Origen-Nacional, POSGAR 2007, PSAD56 / UTM ...) and their
// way to and from WGS 84 longitude/latitude, the hub every table system converts through.
//
// The step to WGS 84 is the one operation PROJ ranks first for the system's area of use,
// the one utils::operation_to_wgs84 rates (and `cs2cs --bbox` with that area applies),
// used for every point alike: a table never mixes the datum shifts of two countries.
// Use from one thread at a time, like utils/proj.
#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/reference_system.h"
#include "utils/coordinate_rules.h"
#include "utils/coordinate_systems.h"
#include "utils/proj.h"
#include "utils/proj_catalogue.h"

namespace terravant::core {

// What a grid covers: the projected bounds of its area of use, in the system's own unit.
struct GridBounds {
    utils::NumberRange x;
    utils::NumberRange y;
};

// One EPSG system (projected or geographic) and its step to and from WGS 84.
class SystemStep {
public:
    // Throws utils::CoordinateTransformError ("EPSG:{code}" → "EPSG:4326", reason) for
    // a code PROJ does not know as a current projected or geographic system, or one
    // without an operation to WGS 84.
    explicit SystemStep(int code);
    SystemStep(const SystemStep&) = delete;
    SystemStep& operator=(const SystemStep&) = delete;

    int code() const { return entry_.code; }
    const utils::CrsEntry& entry() const { return entry_; }
    // "MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)"
    QString label() const;
    bool geographic() const { return unit_.geographic; }
    const utils::AxisUnit& unit() const { return unit_; }
    // "m" for metres, else PROJ's name of the unit ("US survey foot"); "°" for degrees.
    QString unit_symbol() const;

    const utils::OperationQuality& quality() const { return quality_; }
    // utils::accuracy_notice of the step: empty when it is exact enough to say nothing.
    QString notice() const { return utils::accuracy_notice(quality_); }

    // In place, batched (proj_trans_generic); failures as utils::Transformer::transform.
    utils::Transformer::BatchResult to_wgs84(std::vector<double>& xs, std::vector<double>& ys) const;
    utils::Transformer::BatchResult from_wgs84(std::vector<double>& xs, std::vector<double>& ys) const;
    // The step's transformers of the two directions: one operation for every point.
    const utils::Transformer& to_wgs84_transformer() const { return *to_; }
    const utils::Transformer& from_wgs84_transformer() const { return *from_; }

    // The bounds of the area of use in this system's grid, whole units outward; no value
    // when PROJ cannot place the area.
    const std::optional<GridBounds>& bounds() const { return bounds_; }

private:
    utils::CrsEntry entry_;
    utils::AxisUnit unit_;
    utils::OperationQuality quality_;
    std::unique_ptr<utils::Transformer> to_;
    std::unique_ptr<utils::Transformer> from_;
    std::optional<GridBounds> bounds_;
};

// The process's step for `code`, made on first use; a failed one throws again each time.
const SystemStep& system_step(int code);

// The bounds a typed value of `system` is held to: the projected bounds of its area of
// use. No value for a WKT system, an unknown code, or a geographic one (degrees have
// their own ranges).
std::optional<GridBounds> projected_bounds(const ReferenceSystem& system);

// Checks a typed X or Y of a projected system against its bounds (utils' cell rule for
// any grid): "EPSG:9377 Este (X): Rango válido 4,000,000 - 5,900,000 (MAGNA-SIRGAS /
// Origen-Nacional)". Never throws; a code without bounds only needs a number.
utils::CoordinateCheck check_grid_text(const SystemStep& step, bool is_x, QStringView text);

// The grid a file's system offers a table beside its own four: the EPSG code of a
// projected system PROJ knows that is neither WGS 84 / UTM nor Web Mercator (a national
// grid, read from a shapefile's .prj). No value otherwise.
std::optional<int> national_grid_of(const ReferenceSystem& crs);

// ---- Rows ----

// What a table's or a file's rows of ID, X, Y are written in: one of the table's four
// systems (UTM with its zone), or an EPSG system (a national grid; any projected or
// geographic system).
struct RowSystem {
    QString name;   // one of the four name texts; empty for an EPSG system
    UtmZone zone;   // UTM only
    int code = 0;   // EPSG systems only

    static RowSystem table(QString name, UtmZone zone = {}) { return {std::move(name), zone, 0}; }
    static RowSystem epsg(int code) { return {QString(), UtmZone{}, code}; }
    bool is_epsg() const { return name.isEmpty(); }
    // The reference system positions are in: the zone's code, 4326 (DD and DMS), 3857 or
    // the EPSG code.
    ReferenceSystem reference() const;
    // "UTM zona 18 Sur", "Geographic (DMS)", "MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)".
    QString label() const;
};

// Rows read in `from` and their values in `to`, through WGS 84 longitude/latitude. Table
// systems read as utils::transform_rows reads them; an EPSG system's rows are numbers
// (decimal comma read), in degrees held to ±180/±90 for a geographic one. Throws
// core::InvalidCoordinateSystemError for a name outside the four; a step that cannot be
// made fails every row that needs it, with PROJ's text.
std::vector<utils::RowConversion> transform_rows(const RowSystem& from, const RowSystem& to,
                                                 std::span<const utils::RowTexts> rows);

// transform_rows, then the texts: the table's forms for its systems; a projected EPSG
// system with 2 decimals of its unit, a geographic one with 9 decimals of a degree.
std::vector<utils::RowConversion> convert_rows(const RowSystem& from, const RowSystem& to,
                                               std::span<const utils::RowTexts> rows);

// The column headers of a system: "Este (X)" / "Norte (Y)" for a projected EPSG system
// in metres, with its unit named otherwise ("Este (X) [US survey foot]"); "Longitud" /
// "Latitud" for a geographic one; the table's labels for its four.
std::pair<QString, QString> column_labels(const RowSystem& system);

}  // namespace terravant::core
