#pragma once
// The technical data table of a boundary ("cuadro de datos técnicos"): for each vertex
// and the side leaving it, the length, azimuth, bearing and interior angle, with the
// perimeter and area; and what makes a ring unfit to measure (crossing sides, repeated
// vertices).
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

#include "core/reference_system.h"
#include "utils/coordinate_systems.h"

namespace terravant::core {

struct TechnicalRow {
    QString vertex;        // the row's ID
    QString side;          // "1-2": this vertex to the next
    double distance = 0;   // metres, grid or ellipsoid
    double azimuth = 0;    // degrees clockwise from north, [0, 360)
    std::optional<double> interior_angle;  // degrees, polygons only
    utils::Coord position; // easting, northing as measured on the grid
};

struct TechnicalTable {
    std::vector<TechnicalRow> rows;
    bool closed = false;                 // a polygon: the last side returns to the first vertex
    double perimeter = 0;                // the length of a line
    std::optional<double> area;          // square metres; none for lines and for rings that cross
    QStringList warnings;                // Spanish, naming sides and rows
    bool geodesic = false;
};

// A ring's or line's table from its vertices in metres of `grid` (any projected EPSG
// code) and their IDs (same length; blank IDs become 1..n). With `geodesic`, distances,
// azimuths and the area are those of the WGS 84 ellipsoid between the same points.
// Repeated consecutive vertices (and a repeated first vertex at the end) are dropped
// from the sides and named in `warnings`; a ring whose sides cross has no area and
// names the first two sides that cross. Throws utils::CoordinateTransformError when
// `geodesic` and PROJ cannot place the vertices.
TechnicalTable technical_table(std::span<const utils::Coord> vertices, std::span<const QString> ids, bool closed,
                               int grid, bool geodesic);

// The first two sides of the ring (or line) that cross, as 0-based indices of their
// first vertices (i < j); sides that only share their common vertex do not count.
std::optional<std::pair<std::size_t, std::size_t>> first_crossing(std::span<const utils::Coord> vertices,
                                                                  bool closed);

// 45°30′12″ (whole seconds, rounded, carried into minutes and degrees).
QString angle_text(double degrees);
// "N 45°30′12″ E", "S 12°00′00″ O": quadrant bearing of an azimuth.
QString bearing_text(double azimuth);

// The table as text a spreadsheet pastes into columns: a header line and one line per
// row, fields separated by `separator`, then the perimeter and the area; distances in
// metres with 3 decimals, coordinates with 3.
QString technical_table_text(const TechnicalTable& table, QChar separator = QLatin1Char('\t'));

}  // namespace terravant::core
