#pragma once
// Length, perimeter and area of a vertex list, planar (UTM metres) and geodesic
// (WGS 84 longitude/latitude in decimal degrees), unit conversion and display texts.
//
// Ring closure (area and perimeter): three or more vertices whose first and last are
// exactly equal count as closed, and the last is dropped; the ring is then closed from
// the last vertex back to the first. Distances never close the path.
// No function throws; non-finite input gives a non-finite (NaN) result.
#include "utils/coordinate_systems.h"

#include <QString>
#include <span>

namespace terravant::utils {

// Length in metres of the open path (Euclidean); 0.0 for fewer than 2 vertices.
double calculate_distance_utm(std::span<const Coord> coords);
// Geodesic length in metres of the open path through (lon, lat) vertices; 0.0 below 2.
double calculate_distance_geographic(std::span<const Coord> coords);
// Shoelace area in m² of the closed ring; 0.0 for fewer than 3 vertices.
double calculate_area_utm(std::span<const Coord> coords);
// Geodesic area in m² of the closed ring of (lon, lat) vertices, either orientation;
// 0.0 for fewer than 3 vertices.
double calculate_area_geographic(std::span<const Coord> coords);
// Planar length in metres of the closed ring; 0.0 for fewer than 3 vertices.
double calculate_perimeter_utm(std::span<const Coord> coords);
// Geodesic length in metres of the closed ring; 0.0 for fewer than 3 vertices.
double calculate_perimeter_geographic(std::span<const Coord> coords);

// value_meters × factor of "m" 1, "km" 0.001, "ft" 3.28084, "mi" 0.000621371; 1 otherwise.
double convert_distance(double value_meters, const QString& to_unit = QStringLiteral("m"));
// value_m2 × factor of "m2" 1, "km2" 1e-6, "ha" 1e-4, "ft2" 10.7639, "ac" 0.000247105; 1 otherwise.
double convert_area(double value_m2, const QString& to_unit = QStringLiteral("m2"));

// "523.46 m" (below 1 km in "km"), "0.4971 mi" (below 1), "1.24 mi", "1,523,456.00 m";
// an unknown unit code is its own label ("5.00 yd"). Point and comma, any locale.
QString format_distance(double value_meters, const QString& unit = QStringLiteral("m"));
// "0.5000 ha", "1,234.57 ha", "1.24 acres", "5,000.00 m²"; labels m², km², ha, ft², acres.
QString format_area(double value_m2, const QString& unit = QStringLiteral("m2"));
// Both write a non-finite value (an overflowed measurement) as "—" and the label ("— m²").

}  // namespace terravant::utils
