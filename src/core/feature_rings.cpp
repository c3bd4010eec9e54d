/*
 * Splits a feature's single vertex list into rings at the offsets in ring_starts, and classifies
 * polygon rings by nesting. containers finds, for each ring, the other rings that hold one of its
 * vertices. The parity of that count decides hole or outer ring, and hole_rings, polygon_parts and
 * planar_polygon_figures all build on it. set_rings goes the other way, joining rings into one
 * list and recording where each ring after the first begins.
 */
#include "core/feature_rings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace terravant::core {

std::size_t ring_count(const Feature& f) {
    // An empty or absent list has no rings whatever ring_starts holds; otherwise each stored start
    // adds one ring to the first.
    if (!f.coords || f.coords->empty()) return 0;
    return f.ring_starts.size() + 1;
}

std::pair<std::size_t, std::size_t> ring_range(const Feature& f, std::size_t i) {
    const std::size_t n = f.coords ? f.coords->size() : 0;
    // Starts are clamped to the list size, e.g. 10 vertices with starts {4,7} give rings [0,4),
    // [4,7) and [7,10); a start past 10 gives an empty ring, and max keeps end from falling below
    // begin.
    const std::size_t begin = i == 0 ? 0 : std::min<std::size_t>(f.ring_starts[i - 1], n);
    const std::size_t end = i < f.ring_starts.size() ? std::min<std::size_t>(f.ring_starts[i], n) : n;
    return {begin, std::max(begin, end)};
}

std::span<const Coord> ring(const Feature& f, std::size_t i) {
    const auto [begin, end] = ring_range(f, i);
    // Dereferences coords, so callers reach here only for a feature with a list; loops bounded by
    // ring_count never do otherwise.
    return std::span<const Coord>(f.coords->data() + begin, end - begin);
}

bool point_in_ring(const Coord& p, std::span<const Coord> r) {
    bool inside = false;
    const std::size_t n = r.size();
    // j trails i as the previous vertex, starting at the last, so the edge from last back to first
    // is tested too. The y-straddle test guarantees a.y != b.y before the division.
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const Coord& a = r[i];
        const Coord& b = r[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

namespace {

struct Box {
    // Starts inverted (infinite minimum, minus-infinite maximum), so an empty ring's box holds no
    // point.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    bool holds(const Coord& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

Box box_of(std::span<const Coord> r) {
    Box b;
    for (const Coord& c : r) {
        b.x0 = std::min(b.x0, c.x);
        b.x1 = std::max(b.x1, c.x);
        b.y0 = std::min(b.y0, c.y);
        b.y1 = std::max(b.y1, c.y);
    }
    return b;
}

// Shoelace sum, signed by orientation; callers take its absolute value. The square
// (0,0),(1,0),(1,1),(0,1) gives 2.
double twice_area(std::span<const Coord> r) {
    double s = 0.0;
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Coord& a = r[(i + n - 1) % n];
        const Coord& b = r[i];
        s += a.x * b.y - b.x * a.y;
    }
    return s;
}

// For each ring, the rings that contain it (tested at a vertex that is not shared with the other ring).
std::vector<std::vector<std::size_t>> containers(const Feature& f) {
    const std::size_t n = ring_count(f);
    std::vector<std::vector<std::size_t>> out(n);
    // With fewer than two rings nothing can contain anything.
    if (n < 2) return out;
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) boxes[i] = box_of(ring(f, i));
    for (std::size_t i = 0; i < n; ++i) {
        const auto inner = ring(f, i);
        if (inner.empty()) continue;
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            const auto outer = ring(f, j);
            // A ring of fewer than 3 vertices contains nothing, and the box test on the first
            // vertex skips most pairs before the full point-in-ring test.
            if (outer.size() < 3 || !boxes[j].holds(inner.front())) continue;
            // A hole may touch its outer ring at a vertex: test the first vertex not on it.
            const Coord* probe = &inner.front();
            for (const Coord& c : inner)
                if (std::find(outer.begin(), outer.end(), c) == outer.end()) {
                    probe = &c;
                    break;
                }
            if (point_in_ring(*probe, outer)) out[i].push_back(j);
        }
    }
    return out;
}

}  // namespace

std::vector<bool> hole_rings(const Feature& f) {
    const auto inside = containers(f);
    std::vector<bool> holes(inside.size(), false);
    // Odd nesting depth means hole: an island inside a hole inside an outer ring has 2 containers
    // and is outer again.
    for (std::size_t i = 0; i < inside.size(); ++i) holes[i] = inside[i].size() % 2 == 1;
    return holes;
}

std::vector<PolygonPart> polygon_parts(const Feature& f) {
    const auto inside = containers(f);
    std::vector<PolygonPart> parts;
    std::vector<std::size_t> part_of(inside.size(), 0);
    for (std::size_t i = 0; i < inside.size(); ++i)
        if (inside[i].size() % 2 == 0) {
            part_of[i] = parts.size();
            parts.push_back({i, {}});
        }
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i].size() % 2 == 0) continue;
        // The enclosing outer ring nested deepest is the one this hole belongs to.
        std::size_t best = inside.size();
        for (std::size_t j : inside[i])
            if (inside[j].size() % 2 == 0 && (best == inside.size() || inside[j].size() > inside[best].size())) best = j;
        if (best < inside.size()) parts[part_of[best]].holes.push_back(i);
    }
    return parts;
}

PolygonFigures planar_polygon_figures(const Feature& f) {
    PolygonFigures out;
    const std::vector<bool> holes = hole_rings(f);
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const auto r = ring(f, i);
        if (r.size() < 3) continue;
        // Holes subtract their area, but every ring adds its perimeter, closed by the wrap-around
        // index; rings under 3 vertices add nothing.
        const double a = std::abs(twice_area(r)) / 2.0;
        out.area += holes[i] ? -a : a;
        for (std::size_t k = 0; k < r.size(); ++k) {
            const Coord& p = r[k];
            const Coord& q = r[(k + 1) % r.size()];
            out.perimeter += std::hypot(q.x - p.x, q.y - p.y);
        }
    }
    return out;
}

void set_rings(Feature& f, const std::vector<CoordList>& rings) {
    CoordList all;
    f.ring_starts.clear();
    for (const CoordList& r : rings) {
        if (r.empty()) continue;
        // The first ring's start (0) is not stored, and empty rings add no start, so ring_count
        // stays equal to the number of non-empty rings.
        if (!all.empty()) f.ring_starts.push_back(static_cast<std::uint32_t>(all.size()));
        all.insert(all.end(), r.begin(), r.end());
    }
    // The feature gets a new shared list, so features still holding the old list keep it
    // unchanged.
    f.coords = std::make_shared<const CoordList>(std::move(all));
}

}  // namespace terravant::core
