#pragma once
// The technical data table of a boundary ("cuadro de datos técnicos"): for each vertex
// and the side leaving it, the length, azimuth, bearing and interior angle, with the
// perimeter and area; and what makes a ring unfit to measure (crossing sides, repeated
// vertices).
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/coordinate_manager.h"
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
    bool flagged = false;  // a warning names this vertex or its side
};

struct TechnicalTable {
    std::vector<TechnicalRow> rows;
    bool closed = false;                 // a polygon: the last side returns to the first vertex
    double perimeter = 0;                // the length of a line
    std::optional<double> area;          // square metres; none for lines and for rings that cross
    QStringList warnings;                // Spanish, naming sides and rows
    bool geodesic = false;
    QString name;                        // the block's heading: "Polígono 1", "Polígono Lote A · hueco 2"
    bool hole = false;                   // a polygon's inner ring: its area is taken away
};

// What makes a ring or line unfit to measure. `kept` are the indices of the vertices
// that make sides: a vertex equal to the one before it is left out (named in a
// warning), and so is a polygon's last vertex repeating its first. Sides shorter than a
// millimetre and, for a polygon, the first two sides that cross are named too; a
// crossing polygon has no area to show.
struct RingCheck {
    std::vector<std::size_t> kept;
    std::vector<std::size_t> flagged;  // positions in `kept` whose vertex or side a warning names
    QStringList warnings;
    bool crossing = false;
};
RingCheck check_ring(std::span<const utils::Coord> vertices, std::span<const QString> ids, bool closed);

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

// Two rings of one polygon whose sides pass through each other (or run along each
// other): ring and first vertex of each side, the first pair found in ring order. Rings
// that only touch at a point do not count; each ring is closed.
struct RingsCrossing {
    std::size_t ring_a = 0, side_a = 0;
    std::size_t ring_b = 0, side_b = 0;
};
std::optional<RingsCrossing> rings_crossing(const std::vector<std::span<const utils::Coord>>& rings);

// rings_crossing of a polygon's rings, its sides named "1-2" by `id_at(polygon, i)`, the
// ID of the vertex at index i of polygon.coords (blank: its place in the ring), and the
// warning that names them.
struct RingsMeeting {
    std::size_t ring_a = 0, ring_b = 0;
    QString side_a, side_b;
    QString warning;  // "Los anillos del polígono se cruzan: lados 1.5-1.6 y 1.2.1-1.2.2"
};
std::optional<RingsMeeting> rings_meeting(const Feature& polygon,
                                          const std::function<QString(const Feature&, std::size_t)>& id_at);

// 45°30′12″ (whole seconds, rounded, carried into minutes and degrees).
QString angle_text(double degrees);
// "N 45°30′12″ E", "S 12°00′00″ O": quadrant bearing of an azimuth.
QString bearing_text(double azimuth);

// The table's cells as every view writes them: distances in metres (feet for imperial
// units) with 3 decimals, angles to the second, coordinates in grid metres with 3
// decimals; then the perimeter and the area (m² and ha, or ft² and acres) as label and
// value pairs, and the warnings.
struct TechnicalCells {
    QStringList header;
    QList<QStringList> rows;
    QList<std::pair<QString, QString>> totals;
    QStringList warnings;
};
TechnicalCells technical_table_cells(const TechnicalTable& table, Units units = Units::Metric);
// One row's cells, as technical_table_cells writes them (a view asks for the rows it shows).
QStringList technical_row_cells(const TechnicalTable& table, const TechnicalRow& row, Units units = Units::Metric);

// The table as text a spreadsheet pastes into columns: a header line and one line per
// row, fields separated by `separator` (a field holding the separator or a quote is
// quoted), then the perimeter and the area, then the warnings.
QString technical_table_text(const TechnicalTable& table, Units units = Units::Metric,
                             QChar separator = QLatin1Char('\t'));
// Several tables, each after a line with its name, separated by an empty line.
QString technical_tables_text(std::span<const TechnicalTable> tables, Units units = Units::Metric,
                              QChar separator = QLatin1Char('\t'));

// One table per polygon ring (outer rings and holes) and per line part of `features`,
// in feature order, vertices named by the IDs of their rows (`keys` and `ids` run
// together, as core::KeyedUtm holds them; a vertex without a row is numbered). A line
// over the same vertices as a polygon adds no table of its own; points add none.
std::vector<TechnicalTable> feature_technical_tables(const std::vector<Feature>& features,
                                                     std::span<const RowKey> keys, std::span<const QString> ids,
                                                     int grid, bool geodesic);

// Whether `line` runs over the same vertices as a polygon of `features` (the table built
// both from the same rows): it then adds nothing to measure or check.
bool line_repeats_polygon(const Feature& line, const std::vector<Feature>& features);

// The polygons' area together, holes taken away; none without a polygon or when one of
// them has no area (its sides cross). The perimeter of the polygons, or the length of
// the lines when there is no polygon.
std::optional<double> tables_area(std::span<const TechnicalTable> tables);
double tables_perimeter(std::span<const TechnicalTable> tables);

}  // namespace terravant::core
