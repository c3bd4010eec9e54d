#pragma once
// From features or CSV records read from a file to the rows an import writes into the
// table: ID, X and Y texts in the table's coordinate system, and the geometry boxes to
// tick. Pure work on values: everything is read and converted before any row is
// returned, so a failure leaves the caller's table untouched.
//
// Coordinate texts are each system's own, as a switch of system writes them: UTM and
// Web Mercator with 2 decimals, decimal degrees with 6, DMS as `19°25'57.36"N`.
#include "core/coordinate_manager.h"
#include "core/table_model.h"
#include "core/utm_zone.h"
#include "importers/csv_importer.h"
#include "utils/coordinate_systems.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

namespace terravant::importers {

struct LayoutRow {
    QString id;  // "{id}.{j}" for a feature of several vertices, "{id}" for one; CSV: 1..n
    QString x;
    QString y;
};

struct GeometryChecks {
    bool punto = false;
    bool polilinea = false;
    bool poligono = false;
    friend bool operator==(const GeometryChecks&, const GeometryChecks&) = default;
};

struct ImportLayout {
    std::vector<LayoutRow> rows;
    GeometryChecks checks;       // boxes to tick; none is to be unticked (CSV: only punto)
    core::FeatureKinds kinds;    // the kind of each line and polygon, by the key of its rows
    int feature_count = 0;       // features laid out (CSV: rows kept)
    int removed_duplicates = 0;  // always 0: every point placemark is kept
    QStringList warnings;        // CSV rows left out, with their record numbers
};

// EPSG code of the table's system: the zone's code for UTM, 4326 for decimal degrees
// and DMS, 3857 for Web Mercator.
int table_epsg(utils::CoordinateSystemType system, const core::UtmZone& zone);

// The X and Y texts of a position given in the table's system (degrees for DD and DMS).
// Throws core::CoordinateConversionError when the value cannot be written (not finite,
// or too large for DMS).
LayoutRow coordinate_texts(utils::CoordinateSystemType system, utils::Coord position);

// CSV records (CSVImporter with ID, X, Y columns) kept when ID, X and Y are non-blank;
// an ID that is a whole number is renumbered by the record's place among those kept
// (1..n), any other ID (a name, "2.5") is kept as it is. A text is kept when the cell
// validator would accept it in the table's system (check_coordinate_text; UTM ranges of
// `zone`), exactly as in the file; a number with a decimal comma becomes its shortest
// text ("500000.0"); in a DMS table plain numbers are taken as decimal degrees and
// written as DMS, and in a decimal degrees table DMS texts are written as degrees. Any
// other row is left out with a warning that names the range when the values read but
// lie outside it. Throws core::InsufficientDataError "No se importaron geometrías
// válidas desde el archivo." when no row is kept.
ImportLayout layout_csv_rows(std::span<const CsvRow> rows, utils::CoordinateSystemType system,
                             const core::UtmZone& zone);

// Rows of features read from a file: a feature of one vertex is one row with the
// feature's name or number as ID; the vertices of a larger one are "{key}.{v}" on its
// first ring and "{key}.{r}.{v}" on its other rings (holes, parts), {key} its name or
// number (core/row_labels.h), so the table holds the same features again.

// KML features in degrees, as KMLImporter returns them, every point placemark kept,
// converted to the table's system ((zone, hemisphere) for UTM). Throws
// core::CoordinateConversionError when any vertex cannot be converted.
ImportLayout layout_kml_features(const std::vector<core::Feature>& features, utils::CoordinateSystemType system,
                                 const core::UtmZone& zone);

// The UTM zone of the data (core::utm_zone_for on the features' positions) read in
// `crs`; positions PROJ cannot place are left out. No value when none is left. Throws
// utils::CoordinateTransformError when `crs` cannot be transformed to degrees at all.
std::optional<core::UtmZoneChoice> zone_of_data(const std::vector<core::Feature>& features,
                                                const core::ReferenceSystem& crs);

// True when the shapefile has a reference system (an EPSG code or a WKT) other than the
// table's, so its coordinates will be converted (the moment to ask the user).
bool shapefile_needs_conversion(const std::optional<core::ReferenceSystem>& crs, utils::CoordinateSystemType system,
                                const core::UtmZone& zone);

// The table system that shows a file's EPSG code as it is: 4326 decimal degrees, 3857
// Web Mercator; no value for other codes (UTM codes included).
std::optional<utils::CoordinateSystemType> system_for_epsg(int code);

// Shapefile features (ShapefileImporter): coordinates converted
// from the file's reference system (EPSG code or WKT) to the table's system when they
// differ; without a reference system (no .prj) the values are written as stored. Throws core::CoordinateConversionError "No se
// pudieron convertir las coordenadas del shapefile" when any vertex cannot be converted.
ImportLayout layout_shapefile_features(const std::vector<core::Feature>& features,
                                       const std::optional<core::ReferenceSystem>& crs,
                                       utils::CoordinateSystemType system, const core::UtmZone& zone);

}  // namespace terravant::importers
