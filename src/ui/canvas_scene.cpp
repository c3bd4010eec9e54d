#include "ui/canvas_scene.h"

#include <QCoreApplication>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "core/feature_rings.h"

#include "ui/geometry_builder.h"

namespace terravant::ui {

namespace {

// A canvas item the scene keeps between redraws. Deleted by anyone else (clear()), it
// marks the kept set as gone, so no stale pointer is ever used.
template <class Base>
class Kept : public Base {
public:
    using Base::Base;
    std::shared_ptr<bool> alive;
    ~Kept() override {
        if (alive) *alive = false;
    }
};

// Deleting it ourselves: the kept set stays valid.
template <class Item>
void forget(Item* item) {
    if (auto* kept = dynamic_cast<Kept<Item>*>(item)) kept->alive.reset();
}

template <class Item>
void remove_and_delete(QGraphicsScene& scene, Item* item) {
    scene.removeItem(item);
    forget(item);
    delete item;
}

// Below this many vertices an outline is painted as it is.
constexpr int kDetailedVertices = 2000;

// The cell of a grid of `columns` × `rows` cells of `step` from `origin` that `p` falls
// in, -1 outside it.
std::int64_t grid_cell(const QPointF& origin, double step, int columns, int rows, const QPointF& p) {
    const int c = int((p.x() - origin.x()) / step);
    const int r = int((p.y() - origin.y()) / step);
    if (c < 0 || r < 0 || c >= columns || r >= rows) return -1;
    return std::int64_t(r) * columns + c;
}

// The pixel a point falls in, as scene units of `step` from `origin`.
struct PixelGrid {
    QRectF area;
    double step;
    int columns, rows;
    std::vector<bool> used;
    PixelGrid(const QRectF& r, double s)
        // A grid of at most about 16 million cells, whatever the exposed area.
        : area(r),
          step(std::max(s, std::sqrt(r.width() * r.height() / 16e6))),
          columns(std::max(1, int(std::ceil(r.width() / step)) + 1)),
          rows(std::max(1, int(std::ceil(r.height() / step)) + 1)),
          used(std::size_t(columns) * std::size_t(rows)) {}
    // The pixel `p` falls in, -1 outside the grid.
    std::int64_t cell(const QPointF& p) const { return grid_cell(area.topLeft(), step, columns, rows, p); }
    // True the first time a point of that pixel is met.
    bool first(const QPointF& p) { return take(cell(p)); }
    bool take(std::int64_t at) {
        if (at < 0) return false;
        auto bit = used[std::size_t(at)];
        if (bit) return false;
        bit = true;
        return true;
    }
};

// Sorts keys whose top 32 bits are a cell and whose low 32 bits an index already in
// increasing order: a stable pass per 16 bits of the cell, as the cells need.
void sort_by_cell(std::vector<std::uint64_t>& keys, std::uint64_t cells) {
    if (keys.size() < 65536) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    std::vector<std::uint64_t> other(keys.size());
    for (unsigned shift = 32; shift < 64 && (cells >> (shift - 32)) > 0; shift += 16) {
        std::vector<std::size_t> count(65537, 0);
        for (const std::uint64_t k : keys) ++count[((k >> shift) & 0xFFFF) + 1];
        for (std::size_t d = 1; d < count.size(); ++d) count[d] += count[d - 1];
        for (const std::uint64_t k : keys) other[count[(k >> shift) & 0xFFFF]++] = k;
        keys.swap(other);
    }
}

// Scene units per device pixel for the painter, and the scene rectangle in view.
double scene_per_pixel(const QPainter* painter, const QStyleOptionGraphicsItem* option) {
    const double lod = option->levelOfDetailFromTransform(painter->worldTransform());
    return lod > 0 ? 1.0 / lod : 1.0;
}

// The part of the item the painter can reach: the exposed rectangle, cut to the device
// (a scene rendered to an image exposes the whole item).
QRectF in_view(const QPainter* painter, const QStyleOptionGraphicsItem* option) {
    QRectF out = option->exposedRect;
    if (const QPaintDevice* device = painter->device()) {
        bool invertible = false;
        const QTransform back = painter->worldTransform().inverted(&invertible);
        if (invertible) out &= back.mapRect(QRectF(0, 0, device->width(), device->height()));
    }
    return out;
}

}  // namespace

// An outline bounded by its control points widened by the pen: QGraphicsPathItem finds
// its bounds by stroking the whole path, milliseconds for a 10,000-vertex ring, again on
// every redraw. A long outline is painted from its rings, merging vertices closer than a
// pixel and leaving out the stretches outside the view. Its rings are also kept merged on
// grids of doubling cells (a vertex in the cell of the one before it is left out), so a
// view of the whole outline walks a few thousand vertices; a moved vertex changes only
// the merging next to it.
class OutlineItem : public Kept<QGraphicsPathItem> {
public:
    OutlineItem(const core::Feature& feature, const QPainterPath& path, const QPen& pen) {
        setFlag(ItemUsesExtendedStyleOption);  // the exposed rectangle is what is in view
        set_outline(feature, path, pen);
    }
    void set_outline(const core::Feature& feature, const QPainterPath& path, const QPen& pen) {
        const qreal w = pen.widthF();
        setPen(pen);
        rings_.clear();
        levels_.clear();
        polygon_ = feature.type == core::GeometryKind::Polygon;
        QRectF bounds;
        if (path.elementCount() > kDetailedVertices) {
            // The rings are painted from here; the item keeps no path of its own to copy.
            rings_ = path.toSubpathPolygons();
            setPath(QPainterPath());
            bounds = rings_bounds();
            ring_bounds_ = bounds;
            find_extremes();
            make_levels(bounds);
        } else {
            setPath(path);
            bounds = path.controlPointRect();
        }
        set_bounds(bounds.adjusted(-w, -w, w, w));
        update();
    }
    // Only these vertices of `feature` (indices into its vertex list) moved since the
    // outline was set from it. False when the outline is not kept that way.
    bool move_vertices(const core::Feature& feature, std::span<const std::size_t> moved) {
        if (rings_.isEmpty() || !feature.coords) return false;
        if (std::size_t(rings_.size()) != core::ring_count(feature)) return false;
        const qreal w = pen().widthF();
        bool edge = false;  // a vertex left the rings' bounds or moved off their edge
        for (std::size_t v : moved) {
            if (v >= feature.coords->size()) return false;
            std::size_t r = 0;
            while (r + 1 < core::ring_count(feature) && core::ring_range(feature, r).second <= v) ++r;
            const auto [begin, end] = core::ring_range(feature, r);
            QPolygonF& ring = rings_[qsizetype(r)];
            const qsizetype size = qsizetype(end - begin) + (polygon_ ? 1 : 0);
            if (ring.size() != size) return false;
            const core::Coord c = (*feature.coords)[v];
            const QPointF at(c.x, -c.y);
            const qsizetype i = qsizetype(v - begin);
            const QPointF was = ring[i];
            // A ring's bounding rectangle follows its extremes alone.
            const Extremes& e = extremes_[r];
            edge = edge || was.x() == e.x0 || was.x() == e.x1 || was.y() == e.y0 || was.y() == e.y1 ||
                   at.x() < e.x0 || at.x() > e.x1 || at.y() < e.y0 || at.y() > e.y1;
            ring[i] = at;
            update_levels(r, i);
            // A polygon's ring ends where it begins.
            if (polygon_ && i == 0) {
                ring[size - 1] = at;
                update_levels(r, size - 1);
            }
        }
        if (edge) {
            // Other bounds place the merging grids elsewhere: made again as set_outline makes them.
            find_extremes();
            const QRectF bounds = rings_bounds();
            if (bounds != ring_bounds_) {
                ring_bounds_ = bounds;
                levels_.clear();
                make_levels(bounds);
                set_bounds(bounds.adjusted(-w, -w, w, w));
            }
        }
        if (!levels_as_made()) {
            levels_.clear();
            make_levels(ring_bounds_);
        }
        update();
        return true;
    }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        if (rings_.isEmpty()) {
            QGraphicsPathItem::paint(painter, option, widget);
            return;
        }
        const double tol = scene_per_pixel(painter, option);
        // The coarsest level whose merging stays within a pixel (each level moves the
        // outline by less than its cell's diagonal, all of them by less than three cells).
        std::size_t level = 0;
        while (level < levels_.size() && 3 * levels_[level].step <= tol) ++level;
        const QRectF view = in_view(painter, option).adjusted(-2 * tol, -2 * tol, 2 * tol, 2 * tol);
        QPainterPath shown;
        for (qsizetype r = 0; r < rings_.size(); ++r) {
            const QPolygonF& ring = rings_[r];
            const std::vector<int>* kept = level > 0 ? &levels_[level - 1].kept[std::size_t(r)] : nullptr;
            const std::size_t count = kept ? kept->size() : std::size_t(ring.size());
            QPolygonF run;
            auto flush = [&] {
                if (run.size() > 1) shown.addPolygon(run);
                run.clear();
            };
            for (std::size_t k = 0; k < count; ++k) {
                const QPointF& p = ring[kept ? (*kept)[k] : qsizetype(k)];
                if (run.isEmpty()) {
                    run << p;
                    continue;
                }
                const QPointF& last = run.back();
                // A stretch wholly outside the view is not drawn.
                if (!crosses(last, p, view)) {
                    flush();
                    run << p;
                    continue;
                }
                const bool end = k + 1 == count;
                if (!end && std::abs(p.x() - last.x()) < tol && std::abs(p.y() - last.y()) < tol) continue;
                run << p;
            }
            flush();
        }
        painter->setPen(pen());
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shown);
    }

private:
    struct Level {
        double step = 0;
        std::vector<std::vector<int>> kept;  // per ring, increasing indices into the ring
    };
    void set_bounds(const QRectF& bounds) {
        if (bounds == bounds_) return;
        prepareGeometryChange();
        bounds_ = bounds;
    }
    void find_extremes() {
        extremes_.clear();
        for (const QPolygonF& ring : std::as_const(rings_)) {
            Extremes e;
            if (!ring.isEmpty()) e = {ring[0].x(), ring[0].x(), ring[0].y(), ring[0].y()};
            for (const QPointF& p : ring) {
                e.x0 = std::min(e.x0, p.x());
                e.x1 = std::max(e.x1, p.x());
                e.y0 = std::min(e.y0, p.y());
                e.y1 = std::max(e.y1, p.y());
            }
            extremes_.push_back(e);
        }
    }
    QRectF rings_bounds() const {
        QRectF bounds;
        for (const QPolygonF& ring : std::as_const(rings_)) bounds |= ring.boundingRect();
        return bounds;
    }
    // Whether the side a-b may pass through `view` (its bounding box meets it).
    static bool crosses(const QPointF& a, const QPointF& b, const QRectF& view) {
        return std::max(a.x(), b.x()) >= view.left() && std::min(a.x(), b.x()) <= view.right() &&
               std::max(a.y(), b.y()) >= view.top() && std::min(a.y(), b.y()) <= view.bottom();
    }
    std::pair<std::int64_t, std::int64_t> cell(const QPointF& p, double step) const {
        return {std::int64_t(std::floor((p.x() - origin_.x()) / step)),
                std::int64_t(std::floor((p.y() - origin_.y()) / step))};
    }
    // Whether the vertex at position `j` of a level's list is kept at the next level
    // (`ids` the list, `step` the next level's cell).
    bool keeps(const QPolygonF& ring, const std::vector<int>* ids, std::size_t count, std::size_t j,
               double step) const {
        if (j == 0 || j + 1 == count) return true;  // the ring's ends stay
        const auto id = [&](std::size_t k) { return ids ? (*ids)[k] : int(k); };
        return cell(ring[id(j)], step) != cell(ring[id(j - 1)], step);
    }
    void make_levels(const QRectF& bounds) {
        origin_ = bounds.topLeft();
        const double extent = std::max(bounds.width(), bounds.height());
        qsizetype count = 0;
        for (const QPolygonF& ring : std::as_const(rings_)) count += ring.size();
        for (double step = extent / 1048576.0; step > 0 && step <= extent && count > kDetailedVertices / 2;
             step *= 2) {
            Level next{step, {}};
            count = 0;
            for (qsizetype r = 0; r < rings_.size(); ++r) {
                const std::vector<int>* ids = levels_.empty() ? nullptr : &levels_.back().kept[std::size_t(r)];
                const std::size_t n = ids ? ids->size() : std::size_t(rings_[r].size());
                std::vector<int> kept;
                for (std::size_t j = 0; j < n; ++j)
                    if (keeps(rings_[r], ids, n, j, step)) kept.push_back(ids ? (*ids)[j] : int(j));
                count += qsizetype(kept.size());
                next.kept.push_back(std::move(kept));
            }
            levels_.push_back(std::move(next));
        }
    }
    // Whether the levels are as many as make_levels makes for the vertices they keep: a
    // level follows while the one before it keeps more than half the painted-as-is count.
    bool levels_as_made() const {
        const double extent = std::max(ring_bounds_.width(), ring_bounds_.height());
        qsizetype count = 0;
        for (const QPolygonF& ring : std::as_const(rings_)) count += ring.size();
        std::size_t k = 0;
        for (double step = extent / 1048576.0; step > 0 && step <= extent && count > kDetailedVertices / 2;
             step *= 2, ++k) {
            if (k >= levels_.size()) return false;
            count = 0;
            for (const std::vector<int>& kept : levels_[k].kept) count += qsizetype(kept.size());
        }
        return k == levels_.size();
    }
    // Vertex i of ring r moved: each level decides again for the vertices whose cell or
    // whose predecessor changed, from the finest level up.
    void update_levels(std::size_t r, qsizetype moved) {
        const QPolygonF& ring = rings_[qsizetype(r)];
        std::vector<int> touched{int(moved)};  // vertices whose membership or place changed
        for (std::size_t k = 0; k < levels_.size(); ++k) {
            const std::vector<int>* ids = k == 0 ? nullptr : &levels_[k - 1].kept[r];
            const std::size_t n = ids ? ids->size() : std::size_t(ring.size());
            // Positions in the finer list to decide again: a touched vertex and the one after it.
            std::vector<std::size_t> again;
            for (int v : touched) {
                std::size_t j;
                if (ids) j = std::size_t(std::lower_bound(ids->begin(), ids->end(), v) - ids->begin());
                else j = std::size_t(v);
                if (j < n && (ids ? (*ids)[j] : int(j)) == v) again.push_back(j);
                if (j + (j < n && (ids ? (*ids)[j] : int(j)) == v ? 1 : 0) < n)
                    again.push_back(j + (j < n && (ids ? (*ids)[j] : int(j)) == v ? 1 : 0));
            }
            std::vector<int>& kept = levels_[k].kept[r];
            std::vector<int> changed{int(moved)};
            // A vertex gone from the finer list is gone here too.
            for (int v : touched) {
                const bool present =
                    ids ? std::binary_search(ids->begin(), ids->end(), v) : (v >= 0 && std::size_t(v) < n);
                if (present) continue;
                const auto at = std::lower_bound(kept.begin(), kept.end(), v);
                if (at != kept.end() && *at == v) {
                    kept.erase(at);
                    changed.push_back(v);
                }
            }
            for (std::size_t j : again) {
                const int v = ids ? (*ids)[j] : int(j);
                const bool keep = keeps(ring, ids, n, j, levels_[k].step);
                const auto at = std::lower_bound(kept.begin(), kept.end(), v);
                const bool has = at != kept.end() && *at == v;
                if (keep && !has) kept.insert(at, v);
                else if (!keep && has) kept.erase(at);
                else continue;
                changed.push_back(v);
            }
            touched = std::move(changed);
        }
    }

    QRectF bounds_;
    QRectF ring_bounds_;  // of the rings alone, as the levels were made for
    struct Extremes {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    std::vector<Extremes> extremes_;  // per ring
    bool polygon_ = false;
    QPointF origin_;
    QList<QPolygonF> rings_;
    std::vector<Level> levels_;
};

// Many points as one item: a dot per pixel that holds any, and the labels once few
// enough points are in view to read them.
class PointCloudItem : public Kept<QGraphicsItem> {
public:
    PointCloudItem() { setFlag(ItemUsesExtendedStyleOption); }
    void set_points(std::vector<QPointF> at, std::vector<int> ids, double dot_size, double label_size) {
        at_ = std::move(at);
        ids_ = std::move(ids);
        size_ = dot_size;
        label_size_ = label_size;
        find_extremes();
        set_bounds(bounds_of_points());
        levels_.clear();
        font_ = QFont();
        if (label_size > 0) font_.setPointSizeF(label_size);
        update();
    }
    // Only the points of these vertices moved (the table's points come first, one a
    // vertex); false when the points are not laid out so. The merged levels follow the
    // moved points where they are, so they stay what set_points would make of the points.
    bool move_points(const std::vector<core::Feature>& features, std::span<const std::size_t> moved,
                     double dot_size, double label_size) {
        if (dot_size != size_ || label_size != label_size_) return false;
        std::vector<std::size_t> vertices(moved.begin(), moved.end());
        std::sort(vertices.begin(), vertices.end());
        vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
        for (std::size_t v : vertices) {
            if (v >= at_.size() || v >= features.size()) return false;
            const core::Feature& f = features[v];
            if (f.type != core::GeometryKind::Point || !f.coords || f.coords->size() != 1 || f.id != ids_[v])
                return false;
            const core::Coord c = f.coords->front();
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
        }
        std::vector<std::pair<std::size_t, QPointF>> from;
        bool edge = false;
        for (std::size_t v : vertices) {
            const core::Coord c = features[v].coords->front();
            const QPointF was = at_[v];
            from.emplace_back(v, was);
            edge = edge || was.x() == x0_ || was.x() == x1_ || was.y() == y0_ || was.y() == y1_;
            at_[v] = QPointF(c.x, -c.y);
        }
        // A point that bounded the others may have moved inwards: the extremes are found again.
        if (edge) {
            find_extremes();
        } else {
            for (std::size_t v : vertices) take_extremes(at_[v]);
        }
        const QRectF bounds = bounds_of_points();
        if (bounds != bounds_) {
            // Other bounds, other grids: the levels are made again at the next paint.
            set_bounds(bounds);
            levels_.clear();
        } else if (!levels_.empty()) {
            update_levels(from);
        }
        update();
        return true;
    }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
        const double tol = scene_per_pixel(painter, option);
        const QRectF view = in_view(painter, option).adjusted(-size_, -size_, size_, size_);
        if (levels_.empty() && at_.size() > kDetailedVertices) make_levels();
        // The coarsest level still holding a point within half a pixel of every point.
        const Level* level = nullptr;
        for (const Level& l : levels_)
            if (2 * l.step <= tol) level = &l;
        PixelGrid grid(view, std::max(tol, size_ / 2));
        std::vector<std::size_t> shown;
        if (level) {
            for (std::size_t i : level->kept)
                if (grid.first(at_[i])) shown.push_back(i);
        } else if (const std::optional<std::vector<std::size_t>> near = in_view_cells(view)) {
            for (std::size_t i : *near)
                if (grid.first(at_[i])) shown.push_back(i);
        } else {
            for (std::size_t i = 0; i < at_.size(); ++i)
                if (grid.first(at_[i])) shown.push_back(i);
        }
        painter->setPen(QPen(Qt::red, 0));
        painter->setBrush(Qt::red);
        // Zoomed far out a dot still covers a pixel or two, so every point stays in sight.
        const double dot = std::max(size_, 1.5 * tol);
        const double half = size_ / 2;
        for (std::size_t i : shown)
            painter->drawEllipse(QRectF(at_[i].x() - dot / 2, at_[i].y() - dot / 2, dot, dot));
        // Labels of thousands of points would be one red and blue smear.
        if (shown.size() > 2000) return;
        painter->setPen(Qt::darkBlue);
        painter->setFont(font_);
        for (std::size_t i : shown) {
            const QPointF corner(at_[i].x() + half + 1, at_[i].y() + half + 1);
            painter->drawText(QRectF(corner, QSizeF(size_ * 40, size_ * 8)), Qt::AlignLeft | Qt::AlignTop,
                              QString::number(ids_[i]));
        }
    }

private:
    // Level k keeps, of the points level k - 1 keeps (all points for the first), the one
    // of lowest index in each cell of its grid.
    struct Level {
        double asked = 0;  // the cell size asked for
        double step = 0;   // the grid's own (never finer than 16 million cells allow)
        int columns = 0, rows = 0;
        std::vector<std::size_t> kept;  // increasing indices
        // (cell << 32 | index) of every point of the finer list that falls in the grid,
        // in increasing order: the points of a cell, lowest index first.
        std::vector<std::uint64_t> members;
        std::int64_t cell(const QPointF& origin, const QPointF& p) const {
            return grid_cell(origin, step, columns, rows, p);
        }
    };
    static std::uint64_t key(std::int64_t cell, std::size_t index) { return std::uint64_t(cell) << 32 | index; }
    static std::int64_t cell_of_key(std::uint64_t k) { return std::int64_t(k >> 32); }
    static std::size_t index_of_key(std::uint64_t k) { return std::size_t(k & 0xFFFFFFFFu); }

    void set_bounds(const QRectF& bounds) {
        if (bounds == bounds_) return;
        prepareGeometryChange();
        bounds_ = bounds;
    }
    void find_extremes() {
        if (at_.empty()) return;
        x0_ = x1_ = at_[0].x();
        y0_ = y1_ = at_[0].y();
        for (const QPointF& p : at_) take_extremes(p);
    }
    void take_extremes(const QPointF& p) {
        x0_ = std::min(x0_, p.x());
        x1_ = std::max(x1_, p.x());
        y0_ = std::min(y0_, p.y());
        y1_ = std::max(y1_, p.y());
    }
    QRectF bounds_of_points() const {
        if (at_.empty()) return {};
        // The labels stand right of and below their dots.
        return QRectF(QPointF(x0_, y0_), QPointF(x1_, y1_)).adjusted(-size_, -size_, size_ * 8, size_ * 4);
    }

    // Made at the first paint after the points change as a whole: a commit does not pay for it.
    void make_levels() {
        levels_.clear();
        extend_levels();
    }
    // Coarser levels while the last one keeps more points than are painted as they are.
    void extend_levels() {
        const double extent = std::max(bounds_.width(), bounds_.height());
        std::vector<std::size_t> all;
        if (levels_.empty()) {
            all.resize(at_.size());
            for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        }
        for (double step = levels_.empty() ? extent / 4096 : levels_.back().asked * 2;
             step > 0 && step <= extent && (levels_.empty() ? all : levels_.back().kept).size() > kDetailedVertices;
             step *= 2) {
            const std::vector<std::size_t>& from = levels_.empty() ? all : levels_.back().kept;
            PixelGrid grid(bounds_, step);
            Level level{step, grid.step, grid.columns, grid.rows, {}, {}};
            level.members.reserve(from.size());
            for (std::size_t i : from) {
                const std::int64_t c = grid.cell(at_[i]);
                if (c < 0) continue;
                if (grid.take(c)) level.kept.push_back(i);
                level.members.push_back(key(c, i));
            }
            sort_by_cell(level.members, std::uint64_t(grid.columns) * std::uint64_t(grid.rows));
            levels_.push_back(std::move(level));
        }
    }
    // Zoomed in past every level: the points in the first level's cells that meet `view`,
    // in increasing order, found through its list rather than by a walk over all points.
    // None without levels, or with points the first level does not hold.
    std::optional<std::vector<std::size_t>> in_view_cells(const QRectF& view) const {
        if (levels_.empty() || levels_[0].members.size() != at_.size()) return std::nullopt;
        const Level& level = levels_[0];
        const QPointF origin = bounds_.topLeft();
        const auto column = [&](double x) {
            return std::clamp((x - origin.x()) / level.step, 0.0, double(level.columns - 1));
        };
        const auto row = [&](double y) { return std::clamp((y - origin.y()) / level.step, 0.0, double(level.rows - 1)); };
        const int c0 = int(column(view.left())), c1 = int(column(view.right()));
        const int r0 = int(row(view.top())), r1 = int(row(view.bottom()));
        // Marked in a bit per point, then read in index order: the order the full walk meets them.
        std::vector<std::uint64_t> marks((at_.size() + 63) / 64, 0);
        for (int r = r0; r <= r1; ++r) {
            const std::int64_t first = std::int64_t(r) * level.columns + c0;
            const std::int64_t last = std::int64_t(r) * level.columns + c1;
            auto it = std::lower_bound(level.members.begin(), level.members.end(), key(first, 0));
            for (; it != level.members.end() && cell_of_key(*it) <= last; ++it) {
                const std::size_t i = index_of_key(*it);
                marks[i / 64] |= std::uint64_t(1) << (i % 64);
            }
        }
        std::vector<std::size_t> out;
        for (std::size_t w = 0; w < marks.size(); ++w)
            for (std::uint64_t bits = marks[w]; bits; bits &= bits - 1)
                out.push_back(w * 64 + std::size_t(__builtin_ctzll(bits)));
        return out;
    }
    // Key `a` of the sorted `members` becomes `b`; the keys between them shift by one.
    static void relocate(std::vector<std::uint64_t>& members, std::uint64_t a, std::uint64_t b) {
        const auto from = std::lower_bound(members.begin(), members.end(), a);
        if (from == members.end() || *from != a) {
            members.insert(std::lower_bound(members.begin(), members.end(), b), b);
            return;
        }
        const auto to = std::lower_bound(members.begin(), members.end(), b);
        if (to > from) {
            std::move(from + 1, to, from);
            *(to - 1) = b;
        } else {
            std::move_backward(to, from, from + 1);
            *to = b;
        }
    }
    // The lowest index in `cell` among `members`, or none.
    static std::optional<std::size_t> lowest_in(const std::vector<std::uint64_t>& members, std::int64_t cell) {
        const auto at = std::lower_bound(members.begin(), members.end(), key(cell, 0));
        if (at == members.end() || cell_of_key(*at) != cell) return std::nullopt;
        return index_of_key(*at);
    }
    // The points `from` (index, position before) moved to where at_ says, within bounds
    // that stayed: each level decides again the cells a point left or entered, finest first.
    void update_levels(const std::vector<std::pair<std::size_t, QPointF>>& from) {
        const QPointF origin = bounds_.topLeft();
        const auto before = [&](std::size_t i) {
            const auto found = std::lower_bound(from.begin(), from.end(), i,
                                                [](const auto& entry, std::size_t v) { return entry.first < v; });
            return found != from.end() && found->first == i ? found->second : at_[i];
        };
        // Changes of the finer list: points gone, points come, and points kept that moved.
        std::vector<std::size_t> gone, come, shifted;
        for (const auto& [i, p] : from) shifted.push_back(i);
        std::size_t k = 0;
        for (; k < levels_.size() && !(gone.empty() && come.empty() && shifted.empty()); ++k) {
            Level& level = levels_[k];
            std::vector<std::uint64_t> out, in;
            for (std::size_t i : gone)
                if (const std::int64_t c = level.cell(origin, before(i)); c >= 0) out.push_back(key(c, i));
            for (std::size_t i : come)
                if (const std::int64_t c = level.cell(origin, at_[i]); c >= 0) in.push_back(key(c, i));
            // A point that changes cell moves within the list, past the few between its cells.
            std::vector<std::pair<std::uint64_t, std::uint64_t>> relocated;
            for (std::size_t i : shifted) {
                const std::int64_t was = level.cell(origin, before(i));
                const std::int64_t now = level.cell(origin, at_[i]);
                if (was == now) continue;
                if (was >= 0 && now >= 0) relocated.emplace_back(key(was, i), key(now, i));
                else if (was >= 0) out.push_back(key(was, i));
                else in.push_back(key(now, i));
            }
            std::vector<std::int64_t> cells;
            for (const std::uint64_t m : out) cells.push_back(cell_of_key(m));
            for (const std::uint64_t m : in) cells.push_back(cell_of_key(m));
            for (const auto& [a, b] : relocated) {
                cells.push_back(cell_of_key(a));
                cells.push_back(cell_of_key(b));
            }
            std::sort(cells.begin(), cells.end());
            cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
            std::vector<std::size_t> was_kept, now_kept;
            for (const std::int64_t c : cells)
                if (const auto i = lowest_in(level.members, c)) was_kept.push_back(*i);
            for (const std::uint64_t m : out) {
                const auto at = std::lower_bound(level.members.begin(), level.members.end(), m);
                if (at != level.members.end() && *at == m) level.members.erase(at);
            }
            for (const std::uint64_t m : in)
                level.members.insert(std::lower_bound(level.members.begin(), level.members.end(), m), m);
            for (const auto& [a, b] : relocated) relocate(level.members, a, b);
            for (const std::int64_t c : cells)
                if (const auto i = lowest_in(level.members, c)) now_kept.push_back(*i);
            std::sort(was_kept.begin(), was_kept.end());
            std::sort(now_kept.begin(), now_kept.end());
            std::vector<std::size_t> lost, gained;
            std::set_difference(was_kept.begin(), was_kept.end(), now_kept.begin(), now_kept.end(),
                                std::back_inserter(lost));
            std::set_difference(now_kept.begin(), now_kept.end(), was_kept.begin(), was_kept.end(),
                                std::back_inserter(gained));
            std::vector<std::size_t>& kept = level.kept;
            for (std::size_t i : lost) {
                const auto at = std::lower_bound(kept.begin(), kept.end(), i);
                if (at != kept.end() && *at == i) kept.erase(at);
            }
            for (std::size_t i : gained) kept.insert(std::lower_bound(kept.begin(), kept.end(), i), i);
            // The next level sees these points go, come, or move while kept.
            std::vector<std::size_t> still;
            for (std::size_t i : shifted)
                if (std::binary_search(kept.begin(), kept.end(), i) && !std::binary_search(gained.begin(), gained.end(), i))
                    still.push_back(i);
            gone = std::move(lost);
            come = std::move(gained);
            shifted = std::move(still);
        }
        // A level exists while the list before it holds more points than are painted as
        // they are: the counts may have crossed that line.
        for (std::size_t j = 0; j < levels_.size(); ++j) {
            const std::size_t finer = j == 0 ? at_.size() : levels_[j - 1].kept.size();
            if (finer <= std::size_t(kDetailedVertices)) {
                levels_.resize(j);
                break;
            }
        }
        if (!levels_.empty()) extend_levels();
    }

    QRectF bounds_;
    double x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;  // the points' extremes
    std::vector<Level> levels_;
    std::vector<QPointF> at_;
    std::vector<int> ids_;
    double size_ = 1;
    double label_size_ = 0;
    QFont font_;
};

CanvasScene::CanvasScene(QObject* parent) : QGraphicsScene(parent) { reset_kept(); }

CanvasScene::~CanvasScene() {
    // The items die with the scene; they must not touch the kept set while it goes.
    if (alive_) *alive_ = false;
    alive_.reset();
}

void CanvasScene::reset_kept() {
    // The old pointers died with the scene's items; forget them without touching them.
    points_.clear();
    order_.clear();
    paths_.clear();
    outline_at_.clear();
    drawn_features_ = 0;
    cloud_ = nullptr;
    alive_ = std::make_shared<bool>(true);
}

void CanvasScene::clear_drawing() {
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    clear();
    reset_kept();
}

void CanvasScene::drop_points() {
    for (auto& [key, point] : points_) {
        remove_and_delete(*this, point.dot);
        remove_and_delete(*this, point.label);
    }
    points_.clear();
    order_.clear();
}

void CanvasScene::drop_cloud() {
    if (!cloud_) return;
    remove_and_delete<QGraphicsItem>(*this, cloud_);
    cloud_ = nullptr;
}

void CanvasScene::draw(const std::vector<core::Feature>& features, const Style& style) {
    // Items added since the event loop last ran wait in a polish list that every removal
    // searches; running the scene's queued calls first keeps removals linear when many
    // redraws follow each other without a pause (a paste, cell-by-cell writes).
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Whoever cleared the scene (a new project, a test) took the kept items with it.
    if (!intact()) reset_kept();
    drawn_features_ = features.size();
    drawn_points_ = style.points;
    draw_outlines(features);

    std::size_t count = 0;
    if (style.points)
        for (const core::Feature& f : features)
            if (f.type == core::GeometryKind::Point && f.coords && !f.coords->empty()) ++count;
    if (count > kItemPointsLimit) {
        drop_points();
        draw_point_cloud(features, style);
    } else {
        drop_cloud();
        draw_point_items(features, style);
    }
}

namespace {

// The features drawn as outlines, in the order GeometryBuilder makes their paths: their
// indices.
std::vector<std::size_t> outlined(const std::vector<core::Feature>& features) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const core::Feature& f = features[i];
        if (f.type != core::GeometryKind::Point && f.coords && !f.coords->empty()) out.push_back(i);
    }
    return out;
}

}  // namespace

bool CanvasScene::draw_moved(const std::vector<core::Feature>& features, const Style& style,
                             std::span<const std::size_t> moved) {
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!intact()) return false;
    // The same lists as the last draw's: where its outlines were, outlines still are. A
    // million point features are not walked again for a few moved vertices.
    if (features.size() != drawn_features_ || style.points != drawn_points_ ||
        outline_at_.size() != paths_.size())
        return false;
    std::vector<const core::Feature*> outlines;
    outlines.reserve(outline_at_.size());
    for (std::size_t i : outline_at_) {
        const core::Feature& f = features[i];
        if (f.type == core::GeometryKind::Point || !f.coords || f.coords->empty()) return false;
        outlines.push_back(&f);
    }
    if (cloud_ && !cloud_->move_points(features, moved, style.dot_size, style.label_size)) return false;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        auto* item = static_cast<OutlineItem*>(paths_[i]);
        if (item->move_vertices(*outlines[i], moved)) continue;
        // A short outline is simply made again.
        auto made = GeometryBuilder::paths_from_features({*outlines[i]}, true);
        if (made.size() != 1) return false;
        item->set_outline(*outlines[i], made[0].first, made[0].second);
    }
    if (!cloud_) draw_point_items(features, style);
    return true;
}

void CanvasScene::draw_outlines(const std::vector<core::Feature>& features) {
    // Outlines are reshaped in place: taking an item out of the scene and adding another
    // makes the scene renumber every item it holds.
    auto outlines = GeometryBuilder::paths_from_features(features, true);
    outline_at_ = outlined(features);
    while (paths_.size() > outlines.size()) {
        remove_and_delete<QGraphicsPathItem>(*this, paths_.back());
        paths_.pop_back();
    }
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const auto& [path, pen] = outlines[i];
        if (i < paths_.size()) {
            static_cast<OutlineItem*>(paths_[i])->set_outline(features[outline_at_[i]], path, pen);
            continue;
        }
        auto* item = new OutlineItem(features[outline_at_[i]], path, pen);
        item->alive = alive_;
        item->setZValue(0);
        addItem(item);
        paths_.push_back(item);
    }
}

void CanvasScene::draw_point_cloud(const std::vector<core::Feature>& features, const Style& style) {
    std::vector<QPointF> at;
    std::vector<int> ids;
    at.reserve(features.size());
    ids.reserve(features.size());
    for (const core::Feature& f : features) {
        if (f.type != core::GeometryKind::Point || !f.coords || f.coords->empty()) continue;
        const core::Coord c = f.coords->front();
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
        at.emplace_back(c.x, -c.y);
        ids.push_back(f.id);
    }
    if (!cloud_) {
        auto* cloud = new PointCloudItem();
        cloud->alive = alive_;
        cloud->setZValue(1);
        addItem(cloud);
        cloud_ = cloud;
    }
    cloud_->set_points(std::move(at), std::move(ids), style.dot_size, style.label_size);
}

void CanvasScene::draw_point_items(const std::vector<core::Feature>& features, const Style& style) {
    // Points are kept per row key and only what changed is touched. Points without keys
    // (features from elsewhere) are drawn afresh.
    const bool keyed = std::all_of(features.begin(), features.end(), [](const core::Feature& f) {
        return f.type != core::GeometryKind::Point || (f.row_keys && !f.row_keys->empty());
    });
    if (!keyed) drop_points();
    const unsigned pass = ++pass_;
    std::vector<Point*> order;
    if (style.points) {
        order.reserve(features.size());
        const double size = style.dot_size;
        const double label_size = style.label_size;
        QFont font;
        if (label_size > 0) font.setPointSizeF(label_size);
        const QPen dot_pen(Qt::red);
        const QBrush dot_brush(Qt::red);
        const QBrush label_brush(Qt::darkBlue);
        core::RowKey unkeyed = 0;
        for (const core::Feature& feature : features) {
            if (feature.type != core::GeometryKind::Point || !feature.coords || feature.coords->empty()) continue;
            const core::Coord at = feature.coords->front();
            if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
            const core::Coord c{at.x, -at.y};
            const QRectF rect(c.x - size / 2, c.y - size / 2, size, size);
            const QPointF label_at(c.x + size / 2 + 1, c.y + size / 2 + 1);
            // Unkeyed points get keys of their own that no row has (counting down from the top).
            const core::RowKey key = keyed ? (*feature.row_keys)[0] : ~core::RowKey(0) - unkeyed++;
            Point* p = nullptr;
            const std::size_t slot = order.size();
            if (slot < order_.size() && order_[slot]->key == key) {
                p = order_[slot];
            } else if (const auto found = points_.find(key); found != points_.end()) {
                p = &found->second;
            }
            if (p) {
                p->pass = pass;
                order.push_back(p);
                if (p->at.x != c.x || p->at.y != c.y || p->size != size) {
                    p->at = c;
                    p->size = size;
                    p->dot->setRect(rect);
                    p->label->setPos(label_at);
                }
                if (p->id != feature.id) {
                    p->id = feature.id;
                    p->label->setText(QString::number(feature.id));
                }
                if (p->label_size != label_size) {
                    p->label_size = label_size;
                    p->label->setFont(font);
                }
                continue;
            }
            auto* dot = new Kept<QGraphicsEllipseItem>(rect);
            dot->alive = alive_;
            dot->setPen(dot_pen);
            dot->setBrush(dot_brush);
            dot->setZValue(1);
            addItem(dot);
            auto* label = new Kept<QGraphicsSimpleTextItem>(QString::number(feature.id));
            label->alive = alive_;
            label->setFont(font);
            label->setBrush(label_brush);
            label->setPos(label_at);
            label->setZValue(1);
            addItem(label);
            const auto added = points_.emplace(key, Point{dot, label, key, c, size, feature.id, label_size, pass});
            order.push_back(&added.first->second);
        }
    }
    // Every kept point met again: nothing to remove, and no walk over all of them.
    if (order.size() != points_.size()) {
        for (auto it = points_.begin(); it != points_.end();) {
            if (it->second.pass == pass) {
                ++it;
                continue;
            }
            remove_and_delete<QGraphicsEllipseItem>(*this, it->second.dot);
            remove_and_delete<QGraphicsSimpleTextItem>(*this, it->second.label);
            it = points_.erase(it);
        }
    }
    order_ = std::move(order);
}

}  // namespace terravant::ui
