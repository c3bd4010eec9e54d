/*
 * Measures lengths and areas in two ways. The _utm functions use plane Euclidean arithmetic. The
 * _geographic functions work on the WGS84 ellipsoid through the GeographicLib C API, with x as
 * longitude and y as latitude. Areas and perimeters pass through open_ring so a repeated closing
 * vertex is ignored; distances treat the input as an open path. The convert and format functions
 * then scale metres and square metres into display units.
 */
#include "utils/measurements.h"

#include "utils/number_text.h"
#include "utils/proj.h"

#include <geodesic.h>

#include <cmath>

namespace terravant::utils {

namespace {

// Shown instead of a number that overflowed or is undefined.
const QChar kNoValue(0x2014);

// The ring after the closure rule (a view, nothing copied).
std::span<const Coord> open_ring(std::span<const Coord> coords) {
    // Only a list of 3 or more points with equal ends loses its last point; a closed square of 5
    // points becomes 4 vertices.
    if (coords.size() >= 3 && coords.front() == coords.back()) return coords.first(coords.size() - 1);
    return coords;
}

struct GeodesicRing {
    double area = 0.0;
    double perimeter = 0.0;
};

GeodesicRing geodesic_ring(std::span<const Coord> ring) {
    const geod_geodesic& g = wgs84_geodesic();
    geod_polygon polygon;
    // The flag 0 makes this a polygon rather than a polyline, so the perimeter includes the
    // closing edge.
    geod_polygon_init(&polygon, 0);
    for (const Coord& c : ring) geod_polygon_addpoint(&g, &polygon, c.y, c.x);
    GeodesicRing out;
    // reverse 0 and sign 1 give an area whose sign follows orientation; callers take its absolute
    // value.
    geod_polygon_compute(&g, &polygon, 0, 1, &out.area, &out.perimeter);
    return out;
}

double segment(const Coord& a, const Coord& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// Fixed text with the decimals and grouping rules shared by distances and areas.
QString display_number(double v) {
    // Below 1 the number gets four decimals, below 1000 two, and otherwise two with grouping.
    // Negative values fall in the first branch.
    if (v < 1) return format_fixed(v, 4);
    if (v < 1000) return format_fixed(v, 2);
    return format_fixed(v, 2, true);
}

}  // namespace

double calculate_distance_utm(std::span<const Coord> coords) {
    if (coords.size() < 2) return 0.0;
    double total = 0.0;
    for (std::size_t i = 1; i < coords.size(); ++i) total += segment(coords[i - 1], coords[i]);
    return total;
}

double calculate_distance_geographic(std::span<const Coord> coords) {
    if (coords.size() < 2) return 0.0;
    const geod_geodesic& g = wgs84_geodesic();
    double total = 0.0;
    for (std::size_t i = 1; i < coords.size(); ++i) {
        double s12 = 0.0;
        geod_inverse(&g, coords[i - 1].y, coords[i - 1].x, coords[i].y, coords[i].x, &s12, nullptr, nullptr);
        total += s12;
    }
    return total;
}

double calculate_area_utm(std::span<const Coord> coords) {
    if (coords.size() < 3) return 0.0;
    const auto ring = open_ring(coords);
    const std::size_t n = ring.size();
    // Products of eastings and northings in millions of metres lose the square
    // centimetres of a large parcel: the ring is measured from its first vertex.
    const Coord o = ring[0];
    double sum = 0.0;
    // For the square (0,0),(2,0),(2,2),(0,2), the terms are 0, 4, 4 and 0, so the sum is 8 and the
    // area is 4. fabs gives the same result for either orientation.
    for (std::size_t i = 0; i < n; ++i) {
        const Coord& a = ring[i];
        const Coord& b = ring[(i + 1) % n];
        sum += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    }
    return std::fabs(sum) / 2.0;
}

double calculate_area_geographic(std::span<const Coord> coords) {
    if (coords.size() < 3) return 0.0;
    return std::fabs(geodesic_ring(open_ring(coords)).area);
}

double calculate_perimeter_utm(std::span<const Coord> coords) {
    if (coords.size() < 3) return 0.0;
    const auto ring = open_ring(coords);
    // The open path plus the edge from the last vertex back to the first.
    return calculate_distance_utm(ring) + segment(ring.back(), ring.front());
}

double calculate_perimeter_geographic(std::span<const Coord> coords) {
    if (coords.size() < 3) return 0.0;
    return std::fabs(geodesic_ring(open_ring(coords)).perimeter);
}

// Any unit other than km, ft or mi, "m" included, leaves the value in metres. convert_area
// likewise leaves unknown units in square metres.
double convert_distance(double value_meters, const QString& to_unit) {
    double factor = 1.0;
    if (to_unit == QLatin1String("km")) factor = 0.001;
    else if (to_unit == QLatin1String("ft")) factor = 3.28084;
    else if (to_unit == QLatin1String("mi")) factor = 0.000621371;
    return value_meters * factor;
}

double convert_area(double value_m2, const QString& to_unit) {
    double factor = 1.0;
    if (to_unit == QLatin1String("km2")) factor = 0.000001;
    else if (to_unit == QLatin1String("ha")) factor = 0.0001;
    else if (to_unit == QLatin1String("ft2")) factor = 10.7639;
    else if (to_unit == QLatin1String("ac")) factor = 0.000247105;
    return value_m2 * factor;
}

QString format_distance(double value_meters, const QString& unit) {
    const double v = convert_distance(value_meters, unit);
    if (!std::isfinite(v)) return kNoValue + QLatin1Char(' ') + unit;
    // Below one kilometre the value is shown in metres, so 0.35 km gives "350.00 m".
    if (v < 1 && unit == QLatin1String("km")) return format_fixed(v * 1000, 2) + QStringLiteral(" m");
    return display_number(v) + QLatin1Char(' ') + unit;
}

QString format_area(double value_m2, const QString& unit) {
    const double v = convert_area(value_m2, unit);
    QString label = unit;
    if (unit == QLatin1String("m2")) label = QStringLiteral("m²");
    else if (unit == QLatin1String("km2")) label = QStringLiteral("km²");
    else if (unit == QLatin1String("ft2")) label = QStringLiteral("ft²");
    else if (unit == QLatin1String("ac")) label = QStringLiteral("acres");
    // An infinite or NaN result, including an overflowed conversion, shows kNoValue before the
    // label.
    if (!std::isfinite(v)) return kNoValue + QLatin1Char(' ') + label;
    return display_number(v) + QLatin1Char(' ') + label;
}

}  // namespace terravant::utils
