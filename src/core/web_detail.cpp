#include "core/web_detail.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_set>

#include "core/exceptions.h"
#include "utils/proj.h"

namespace terravant::core {

namespace {

// Leaflet's spherical Mercator: the equator is 256 · 2^zoom pixels long.
constexpr double kEquatorMetres = 40075016.686;
// Near the view: the view and half its size on each side, as the page's canvas draws it.
constexpr double kNearPad = 0.5;
// Far from the view a side may stray from the true outline by 1/kFarRatio of its
// distance: out of sight now, and close enough when the user pans there before the
// next answer.
constexpr double kFarRatio = 64.0;
// Without a view, the features' extent is shown this many pixels wide.
constexpr double kOverviewPixels = 1000.0;
// A failed or very wide view never asks for more than this many pixels across the features.
constexpr double kMaxPixelsAcross = 4000.0;

struct Box {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;

    void extend(const Coord& c) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
    }
    bool valid() const { return x0 <= x1 && y0 <= y1; }
    bool contains(const Coord& c) const { return c.x >= x0 && c.x <= x1 && c.y >= y0 && c.y <= y1; }
    double distance(const Coord& c) const {
        const double dx = std::max({x0 - c.x, 0.0, c.x - x1});
        const double dy = std::max({y0 - c.y, 0.0, c.y - y1});
        return std::hypot(dx, dy);
    }
    double extent() const { return valid() ? std::max(x1 - x0, y1 - y0) : 0.0; }
};

// Where and how finely the features are reduced, in UTM metres.
struct Plan {
    bool everywhere_near = true;
    Box near;
    Box view;
    double pixel = 0;      // one pixel at the view's zoom
    double tolerance = 0;  // the gap below which near vertices merge; 0 keeps them all
    double view_tolerance = 0;  // the same in the view itself
    double far_base = 0;   // half the near box's diagonal

    bool is_near(const Coord& c) const { return everywhere_near || near.contains(c); }
    bool in_view(const Coord& c) const { return everywhere_near || view.contains(c); }
    double far_tolerance(const Coord& c) const {
        return std::max(pixel, (near.distance(c) + far_base) / kFarRatio);
    }
};

std::optional<Box> utm_box(const UtmZone& zone, double south, double west, double north, double east) {
    try {
        const auto box = utils::get_transformer(4326, zone.epsg()).transform_bounds({west, south, east, north});
        if (!box || !std::isfinite(box->west) || !std::isfinite(box->east) || !std::isfinite(box->south) ||
            !std::isfinite(box->north))
            return std::nullopt;
        Box out;
        out.x0 = box->west;
        out.x1 = box->east;
        out.y0 = box->south;
        out.y1 = box->north;
        if (!out.valid()) return std::nullopt;
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Plan make_plan(const Box& features, const UtmZone& zone, const std::optional<PageView>& view) {
    Plan plan;
    const double extent = features.extent();
    plan.pixel = extent / kOverviewPixels;
    if (view && view->usable()) {
        const double lat = std::clamp((view->south + view->north) / 2.0, -85.0, 85.0);
        plan.pixel = kEquatorMetres * std::cos(lat * M_PI / 180.0) / (256.0 * std::pow(2.0, view->zoom));
        const double dlat = (view->north - view->south) * kNearPad;
        const double dlon = (view->east - view->west) * kNearPad;
        const double south = std::max(view->south - dlat, -89.9), north = std::min(view->north + dlat, 89.9);
        const double west = view->west - dlon, east = view->east + dlon;
        // UTM is no grid for a view of half the world: such a view sees the features whole.
        if (east - west <= 60.0) {
            const double vlat = (view->north - view->south) * 0.05, vlon = (view->east - view->west) * 0.05;
            const auto near = utm_box(zone, south, west, north, east);
            const auto seen = utm_box(zone, std::max(view->south - vlat, -89.9), view->west - vlon,
                                      std::min(view->north + vlat, 89.9), view->east + vlon);
            if (near && seen) {
                plan.everywhere_near = false;
                plan.near = *near;
                plan.view = *seen;
                plan.far_base = std::hypot(near->x1 - near->x0, near->y1 - near->y0) / 2.0;
            }
        }
    }
    if (plan.everywhere_near) plan.pixel = std::max(plan.pixel, extent / kMaxPixelsAcross);
    if (!(plan.pixel > 0) || !std::isfinite(plan.pixel)) plan.pixel = 0;
    plan.tolerance = plan.pixel;
    plan.view_tolerance = plan.pixel;
    return plan;
}

// Indices of run [b, e) of `c` to keep, appended to `keep`.
void reduce_run(const CoordList& c, std::size_t b, std::size_t e, const Plan& plan, bool ring,
                std::vector<std::uint32_t>& keep) {
    const std::size_t start = keep.size();
    if (e - b <= 2) {
        for (std::size_t i = b; i < e; ++i) keep.push_back(std::uint32_t(i));
        return;
    }
    const auto finite = [](const Coord& v) { return std::isfinite(v.x) && std::isfinite(v.y); };
    keep.push_back(std::uint32_t(b));
    Coord last = c[b];
    bool have_last = finite(last);
    bool was_near = plan.is_near(c[b]);
    for (std::size_t i = b + 1; i < e; ++i) {
        const Coord& v = c[i];
        if (!finite(v)) {
            keep.push_back(std::uint32_t(i));  // the transform leaves it out and counts it
            continue;
        }
        const bool near = plan.is_near(v);
        if (i + 1 == e || near != was_near || !have_last) {
            // Both ends of a side that crosses into the view: the view shows it exactly.
            if (near != was_near && keep.back() != i - 1) keep.push_back(std::uint32_t(i - 1));
            keep.push_back(std::uint32_t(i));
            last = v;
            have_last = true;
        } else {
            const double tolerance =
                !near ? plan.far_tolerance(v) : plan.in_view(v) ? plan.view_tolerance : plan.tolerance;
            const double dx = v.x - last.x, dy = v.y - last.y;
            if (tolerance <= 0 || dx * dx + dy * dy >= tolerance * tolerance) {
                keep.push_back(std::uint32_t(i));
                last = v;
            }
        }
        was_near = near;
    }
    // A ring shrunk to a side stays a ring: its thirds come back.
    const std::size_t n = e - b;
    if (ring && keep.size() - start < 3) {
        keep.push_back(std::uint32_t(b + n / 3));
        keep.push_back(std::uint32_t(b + 2 * n / 3));
        std::sort(keep.begin() + std::ptrdiff_t(start), keep.end());
        keep.erase(std::unique(keep.begin() + std::ptrdiff_t(start), keep.end()), keep.end());
    }
}

}  // namespace

bool PageView::usable() const {
    return std::isfinite(south) && std::isfinite(west) && std::isfinite(north) && std::isfinite(east) &&
           std::isfinite(zoom) && south < north && west < east && south >= -90 && north <= 90 && zoom >= 0 &&
           zoom <= 30;
}

std::size_t web_vertex_count(const CoordinateManager& manager) {
    std::size_t n = 0;
    for (const Feature& f : manager.get_features()) {
        if (!f.coords) continue;
        n += f.type == GeometryKind::Point ? std::min<std::size_t>(1, f.coords->size()) : f.coords->size();
    }
    return n;
}

ViewDetail web_features_for_view(const CoordinateManager& manager, const UtmZone& zone,
                                 const std::optional<PageView>& view, std::size_t full_limit) {
    if (zone.zone < 1 || zone.zone > 60)
        throw ValueError(QStringLiteral("Zona UTM fuera de rango (1 a 60): %1").arg(zone.zone));
    const auto& features = manager.get_features();
    ViewDetail out;
    if (view) out.seq = view->seq;

    Box extent;
    for (const Feature& f : features) {
        if (!f.coords || f.coords->empty()) continue;
        if (f.type == GeometryKind::Point) {
            extent.extend(f.coords->front());
        } else {
            for (const Coord& c : *f.coords) extent.extend(c);
        }
    }
    Plan plan = make_plan(extent, zone, view);

    // How many vertices lie near the view and in it. An outline list shared by the line
    // and the polygon is one set of rows; the points are the rows again.
    std::size_t near_count = 0, view_count = 0, outline_in_view = 0, points_in_view = 0;
    std::unordered_set<const CoordList*> counted;
    for (const Feature& f : features) {
        if (!f.coords || f.coords->empty()) continue;
        if (f.type == GeometryKind::Point) {
            const Coord& c = f.coords->front();
            ++out.vertices;
            if (plan.is_near(c)) ++near_count;
            if (plan.in_view(c)) ++points_in_view;
            continue;
        }
        out.vertices += f.coords->size();
        const bool first = counted.insert(f.coords.get()).second;
        for (const Coord& c : *f.coords) {
            if (!plan.is_near(c)) continue;
            ++near_count;
            if (plan.in_view(c)) {
                ++view_count;
                if (first) ++outline_in_view;
            }
        }
    }
    view_count += points_in_view;
    out.in_view = std::max(outline_in_view, points_in_view);
    if (near_count <= full_limit) plan.tolerance = 0;
    if (view_count <= full_limit) plan.view_tolerance = 0;
    out.full = plan.view_tolerance <= 0;

    // The vertices kept, feature by feature, then placed in WGS 84 in one batch.
    struct Kept {
        const Feature* feature;
        std::vector<std::uint32_t> indices;
        std::vector<std::size_t> ring_starts;  // positions in `indices`
    };
    std::vector<Kept> kept;
    kept.reserve(features.size());
    std::unordered_set<std::uint64_t> point_cells;
    const auto cell_of = [&plan](const Coord& c) {
        const double ox = plan.everywhere_near ? 0.0 : plan.near.x0, oy = plan.everywhere_near ? 0.0 : plan.near.y0;
        const auto ix = static_cast<std::int64_t>(std::floor((c.x - ox) / plan.pixel));
        const auto iy = static_cast<std::int64_t>(std::floor((c.y - oy) / plan.pixel));
        return (std::uint64_t(ix) << 32) ^ std::uint64_t(std::uint32_t(iy));
    };
    for (const Feature& f : features) {
        if (!f.coords || f.coords->empty()) continue;
        Kept k{&f, {}, {}};
        const CoordList& c = *f.coords;
        if (f.type == GeometryKind::Point) {
            const Coord& p = c.front();
            // Out of sight, or a pixel already holding a point: the page gets it when it looks there.
            if (!plan.is_near(p)) continue;
            const bool merge = plan.in_view(p) ? plan.view_tolerance > 0 : plan.tolerance > 0;
            if (merge && std::isfinite(p.x) && std::isfinite(p.y) && !point_cells.insert(cell_of(p)).second)
                continue;
            k.indices.push_back(0);
        } else {
            const bool ring = f.type == GeometryKind::Polygon;
            std::size_t b = 0;
            for (std::size_t r = 0; r <= f.ring_starts.size(); ++r) {
                const std::size_t e = r < f.ring_starts.size() ? std::min<std::size_t>(f.ring_starts[r], c.size())
                                                               : c.size();
                if (e <= b) continue;
                if (!k.indices.empty()) k.ring_starts.push_back(k.indices.size());
                reduce_run(c, b, e, plan, ring, k.indices);
                b = e;
            }
        }
        kept.push_back(std::move(k));
    }

    std::vector<double> xs, ys;
    for (const Kept& k : kept)
        for (const std::uint32_t i : k.indices) {
            xs.push_back((*k.feature->coords)[i].x);
            ys.push_back((*k.feature->coords)[i].y);
        }
    const auto batch = utils::convert_points(zone.epsg(), 4326, xs, ys);

    std::vector<RowKey> point_keys, outline_keys;
    bool has_points = false, has_outlines = false;
    for (const Feature& f : features) (f.type == GeometryKind::Point ? has_points : has_outlines) = true;
    std::size_t at = 0;
    for (const Kept& k : kept) {
        const Feature& f = *k.feature;
        WebFeature web;
        web.id = f.id;
        web.geometry = f.type == GeometryKind::Point      ? WebGeometry::Point
                       : f.type == GeometryKind::Polyline ? WebGeometry::LineString
                                                          : WebGeometry::Polygon;
        const std::vector<RowKey>* keys =
            f.row_keys && f.row_keys->size() >= f.coords->size() ? f.row_keys.get() : nullptr;
        std::size_t next_ring = 0;
        for (std::size_t j = 0; j < k.indices.size(); ++j, ++at) {
            if (next_ring < k.ring_starts.size() && k.ring_starts[next_ring] == j) {
                if (!web.lonlat.empty() && (web.ring_starts.empty() || web.ring_starts.back() != web.lonlat.size()))
                    web.ring_starts.push_back(web.lonlat.size());
                ++next_ring;
            }
            if (batch.failed[at] || !std::isfinite(xs[at]) || !std::isfinite(ys[at])) {
                ++out.set.dropped_vertices;
                continue;
            }
            web.lonlat.push_back({xs[at], ys[at]});
            if (keys) {
                const RowKey key = (*keys)[k.indices[j]];
                web.row_keys.push_back(web_row_key(key));
                (f.type == GeometryKind::Point ? point_keys : outline_keys).push_back(key);
            }
        }
        out.sent += web.lonlat.size();
        if (!web.lonlat.empty()) out.set.features.push_back(std::move(web));
    }
    const auto sorted = [](std::vector<RowKey>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    sorted(point_keys);
    sorted(outline_keys);
    // A row drawn as a point and as an outline vertex is on the page only when both are.
    if (has_points && has_outlines)
        std::set_intersection(point_keys.begin(), point_keys.end(), outline_keys.begin(), outline_keys.end(),
                              std::back_inserter(out.sent_keys));
    else
        out.sent_keys = has_points ? std::move(point_keys) : std::move(outline_keys);
    return out;
}

QByteArray feature_detail_json(const ViewDetail& detail) {
    QByteArray json = feature_collection_json(detail.set.features);
    json.chop(1);  // the collection's closing brace
    json += R"(,"detail":{"seq":)" + QByteArray::number(qint64(detail.seq)) + R"(,"full":)" +
            (detail.full ? "true" : "false") + R"(,"in_view":)" + QByteArray::number(quint64(detail.in_view)) +
            R"(,"vertices":)" + QByteArray::number(quint64(detail.vertices)) + R"(,"sent":)" +
            QByteArray::number(quint64(detail.sent)) + "}}";
    return json;
}

}  // namespace terravant::core
