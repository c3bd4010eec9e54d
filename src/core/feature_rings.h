#pragma once
// The rings of a feature: a polygon's outer rings and holes, a line's parts. A polygon
// ring is a hole when it lies inside an odd number of the feature's other rings, so a
// surveyor lists rings in any order and orientation, and an island inside a hole is
// an outer ring again.
#include <span>
#include <utility>
#include <vector>

#include "core/coordinate_manager.h"

namespace terravant::core {

std::size_t ring_count(const Feature& f);
// [begin, end) of ring i in f.coords.
std::pair<std::size_t, std::size_t> ring_range(const Feature& f, std::size_t i);
std::span<const Coord> ring(const Feature& f, std::size_t i);

// One flag per ring of a polygon: true for a hole.
std::vector<bool> hole_rings(const Feature& f);

// A polygon as outer rings, each with the holes that lie directly inside it.
struct PolygonPart {
    std::size_t outer = 0;
    std::vector<std::size_t> holes;
};
std::vector<PolygonPart> polygon_parts(const Feature& f);

// Plane figures of a polygon in its own units: outer areas minus holes, and the length
// of every ring closed.
struct PolygonFigures {
    double area = 0.0;
    double perimeter = 0.0;
};
PolygonFigures planar_polygon_figures(const Feature& f);

// Whether `p` lies inside the closed ring (even-odd; a point on an edge may go either way).
bool point_in_ring(const Coord& p, std::span<const Coord> ring);

// Sets f.coords and f.ring_starts from separate rings; empty rings are left out.
void set_rings(Feature& f, const std::vector<CoordList>& rings);

}  // namespace terravant::core
