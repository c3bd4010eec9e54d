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
    // True the first time a point of that pixel is met.
    bool first(const QPointF& p) {
        const int c = int((p.x() - area.left()) / step);
        const int r = int((p.y() - area.top()) / step);
        if (c < 0 || r < 0 || c >= columns || r >= rows) return false;
        auto bit = used[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
        if (bit) return false;
        bit = true;
        return true;
    }
};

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
            for (const QPolygonF& ring : std::as_const(rings_)) bounds |= ring.boundingRect();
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
        QRectF grown = bounds_;
        const qreal w = pen().widthF();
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
            ring[i] = at;
            update_levels(r, i);
            // A polygon's ring ends where it begins.
            if (polygon_ && i == 0) {
                ring[size - 1] = at;
                update_levels(r, size - 1);
            }
            grown |= QRectF(at, at).adjusted(-w, -w, w, w);
        }
        set_bounds(grown);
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
        QRectF bounds;
        if (!at.empty()) {
            double x0 = at[0].x(), x1 = x0, y0 = at[0].y(), y1 = y0;
            for (const QPointF& p : at) {
                x0 = std::min(x0, p.x());
                x1 = std::max(x1, p.x());
                y0 = std::min(y0, p.y());
                y1 = std::max(y1, p.y());
            }
            // The labels stand right of and below their dots.
            bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1)).adjusted(-dot_size, -dot_size, dot_size * 8, dot_size * 4);
        }
        if (bounds != bounds_) {
            prepareGeometryChange();
            bounds_ = bounds;
        }
        at_ = std::move(at);
        ids_ = std::move(ids);
        levels_.clear();
        size_ = dot_size;
        font_ = QFont();
        if (label_size > 0) font_.setPointSizeF(label_size);
        update();
    }
    // Only the points of these vertices moved (the table's points come first, one a
    // vertex); false when the points are not laid out so.
    bool move_points(const std::vector<core::Feature>& features, std::span<const std::size_t> moved) {
        for (std::size_t v : moved) {
            if (v >= at_.size() || v >= features.size()) return false;
            const core::Feature& f = features[v];
            if (f.type != core::GeometryKind::Point || !f.coords || f.coords->size() != 1 || f.id != ids_[v])
                return false;
            const core::Coord c = f.coords->front();
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
            at_[v] = QPointF(c.x, -c.y);
            const QRectF dot = QRectF(at_[v], at_[v]).adjusted(-size_, -size_, size_ * 8, size_ * 4);
            if (!bounds_.contains(dot)) {
                prepareGeometryChange();
                bounds_ |= dot;
            }
        }
        // The merged levels are made again at the next paint.
        levels_.clear();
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
    struct Level {
        double step = 0;               // one point kept per cell of this size
        std::vector<std::size_t> kept;
    };
    // Made at the first paint after the points change: a commit does not pay for it.
    void make_levels() {
        const double extent = std::max(bounds_.width(), bounds_.height());
        std::vector<std::size_t> from(at_.size());
        for (std::size_t i = 0; i < from.size(); ++i) from[i] = i;
        for (double step = extent / 4096; step > 0 && step <= extent && from.size() > kDetailedVertices;
             step *= 2) {
            PixelGrid grid(bounds_, step);
            Level level{grid.step, {}};
            for (std::size_t i : from)
                if (grid.first(at_[i])) level.kept.push_back(i);
            from = level.kept;
            levels_.push_back(std::move(level));
        }
    }

    QRectF bounds_;
    std::vector<Level> levels_;
    std::vector<QPointF> at_;
    std::vector<int> ids_;
    double size_ = 1;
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

// The features drawn as outlines, in the order GeometryBuilder makes their paths.
std::vector<const core::Feature*> outlined(const std::vector<core::Feature>& features) {
    std::vector<const core::Feature*> out;
    for (const core::Feature& f : features)
        if (f.type != core::GeometryKind::Point && f.coords && !f.coords->empty()) out.push_back(&f);
    return out;
}

}  // namespace

bool CanvasScene::draw_moved(const std::vector<core::Feature>& features, const Style& style,
                             std::span<const std::size_t> moved) {
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!intact()) return false;
    const std::vector<const core::Feature*> outlines = outlined(features);
    if (outlines.size() != paths_.size()) return false;
    std::size_t points = 0;
    if (style.points)
        for (const core::Feature& f : features)
            if (f.type == core::GeometryKind::Point && f.coords && !f.coords->empty()) ++points;
    if ((points > kItemPointsLimit) != (cloud_ != nullptr)) return false;
    if (cloud_ && !cloud_->move_points(features, moved)) return false;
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
    const std::vector<const core::Feature*> drawn = outlined(features);
    while (paths_.size() > outlines.size()) {
        remove_and_delete<QGraphicsPathItem>(*this, paths_.back());
        paths_.pop_back();
    }
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const auto& [path, pen] = outlines[i];
        if (i < paths_.size()) {
            static_cast<OutlineItem*>(paths_[i])->set_outline(*drawn[i], path, pen);
            continue;
        }
        auto* item = new OutlineItem(*drawn[i], path, pen);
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
