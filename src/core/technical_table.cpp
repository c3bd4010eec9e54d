#include "core/technical_table.h"

#include <geodesic.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/exceptions.h"
#include "utils/measurements.h"
#include "utils/number_text.h"
#include "utils/proj.h"

namespace terravant::core {

namespace {

using utils::Coord;

double normalised(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    return d >= 360.0 ? 0.0 : d;
}

double grid_azimuth(const Coord& a, const Coord& b) {
    return normalised(std::atan2(b.x - a.x, b.y - a.y) * 180.0 / std::numbers::pi);
}

double cross(const Coord& o, const Coord& a, const Coord& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool on_segment(const Coord& p, const Coord& q, const Coord& r) {
    return std::min(p.x, r.x) <= q.x && q.x <= std::max(p.x, r.x) && std::min(p.y, r.y) <= q.y &&
           q.y <= std::max(p.y, r.y);
}

bool segments_intersect(const Coord& p1, const Coord& p2, const Coord& q1, const Coord& q2) {
    const double d1 = cross(q1, q2, p1), d2 = cross(q1, q2, p2), d3 = cross(p1, p2, q1), d4 = cross(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    if (d1 == 0 && on_segment(q1, p1, q2)) return true;
    if (d2 == 0 && on_segment(q1, p2, q2)) return true;
    if (d3 == 0 && on_segment(p1, q1, p2)) return true;
    if (d4 == 0 && on_segment(p1, q2, p2)) return true;
    return false;
}

QString side_name(std::size_t i, std::size_t n, const std::vector<QString>& ids) {
    return QStringLiteral("%1-%2").arg(ids[i], ids[(i + 1) % n]);
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> first_crossing(std::span<const Coord> v, bool closed) {
    const std::size_t n = v.size();
    const std::size_t sides = closed ? n : (n > 0 ? n - 1 : 0);
    if (sides < 3) return std::nullopt;
    // Sides binned on a grid about as fine as there are sides, so only neighbours meet.
    double x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (const Coord& c : v) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    const double cells = std::max(1.0, std::floor(std::sqrt(static_cast<double>(sides))));
    const double w = std::max((x1 - x0) / cells, 1e-9), h = std::max((y1 - y0) / cells, 1e-9);
    const auto cell_of = [&](double x, double y) {
        const auto cx = static_cast<long long>(std::min(cells - 1, std::floor((x - x0) / w)));
        const auto cy = static_cast<long long>(std::min(cells - 1, std::floor((y - y0) / h)));
        return std::pair{cx, cy};
    };
    const auto columns = static_cast<long long>(cells);
    std::vector<std::vector<std::size_t>> grid(static_cast<std::size_t>(columns * columns));
    const auto key = [&](long long cx, long long cy) { return static_cast<std::size_t>(cx * columns + cy); };
    for (std::size_t i = 0; i < sides; ++i) {
        const Coord& a = v[i];
        const Coord& b = v[(i + 1) % n];
        const auto [ax, ay] = cell_of(std::min(a.x, b.x), std::min(a.y, b.y));
        const auto [bx, by] = cell_of(std::max(a.x, b.x), std::max(a.y, b.y));
        for (long long cx = ax; cx <= bx; ++cx)
            for (long long cy = ay; cy <= by; ++cy) grid[key(cx, cy)].push_back(i);
    }
    std::optional<std::pair<std::size_t, std::size_t>> best;
    for (const auto& list : grid)
        for (std::size_t s = 0; s < list.size(); ++s)
            for (std::size_t t = s + 1; t < list.size(); ++t) {
                const std::size_t i = std::min(list[s], list[t]), j = std::max(list[s], list[t]);
                // Neighbouring sides share a vertex by construction.
                if (j == i + 1 || (closed && i == 0 && j == sides - 1)) continue;
                if (best && std::pair{i, j} >= *best) continue;
                if (segments_intersect(v[i], v[(i + 1) % n], v[j], v[(j + 1) % n])) best = std::pair{i, j};
            }
    return best;
}

TechnicalTable technical_table(std::span<const Coord> vertices, std::span<const QString> ids, bool closed, int grid,
                               bool geodesic) {
    TechnicalTable out;
    out.closed = closed;
    out.geodesic = geodesic;
    // Repeated consecutive vertices make sides of no length and no direction.
    std::vector<Coord> v;
    std::vector<QString> names;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const QString id = i < ids.size() && !ids[i].trimmed().isEmpty() ? ids[i].trimmed() : QString::number(i + 1);
        if (!v.empty() && vertices[i] == v.back()) {
            out.warnings << QStringLiteral("Vértice repetido: %1 repite a %2 (lado de longitud cero)").arg(id, names.back());
            continue;
        }
        v.push_back(vertices[i]);
        names.push_back(id);
    }
    if (closed && v.size() > 1 && v.front() == v.back()) {
        v.pop_back();
        names.pop_back();
    }
    const std::size_t n = v.size();
    if (n == 0) return out;
    const std::size_t sides = closed ? (n >= 3 ? n : 0) : n - 1;

    std::vector<Coord> lonlat;
    if (geodesic) {
        std::vector<double> xs(n), ys(n);
        for (std::size_t i = 0; i < n; ++i) xs[i] = v[i].x, ys[i] = v[i].y;
        const auto batch = utils::convert_points(grid, 4326, xs, ys);
        if (batch.failure_count)
            throw utils::CoordinateTransformError(QStringLiteral("EPSG:%1").arg(grid), QStringLiteral("EPSG:4326"),
                                                  batch.reasons.front().second);
        for (std::size_t i = 0; i < n; ++i) lonlat.push_back({xs[i], ys[i]});
    }

    // Signed area tells the ring's turn, so interior angles are measured inside.
    double twice_area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Coord& a = v[i];
        const Coord& b = v[(i + 1) % n];
        twice_area += (a.x - v[0].x) * (b.y - v[0].y) - (b.x - v[0].x) * (a.y - v[0].y);
    }
    const bool counter_clockwise = twice_area > 0;

    out.rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        TechnicalRow row;
        row.vertex = names[i];
        row.position = v[i];
        if (i < sides) {
            const std::size_t j = (i + 1) % n;
            row.side = side_name(i, n, names);
            if (geodesic) {
                double s12 = 0, azi1 = 0, azi2 = 0;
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
        if (closed && n >= 3) {
            const Coord& p = v[(i + n - 1) % n];
            const Coord& q = v[(i + 1) % n];
            const double to_prev = std::atan2(p.y - v[i].y, p.x - v[i].x) * 180.0 / std::numbers::pi;
            const double to_next = std::atan2(q.y - v[i].y, q.x - v[i].x) * 180.0 / std::numbers::pi;
            row.interior_angle = normalised(counter_clockwise ? to_prev - to_next : to_next - to_prev);
        }
        out.rows.push_back(std::move(row));
    }
    if (closed && n >= 3) {
        if (const auto crossing = first_crossing(v, true)) {
            out.warnings << QStringLiteral("El polígono se cruza a sí mismo: lados %1 y %2")
                                .arg(side_name(crossing->first, n, names), side_name(crossing->second, n, names));
        } else {
            out.area = geodesic ? utils::calculate_area_geographic(lonlat) : std::fabs(twice_area) / 2.0;
        }
    }
    return out;
}

QString angle_text(double degrees) {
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
    if (a <= 90.0) return QStringLiteral("N %1 E").arg(angle_text(a));
    if (a <= 180.0) return QStringLiteral("S %1 E").arg(angle_text(180.0 - a));
    if (a <= 270.0) return QStringLiteral("S %1 O").arg(angle_text(a - 180.0));
    return QStringLiteral("N %1 O").arg(angle_text(360.0 - a));
}

QString technical_table_text(const TechnicalTable& t, QChar sep) {
    QStringList header = {QStringLiteral("Vértice"), QStringLiteral("Lado"), QStringLiteral("Distancia (m)"),
                          QStringLiteral("Azimut"), QStringLiteral("Rumbo")};
    if (t.closed) header << QStringLiteral("Ángulo interno");
    header << QStringLiteral("Este") << QStringLiteral("Norte");
    QStringList lines = {header.join(sep)};
    for (const TechnicalRow& r : t.rows) {
        QStringList f = {r.vertex, r.side};
        if (r.side.isEmpty()) f << QString() << QString() << QString();
        else f << utils::format_fixed(r.distance, 3) << angle_text(r.azimuth) << bearing_text(r.azimuth);
        if (t.closed) f << (r.interior_angle ? angle_text(*r.interior_angle) : QString());
        f << utils::format_fixed(r.position.x, 3) << utils::format_fixed(r.position.y, 3);
        lines << f.join(sep);
    }
    lines << (QStringList{t.closed ? QStringLiteral("Perímetro (m)") : QStringLiteral("Longitud (m)"),
                          utils::format_fixed(t.perimeter, 3)}
                  .join(sep));
    if (t.area) {
        lines << QStringList{QStringLiteral("Área (m²)"), utils::format_fixed(*t.area, 3)}.join(sep);
        lines << QStringList{QStringLiteral("Área (ha)"), utils::format_fixed(*t.area / 10000.0, 4)}.join(sep);
    }
    for (const QString& w : t.warnings) lines << w;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace terravant::core
