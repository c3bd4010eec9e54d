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
// pixel and leaving out the stretches outside the view. Its rings are also kept merged at
// coarser and coarser steps, so a view of the whole outline walks a few thousand vertices,
// not every one.
class OutlineItem : public Kept<QGraphicsPathItem> {
public:
    OutlineItem(const QPainterPath& path, const QPen& pen) {
        setFlag(ItemUsesExtendedStyleOption);  // the exposed rectangle is what is in view
        set_outline(path, pen);
    }
    void set_outline(const QPainterPath& path, const QPen& pen) {
        const qreal w = pen.widthF();
        const QRectF bounds = path.controlPointRect().adjusted(-w, -w, w, w);
        if (bounds != bounds_) {
            prepareGeometryChange();
            bounds_ = bounds;
        }
        setPen(pen);
        setPath(path);
        levels_.clear();
        if (path.elementCount() > kDetailedVertices) make_levels(path.toSubpathPolygons(), bounds);
        update();
    }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        if (levels_.empty()) {
            QGraphicsPathItem::paint(painter, option, widget);
            return;
        }
        const double tol = scene_per_pixel(painter, option);
        // The coarsest level whose merging stays within a pixel (its error is below twice its step).
        std::size_t level = 0;
        while (level + 1 < levels_.size() && 2 * levels_[level + 1].step <= tol) ++level;
        const QRectF view = in_view(painter, option).adjusted(-2 * tol, -2 * tol, 2 * tol, 2 * tol);
        QPainterPath shown;
        for (const QPolygonF& ring : std::as_const(levels_[level].rings)) {
            QPolygonF run;
            auto flush = [&] {
                if (run.size() > 1) shown.addPolygon(run);
                run.clear();
            };
            for (qsizetype i = 0; i < ring.size(); ++i) {
                const QPointF& p = ring[i];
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
                const bool end = i + 1 == ring.size();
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
        double step = 0;  // vertices kept at least this far apart (in x or y) along a ring
        QList<QPolygonF> rings;
    };
    // Whether the side a-b may pass through `view` (its bounding box meets it).
    static bool crosses(const QPointF& a, const QPointF& b, const QRectF& view) {
        return std::max(a.x(), b.x()) >= view.left() && std::min(a.x(), b.x()) <= view.right() &&
               std::max(a.y(), b.y()) >= view.top() && std::min(a.y(), b.y()) <= view.bottom();
    }
    void make_levels(QList<QPolygonF> rings, const QRectF& bounds) {
        qsizetype count = 0;
        for (const QPolygonF& ring : std::as_const(rings)) count += ring.size();
        levels_.push_back({0.0, std::move(rings)});
        // Steps from a millionth of the extent, doubling until the outline is small.
        const double extent = std::max(bounds.width(), bounds.height());
        for (double step = extent / 1048576.0; step > 0 && step <= extent && count > kDetailedVertices / 2;
             step *= 2) {
            Level next{step, {}};
            count = 0;
            for (const QPolygonF& ring : std::as_const(levels_.back().rings)) {
                QPolygonF kept;
                kept.reserve(ring.size() / 2 + 2);
                for (qsizetype i = 0; i < ring.size(); ++i) {
                    const QPointF& p = ring[i];
                    // The ring's ends stay where they are, so a closed ring stays closed.
                    if (!kept.isEmpty() && i + 1 != ring.size() && std::abs(p.x() - kept.back().x()) < step &&
                        std::abs(p.y() - kept.back().y()) < step)
                        continue;
                    kept << p;
                }
                count += kept.size();
                next.rings << std::move(kept);
            }
            levels_.push_back(std::move(next));
        }
    }

    QRectF bounds_;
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

void CanvasScene::draw_outlines(const std::vector<core::Feature>& features) {
    // Outlines are reshaped in place: taking an item out of the scene and adding another
    // makes the scene renumber every item it holds.
    auto outlines = GeometryBuilder::paths_from_features(features, true);
    while (paths_.size() > outlines.size()) {
        remove_and_delete<QGraphicsPathItem>(*this, paths_.back());
        paths_.pop_back();
    }
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const auto& [path, pen] = outlines[i];
        if (i < paths_.size()) {
            static_cast<OutlineItem*>(paths_[i])->set_outline(path, pen);
            continue;
        }
        auto* item = new OutlineItem(path, pen);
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
