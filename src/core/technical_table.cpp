/*
 * Builds the surveyor's tables for lines and polygon rings: vertices, sides with distance, azimuth
 * and bearing, interior angles, perimeter and area, and writes them as cells or separated text.
 * check_ring drops repeated vertices and flags zero-length sides and self-crossings, found through
 * first_meeting's binning of sides on a grid of cells. technical_table measures on the grid plane,
 * or on the WGS 84 ellipsoid after converting every vertex through PROJ. feature_technical_tables
 * makes one table per ring of each line or polygon feature and names vertices by their row IDs.
 * rings_meeting marks rings of one polygon that cross each other, and the tables_ functions add up
 * the tables of one selection.
 */
#include "core/technical_table.h"

#include <geodesic.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>

#include "core/feature_rings.h"
#include "utils/exceptions.h"
#include "utils/measurements.h"
#include "utils/number_text.h"
#include "utils/proj.h"

namespace terravant::core {

namespace {

using utils::Coord;

// fmod keeps the sign, so -30 becomes 330. The last check catches a tiny negative whose +360
// rounds to exactly 360, which keeps results in [0, 360).
double normalised(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    return d >= 360.0 ? 0.0 : d;
}

// atan2 takes (dx, dy) here, not (dy, dx), so the angle runs clockwise from grid north: a side
// going due east gives 90, due south gives 180.
double grid_azimuth(const Coord& a, const Coord& b) {
    return normalised(std::atan2(b.x - a.x, b.y - a.y) * 180.0 / std::numbers::pi);
}

// Twice the signed area of triangle o, a, b. It is positive when b lies left of the line o→a, zero
// when the three points are collinear.
double cross(const Coord& o, const Coord& a, const Coord& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Only a box test, so the caller must already know q is collinear with p and r.
bool on_segment(const Coord& p, const Coord& q, const Coord& r) {
    return std::min(p.x, r.x) <= q.x && q.x <= std::max(p.x, r.x) && std::min(p.y, r.y) <= q.y &&
           q.y <= std::max(p.y, r.y);
}

// A proper crossing needs each segment's ends strictly on opposite sides of the other's line.
// Otherwise an end on the other's line and within its box counts, so touching ends and collinear
// overlaps are reported too.
bool segments_intersect(const Coord& p1, const Coord& p2, const Coord& q1, const Coord& q2) {
    const double d1 = cross(q1, q2, p1), d2 = cross(q1, q2, p2), d3 = cross(p1, p2, q1), d4 = cross(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    if (d1 == 0 && on_segment(q1, p1, q2)) return true;
    if (d2 == 0 && on_segment(q1, p2, q2)) return true;
    if (d3 == 0 && on_segment(p1, q1, p2)) return true;
    if (d4 == 0 && on_segment(p1, q2, p2)) return true;
    return false;
}

// Indices wrap, so side n-1 of a closed ring is named from the last vertex to the first.
QString side_name(std::size_t i, std::size_t n, const std::vector<QString>& ids) {
    return QStringLiteral("%1-%2").arg(ids[i], ids[(i + 1) % n]);
}

// Side `i` runs from first(i) to second(i) of `at(i)`; the first pair (i < j, in order) of
// sides that `meets` accepts. Sides are binned on cells about twice the mean side, so a
// cell holds a few sides whether the ring fills an area or runs round a long outline;
// only the cells a side's box covers are listed, sorted by cell.
template <class At, class Meets>
std::optional<std::pair<std::size_t, std::size_t>> first_meeting(std::size_t sides, At at, Meets meets) {
    // Fewer than two sides cannot form a pair.
    if (sides < 2) return std::nullopt;
    // One pass takes the bounding box and the total length, starting from the first side's first
    // point.
    double x0 = at(0).first.x, y0 = at(0).first.y, x1 = x0, y1 = y0;
    double length = 0;
    for (std::size_t i = 0; i < sides; ++i) {
        const auto [a, b] = at(i);
        x0 = std::min({x0, a.x, b.x}), x1 = std::max({x1, a.x, b.x});
        y0 = std::min({y0, a.y, b.y}), y1 = std::max({y1, a.y, b.y});
        length += std::hypot(b.x - a.x, b.y - a.y);
    }
    // Cells no smaller than the extent over a million, so long sides cover few of them.
    const double size =
        std::max({2.0 * length / static_cast<double>(sides), std::max(x1 - x0, y1 - y0) / 1048576.0, 1e-9});
    // Values are never below the box corner, so the floor of the offset divided by the cell size
    // is a non-negative cell index.
    const auto cell = [&](double value, double origin) { return static_cast<std::uint64_t>((value - origin) / size); };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    entries.reserve(sides * 2);
    for (std::size_t i = 0; i < sides; ++i) {
        const auto [a, b] = at(i);
        const std::uint64_t ax = cell(std::min(a.x, b.x), x0), bx = cell(std::max(a.x, b.x), x0);
        const std::uint64_t ay = cell(std::min(a.y, b.y), y0), by = cell(std::max(a.y, b.y), y0);
        // A side whose box covers at most 16 cells is listed in each of them. The key packs the
        // column into the high 32 bits and the row into the low 32.
        if ((bx - ax + 1) * (by - ay + 1) <= 16) {
            for (std::uint64_t cx = ax; cx <= bx; ++cx)
                for (std::uint64_t cy = ay; cy <= by; ++cy)
                    entries.emplace_back((cx << 32) | cy, static_cast<std::uint32_t>(i));
            continue;
        }
        // A long side: the cells along it, each with its neighbours, since every point of
        // the side lies within a quarter cell of a sample.
        const double along = std::hypot(b.x - a.x, b.y - a.y);
        // Samples are taken every half cell. A side 100 long with cells of 20 gets 10 steps, so 11
        // samples.
        const auto steps = static_cast<std::size_t>(std::ceil(along / (size / 2.0)));
        // The all-ones start never equals a real key, so the first sample is always listed. A
        // later sample in the same cell as the one before adds nothing.
        std::uint64_t last_cell = ~std::uint64_t{0};
        for (std::size_t k = 0; k <= steps; ++k) {
            const double f = static_cast<double>(k) / static_cast<double>(steps);
            const std::uint64_t cx = cell(a.x + (b.x - a.x) * f, x0), cy = cell(a.y + (b.y - a.y) * f, y0);
            if (((cx << 32) | cy) == last_cell) continue;
            last_cell = (cx << 32) | cy;
            // The lower neighbour is clamped at 0 so the unsigned index cannot wrap round.
            for (std::uint64_t nx = cx > 0 ? cx - 1 : 0; nx <= cx + 1; ++nx)
                for (std::uint64_t ny = cy > 0 ? cy - 1 : 0; ny <= cy + 1; ++ny)
                    entries.emplace_back((nx << 32) | ny, static_cast<std::uint32_t>(i));
        }
    }
    // Sorting groups entries by cell, so each cell's sides form one run.
    std::sort(entries.begin(), entries.end());
    // A side listed twice in a cell (neighbours of samples overlap) is met once.
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::optional<std::pair<std::size_t, std::size_t>> best;
    // Each run of one cell is walked, and every pair of sides within it is a candidate.
    for (std::size_t first = 0, last = 0; first < entries.size(); first = last) {
        last = first;
        while (last < entries.size() && entries[last].first == entries[first].first) ++last;
        for (std::size_t s = first; s < last; ++s)
            for (std::size_t t = s + 1; t < last; ++t) {
                const std::size_t i = std::min(entries[s].second, entries[t].second);
                const std::size_t j = std::max(entries[s].second, entries[t].second);
                // A pair no smaller than the best so far is skipped without calling `meets`. The
                // result is the smallest (i, j) over all cells, whatever order the cells come in:
                // after (3, 7), the pair (2, 9) replaces it and (4, 5) is skipped.
                if (best && std::pair{i, j} >= *best) continue;
                if (meets(i, j)) best = std::pair{i, j};
            }
    }
    return best;
}

// Sides of two rings that pass through each other or run along each other; rings may
// touch at a point.
bool sides_cross(const Coord& p1, const Coord& p2, const Coord& q1, const Coord& q2) {
    const double d1 = cross(q1, q2, p1), d2 = cross(q1, q2, p2), d3 = cross(p1, p2, q1), d4 = cross(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // An end on the other side's line, without full collinearity, is a touch at a point and
    // passes. Only sides on one line go on to the overlap test.
    if (d1 != 0 || d2 != 0 || d3 != 0 || d4 != 0) return false;
    // On one line: the overlap along the longer axis.
    const bool along_x = std::fabs(p2.x - p1.x) + std::fabs(q2.x - q1.x) >= std::fabs(p2.y - p1.y) + std::fabs(q2.y - q1.y);
    const auto lo = [&](const Coord& a, const Coord& b) { return along_x ? std::min(a.x, b.x) : std::min(a.y, b.y); };
    const auto hi = [&](const Coord& a, const Coord& b) { return along_x ? std::max(a.x, b.x) : std::max(a.y, b.y); };
    // The test is strict, so collinear sides that only meet end to end, with an overlap of zero
    // length, do not count.
    return std::min(hi(p1, p2), hi(q1, q2)) > std::max(lo(p1, p2), lo(q1, q2));
}

}  // namespace

// An open line of n vertices has n-1 sides and a closed ring has n. With fewer than three sides
// every pair is a neighbouring pair.
std::optional<std::pair<std::size_t, std::size_t>> first_crossing(std::span<const Coord> v, bool closed) {
    const std::size_t n = v.size();
    const std::size_t sides = closed ? n : (n > 0 ? n - 1 : 0);
    if (sides < 3) return std::nullopt;
    // The modulo makes the closing side of a ring run from the last vertex back to the first.
    const auto at = [&](std::size_t i) { return std::pair{v[i], v[(i + 1) % n]}; };
    return first_meeting(sides, at, [&](std::size_t i, std::size_t j) {
        // Neighbouring sides share a vertex by construction.
        if (j == i + 1 || (closed && i == 0 && j == sides - 1)) return false;
        return segments_intersect(v[i], v[(i + 1) % n], v[j], v[(j + 1) % n]);
    });
}

// Each ring of at least two vertices gives one side per vertex, including its closing side. Sides
// are numbered ring by ring, so the smallest pair found is the earliest ring and vertex.
std::optional<RingsCrossing> rings_crossing(const std::vector<std::span<const Coord>>& rings) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;  // ring, first vertex
    for (std::size_t r = 0; r < rings.size(); ++r)
        if (rings[r].size() >= 2)
            for (std::size_t i = 0; i < rings[r].size(); ++i)
                sides.emplace_back(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(i));
    const auto at = [&](std::size_t s) {
        const std::span<const Coord> ring = rings[sides[s].first];
        const std::size_t i = sides[s].second;
        return std::pair{ring[i], ring[(i + 1) % ring.size()]};
    };
    const auto found = first_meeting(sides.size(), at, [&](std::size_t s, std::size_t t) {
        // Sides of the same ring are skipped, so only crossings between different rings count.
        if (sides[s].first == sides[t].first) return false;
        const auto [p1, p2] = at(s);
        const auto [q1, q2] = at(t);
        return sides_cross(p1, p2, q1, q2);
    });
    if (!found) return std::nullopt;
    // The two side numbers are mapped back to ring and first vertex.
    return RingsCrossing{sides[found->first].first, sides[found->first].second, sides[found->second].first,
                         sides[found->second].second};
}

RingCheck check_ring(std::span<const Coord> vertices, std::span<const QString> ids, bool closed) {
    RingCheck out;
    const auto id_of = [&](std::size_t i) {
        // A missing or blank ID falls back to the vertex's 1-based position in the input.
        return i < ids.size() && !ids[i].trimmed().isEmpty() ? ids[i].trimmed() : QString::number(i + 1);
    };
    // Repeated consecutive vertices make sides of no length and no direction.
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // The comparison is with the last kept vertex, so a run A, A, A gives two warnings, each
        // against the first A.
        if (!out.kept.empty() && vertices[i] == vertices[out.kept.back()]) {
            out.warnings << QStringLiteral("Vértice repetido: %1 repite a %2 (lado de longitud cero)")
                                .arg(id_of(i), id_of(out.kept.back()));
            // `flagged` holds indices into `kept`, naming the side that starts at the repeated
            // vertex. Each run of repeats is pushed once.
            if (out.flagged.empty() || out.flagged.back() != out.kept.size() - 1) out.flagged.push_back(out.kept.size() - 1);
            continue;
        }
        out.kept.push_back(i);
    }
    // A closed ring's last vertex equal to its first is dropped without a warning, since the ring
    // closes itself.
    if (closed && out.kept.size() > 1 && vertices[out.kept.front()] == vertices[out.kept.back()]) out.kept.pop_back();
    const std::size_t n = out.kept.size();
    // A closed ring with fewer than three distinct vertices gets no sides at all.
    const std::size_t sides = closed ? (n >= 3 ? n : 0) : (n > 0 ? n - 1 : 0);
    const auto side = [&](std::size_t s) {
        return QStringLiteral("%1-%2").arg(id_of(out.kept[s]), id_of(out.kept[(s + 1) % n]));
    };
    // Shorter than the table's last figure: its length reads 0.000 and its direction is noise.
    for (std::size_t s = 0; s < sides; ++s) {
        const Coord& a = vertices[out.kept[s]];
        const Coord& b = vertices[out.kept[(s + 1) % n]];
        if (std::hypot(b.x - a.x, b.y - a.y) < 0.0005) {
            out.warnings << QStringLiteral("Lado %1 de longitud cero (menos de 1 mm)").arg(side(s));
            out.flagged.push_back(s);
        }
    }
    if (closed && n >= 3) {
        std::vector<Coord> ring;
        ring.reserve(n);
        for (std::size_t i : out.kept) ring.push_back(vertices[i]);
        // The crossing check runs on the kept vertices only, so its side numbers match `side` and
        // `flagged`.
        if (const auto crossing = first_crossing(ring, true)) {
            out.crossing = true;
            out.warnings << QStringLiteral("El polígono se cruza a sí mismo: lados %1 y %2")
                                .arg(side(crossing->first), side(crossing->second));
            out.flagged.push_back(crossing->first);
            out.flagged.push_back(crossing->second);
        }
    }
    return out;
}

TechnicalTable technical_table(std::span<const Coord> vertices, std::span<const QString> ids, bool closed, int grid,
                               bool geodesic) {
    TechnicalTable out;
    out.closed = closed;
    out.geodesic = geodesic;
    const RingCheck check = check_ring(vertices, ids, closed);
    out.warnings = check.warnings;
    std::vector<Coord> v;
    std::vector<QString> names;
    v.reserve(check.kept.size());
    names.reserve(check.kept.size());
    for (std::size_t i : check.kept) {
        v.push_back(vertices[i]);
        // Names are taken from the original index, so after repeats are dropped a vertex keeps its
        // own ID or position.
        names.push_back(i < ids.size() && !ids[i].trimmed().isEmpty() ? ids[i].trimmed() : QString::number(i + 1));
    }
    const std::size_t n = v.size();
    // With no vertices the table holds only the warnings, with no rows and no area.
    if (n == 0) return out;
    const std::size_t sides = closed ? (n >= 3 ? n : 0) : n - 1;

    std::vector<Coord> lonlat;
    if (geodesic) {
        std::vector<double> xs(n), ys(n);
        for (std::size_t i = 0; i < n; ++i) xs[i] = v[i].x, ys[i] = v[i].y;
        // All vertices are converted in one batch. A single failure aborts the whole table with
        // the first reason, since geodesic measures need every vertex.
        const auto batch = utils::convert_points(grid, 4326, xs, ys);
        if (batch.failure_count)
            throw utils::CoordinateTransformError(QStringLiteral("EPSG:%1").arg(grid), QStringLiteral("EPSG:4326"),
                                                  batch.reasons.front().second);
        // The converted values are stored with longitude in x and latitude in y, the order the
        // geod_inverse call below reads them in.
        for (std::size_t i = 0; i < n; ++i) lonlat.push_back({xs[i], ys[i]});
    }

    // Signed area tells the ring's turn, so interior angles are measured inside.
    double twice_area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Coord& a = v[i];
        const Coord& b = v[(i + 1) % n];
        // The shoelace sum is taken relative to v[0], which keeps the products small with large
        // grid coordinates. The square (0,0), (10,0), (10,10), (0,10) sums to 200:
        // counter-clockwise, area 100.
        twice_area += (a.x - v[0].x) * (b.y - v[0].y) - (b.x - v[0].x) * (a.y - v[0].y);
    }
    const bool counter_clockwise = twice_area > 0;

    out.rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        TechnicalRow row;
        row.vertex = names[i];
        row.position = v[i];
        // Row i carries side i→i+1, so the last row of an open line has no side.
        if (i < sides) {
            const std::size_t j = (i + 1) % n;
            row.side = side_name(i, n, names);
            if (geodesic) {
                double s12 = 0, azi1 = 0, azi2 = 0;
                // geod_inverse takes latitude before longitude. azi1 is the forward azimuth at the
                // start, which runs from -180 to 180 and is normalised to 0..360.
                geod_inverse(&utils::wgs84_geodesic(), lonlat[i].y, lonlat[i].x, lonlat[j].y, lonlat[j].x, &s12, &azi1,
                             &azi2);
                row.distance = s12;
                row.azimuth = normalised(azi1);
            } else {
                row.distance = std::hypot(v[j].x - v[i].x, v[j].y - v[i].y);
                row.azimuth = grid_azimuth(v[i], v[j]);
            }
            out.perimeter += row.distance;
        }
        // A crossing ring has no inside to measure an angle in.
        if (closed && n >= 3 && !check.crossing) {
            const Coord& p = v[(i + n - 1) % n];
            const Coord& q = v[(i + 1) % n];
            const double to_prev = std::atan2(p.y - v[i].y, p.x - v[i].x) * 180.0 / std::numbers::pi;
            const double to_next = std::atan2(q.y - v[i].y, q.x - v[i].x) * 180.0 / std::numbers::pi;
            // In the counter-clockwise square at (10,0), the previous vertex lies at 180° and the
            // next at 90°, so the interior angle is 180 − 90 = 90. A clockwise ring swaps the
            // order.
            row.interior_angle = normalised(counter_clockwise ? to_prev - to_next : to_next - to_prev);
        }
        out.rows.push_back(std::move(row));
    }
    // `flagged` indices refer to kept vertices, the same numbering as the rows.
    for (std::size_t i : check.flagged) out.rows[i].flagged = true;
    if (closed && n >= 3 && !check.crossing)
        out.area = geodesic ? utils::calculate_area_geographic(lonlat) : std::fabs(twice_area) / 2.0;
    return out;
}

QString angle_text(double degrees) {
    // Rounding to whole seconds before the split lets 59.6″ carry: 10.99999° rounds to 39600 s,
    // which gives 11°00′00″. The sign is dropped.
    long long seconds = std::llround(std::fabs(degrees) * 3600.0);
    const long long d = seconds / 3600;
    seconds %= 3600;
    return QStringLiteral("%1°%2′%3″")
        .arg(d)
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString bearing_text(double azimuth) {
    // Rounded first, so 89°59′59.9″ is N 90°00′00″ E rather than a south bearing of 0.
    const double a = normalised(std::round(normalised(azimuth) * 3600.0) / 3600.0);
    // Quadrants run clockwise from north: 135 is written S 45°00′00″ E, and 300 is N 60°00′00″ O.
    if (a <= 90.0) return QStringLiteral("N %1 E").arg(angle_text(a));
    if (a <= 180.0) return QStringLiteral("S %1 E").arg(angle_text(180.0 - a));
    if (a <= 270.0) return QStringLiteral("S %1 O").arg(angle_text(a - 180.0));
    return QStringLiteral("N %1 O").arg(angle_text(360.0 - a));
}

namespace {

// The international foot and acre exactly: the table's last figures must hold.
constexpr double kFoot = 0.3048;
// One acre is 43560 square international feet.
constexpr double kAcre = 4046.8564224;

QString length_text(double metres, Units units) {
    // Three decimals in either unit: 100 m in feet is 328.084.
    return utils::format_fixed(units == Units::Metric ? metres : metres / kFoot, 3);
}

}  // namespace

QStringList technical_row_cells(const TechnicalTable& t, const TechnicalRow& r, Units units) {
    QStringList f = {r.vertex, r.side};
    // A row without a side gets three empty cells, so its later columns stay aligned with the
    // header.
    if (r.side.isEmpty()) f << QString() << QString() << QString();
    else f << length_text(r.distance, units) << angle_text(r.azimuth) << bearing_text(r.azimuth);
    // The interior-angle column exists only for closed tables, matching the header built in
    // technical_table_cells.
    if (t.closed) f << (r.interior_angle ? angle_text(*r.interior_angle) : QString());
    f << utils::format_fixed(r.position.x, 3) << utils::format_fixed(r.position.y, 3);
    return f;
}

TechnicalCells technical_table_cells(const TechnicalTable& t, Units units) {
    const bool metric = units == Units::Metric;
    const auto length = [&](double metres) { return length_text(metres, units); };
    TechnicalCells out;
    out.header = {QStringLiteral("Vértice"), QStringLiteral("Lado"),
                  metric ? QStringLiteral("Distancia (m)") : QStringLiteral("Distancia (ft)"), QStringLiteral("Azimut"),
                  QStringLiteral("Rumbo")};
    if (t.closed) out.header << QStringLiteral("Ángulo interno");
    out.header << QStringLiteral("Este") << QStringLiteral("Norte");
    out.rows.reserve(static_cast<qsizetype>(t.rows.size()));
    for (const TechnicalRow& r : t.rows) out.rows << technical_row_cells(t, r, units);
    const QString unit = metric ? QStringLiteral("m") : QStringLiteral("ft");
    // The closed tables label this total Perímetro, the open ones Longitud.
    out.totals << std::pair{QStringLiteral("%1 (%2)").arg(t.closed ? QStringLiteral("Perímetro") : QStringLiteral("Longitud"), unit),
                            length(t.perimeter)};
    // With an area, it is given in m² and hectares (/10000) or in ft² and acres. A closed table
    // with rows but no area, after a crossing or with fewer than three vertices, shows a dash.
    if (t.area) {
        if (metric) {
            out.totals << std::pair{QStringLiteral("Área (m²)"), utils::format_fixed(*t.area, 3)};
            out.totals << std::pair{QStringLiteral("Área (ha)"), utils::format_fixed(*t.area / 10000.0, 4)};
        } else {
            out.totals << std::pair{QStringLiteral("Área (ft²)"),
                                    utils::format_fixed(*t.area / (kFoot * kFoot), 3)};
            out.totals << std::pair{QStringLiteral("Área (acres)"), utils::format_fixed(*t.area / kAcre, 4)};
        }
    } else if (t.closed && !t.rows.empty()) {
        out.totals << std::pair{QStringLiteral("Área"), QStringLiteral("—")};
    }
    out.warnings = t.warnings;
    return out;
}

namespace {

// A field quoted only when it holds the separator, a quote or a line break.
QString join_fields(const QStringList& fields, QChar sep) {
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields) {
        // Inner quotes are doubled, so a"b is written "a""b".
        if (f.contains(sep) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')))
            out << QLatin1Char('"') + QString(f).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        else
            out << f;
    }
    return out.join(sep);
}

}  // namespace

QString technical_table_text(const TechnicalTable& t, Units units, QChar sep) {
    const TechnicalCells cells = technical_table_cells(t, units);
    QStringList lines = {join_fields(cells.header, sep)};
    for (const QStringList& row : cells.rows) lines << join_fields(row, sep);
    for (const auto& [label, value] : cells.totals) lines << join_fields({label, value}, sep);
    for (const QString& w : cells.warnings) lines << join_fields({w}, sep);
    // The final newline ends the last line like every other.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString technical_tables_text(std::span<const TechnicalTable> tables, Units units, QChar sep) {
    QStringList blocks;
    for (const TechnicalTable& t : tables)
        blocks << (t.name.isEmpty() ? QString() : join_fields({t.name}, sep) + QLatin1Char('\n')) +
                      technical_table_text(t, units, sep);
    return blocks.join(QLatin1Char('\n'));
}

std::vector<TechnicalTable> feature_technical_tables(const std::vector<Feature>& features, std::span<const RowKey> keys,
                                                     std::span<const QString> ids, int grid, bool geodesic) {
    std::unordered_map<RowKey, QString> id_of;
    id_of.reserve(keys.size());
    // Keys and IDs are paired by index, up to the shorter of the two lists.
    for (std::size_t i = 0; i < keys.size() && i < ids.size(); ++i) id_of.emplace(keys[i], ids[i]);
    std::vector<TechnicalTable> out;
    for (const Feature& f : features) {
        // Points and features without coordinates have no sides to tabulate.
        if (f.type == GeometryKind::Point || !f.coords) continue;
        // A line with the same outline as a polygon is skipped, so the outline is not listed
        // twice.
        if (line_repeats_polygon(f, features)) continue;
        const bool polygon = f.type == GeometryKind::Polygon;
        const QString base = QStringLiteral("%1 %2").arg(polygon ? QStringLiteral("Polígono") : QStringLiteral("Línea"),
                                                         f.name.isEmpty() ? QString::number(f.id) : f.name);
        const std::vector<bool> holes = polygon ? hole_rings(f) : std::vector<bool>(ring_count(f), false);
        const std::size_t rings = ring_count(f);
        // The ID lookup goes through each vertex's row key, the same way vertex names are found
        // below.
        const std::optional<RingsMeeting> met =
            polygon ? rings_meeting(f, [&](const Feature& g, std::size_t i) {
                const auto found = g.row_keys && i < g.row_keys->size() ? id_of.find((*g.row_keys)[i]) : id_of.end();
                return found != id_of.end() ? found->second : QString();
            })
                    : std::nullopt;
        // Where this feature's tables start in `out`, so the loop below can reach all of them.
        const std::size_t first_table = out.size();
        for (std::size_t r = 0; r < rings; ++r) {
            const auto [begin, end] = ring_range(f, r);
            std::vector<QString> names;
            names.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                const auto found = f.row_keys && i < f.row_keys->size() ? id_of.find((*f.row_keys)[i]) : id_of.end();
                // A vertex without a known ID gets its 1-based position within the ring.
                names.push_back(found != id_of.end() ? found->second : QString::number(i - begin + 1));
            }
            TechnicalTable t = technical_table(ring(f, r), names, polygon, grid, geodesic);
            if (met && (r == met->ring_a || r == met->ring_b)) {
                const QString side = r == met->ring_a ? met->side_a : met->side_b;
                // Sides are matched by name, so every row of the ring whose side has the crossing
                // side's name is flagged.
                for (TechnicalRow& row : t.rows) row.flagged = row.flagged || row.side == side;
            }
            t.hole = polygon && holes[r];
            t.name = base;
            if (rings > 1)
                t.name += QStringLiteral(" · %1 %2").arg(t.hole ? QStringLiteral("hueco")
                                                               : polygon ? QStringLiteral("anillo")
                                                                         : QStringLiteral("parte"))
                              .arg(r + 1);
            out.push_back(std::move(t));
        }
        // Rings through one another leave no inside to measure: no ring of the polygon has an area.
        if (met) {
            // The warning goes on the first table of the feature only.
            out[first_table].warnings << met->warning;
            for (std::size_t k = first_table; k < out.size(); ++k) out[k].area.reset();
        }
    }
    return out;
}

std::optional<RingsMeeting> rings_meeting(const Feature& polygon,
                                          const std::function<QString(const Feature&, std::size_t)>& id_at) {
    const std::size_t rings = ring_count(polygon);
    // A single ring has no other ring to cross.
    if (rings < 2) return std::nullopt;
    std::vector<std::span<const Coord>> spans;
    spans.reserve(rings);
    for (std::size_t r = 0; r < rings; ++r) spans.push_back(ring(polygon, r));
    const auto found = rings_crossing(spans);
    if (!found) return std::nullopt;
    const auto name = [&](std::size_t r, std::size_t i) {
        const std::size_t begin = ring_range(polygon, r).first;
        // `id_at` takes an index into the whole feature's coordinates, hence begin + i.
        const QString id = id_at(polygon, begin + i).trimmed();
        return id.isEmpty() ? QString::number(i + 1) : id;
    };
    const auto side = [&](std::size_t r, std::size_t i) {
        return QStringLiteral("%1-%2").arg(name(r, i), name(r, (i + 1) % spans[r].size()));
    };
    RingsMeeting out;
    out.ring_a = found->ring_a;
    out.ring_b = found->ring_b;
    out.side_a = side(found->ring_a, found->side_a);
    out.side_b = side(found->ring_b, found->side_b);
    out.warning = QStringLiteral("Los anillos del polígono se cruzan: lados %1 y %2").arg(out.side_a, out.side_b);
    return out;
}

bool line_repeats_polygon(const Feature& line, const std::vector<Feature>& features) {
    if (line.type != GeometryKind::Polyline || !line.coords) return false;
    return std::any_of(features.begin(), features.end(), [&](const Feature& g) {
        // Either the same shared coordinate list or equal contents, and the same ring starts.
        return g.type == GeometryKind::Polygon && g.coords && (g.coords == line.coords || *g.coords == *line.coords) &&
               g.ring_starts == line.ring_starts;
    });
}

std::optional<double> tables_area(std::span<const TechnicalTable> tables) {
    std::optional<double> total;
    for (const TechnicalTable& t : tables) {
        if (!t.closed) continue;
        // Open tables are ignored. Any closed table without an area leaves the whole total
        // unknown, and with no closed table the result is also nullopt.
        if (!t.area) return std::nullopt;
        // Holes subtract: an outer ring of 1000 with a hole of 200 gives 800.
        total = total.value_or(0.0) + (t.hole ? -*t.area : *t.area);
    }
    return total;
}

double tables_perimeter(std::span<const TechnicalTable> tables) {
    const bool polygons = std::any_of(tables.begin(), tables.end(), [](const TechnicalTable& t) { return t.closed; });
    double total = 0;
    for (const TechnicalTable& t : tables)
        if (t.closed == polygons) total += t.perimeter;
    return total;
}

}  // namespace terravant::core
