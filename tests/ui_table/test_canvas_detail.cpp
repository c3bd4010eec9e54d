// The canvas at the view's level of detail: a long outline and many points painted from
// what is in view, merged within a pixel, look as the full drawing does.
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <memory>

#include "core/coordinate_manager.h"
#include "ui/canvas_scene.h"
#include "scene_image.h"

namespace terravant::test {
namespace {

// A wavy closed ring of n vertices around (500000, 4000000), keyed like table rows.
core::Feature ring(int n, core::GeometryKind kind) {
    auto coords = std::make_shared<core::CoordList>();
    auto keys = std::make_shared<std::vector<core::RowKey>>();
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 1000 + 40 * std::sin(12 * a);
        coords->push_back({500000 + r * std::cos(a), 4000000 + r * std::sin(a)});
        keys->push_back(core::RowKey(i + 1));
    }
    core::Feature f{1, kind, coords, {}, {}};
    f.row_keys = keys;
    return f;
}

std::vector<core::Feature> points_of(const core::Feature& outline) {
    std::vector<core::Feature> out;
    for (std::size_t i = 0; i < outline.coords->size(); ++i) {
        core::Feature p{int(i) + 1, core::GeometryKind::Point,
                        std::make_shared<const core::CoordList>(1, (*outline.coords)[i]), {}, {}};
        p.row_keys = std::make_shared<const std::vector<core::RowKey>>(1, (*outline.row_keys)[i]);
        out.push_back(std::move(p));
    }
    return out;
}

QImage render(QGraphicsScene& scene, const QRectF& source) { return scene_image(scene, source); }

// Pixels of `a` that are not white, and how many of them `b` leaves white within one
// pixel around (a line moved by less than a pixel is the same line).
std::pair<int, int> inked_and_missed(const QImage& a, const QImage& b) {
    int inked = 0, missed = 0;
    for (int y = 1; y < a.height() - 1; ++y)
        for (int x = 1; x < a.width() - 1; ++x) {
            if (a.pixel(x, y) == qRgb(255, 255, 255)) continue;
            ++inked;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = b.pixel(x + dx, y + dy) != qRgb(255, 255, 255);
            if (!near) ++missed;
        }
    return {inked, missed};
}

struct View {
    const char* name;
    QRectF source;  // scene units shown in 400 pixels
};

TEST(CanvasDetail, ALongOutlineLooksAsTheFullPath) {
    const core::Feature outline = ring(200000, core::GeometryKind::Polygon);
    ui::CanvasScene detailed;
    detailed.draw({outline}, {});
    QGraphicsScene plain;
    QPainterPath full;
    full.moveTo(outline.coords->front().x, -outline.coords->front().y);
    for (const core::Coord& c : *outline.coords) full.lineTo(c.x, -c.y);
    full.closeSubpath();
    plain.addPath(full, QPen(Qt::green, 1));

    const View views[] = {
        {"whole ring", QRectF(498900, -4001100, 2200, 2200)},
        {"whole ring from afar", QRectF(490000, -4010000, 20000, 20000)},
        {"half the ring", QRectF(499900, -4001100, 1200, 1200)},
        {"zoomed on one side", QRectF(500950, -4000050, 100, 100)},
        {"zoomed to centimetres", QRectF(500998, -4000002, 4, 4)},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        const QImage a = render(plain, v.source);
        const QImage b = render(detailed, v.source);
        const auto [inked, missed] = inked_and_missed(a, b);
        ASSERT_GT(inked, 50) << "the view shows nothing of the ring";
        EXPECT_LE(missed, inked / 100) << "the detailed drawing leaves out part of the outline";
        const auto [inked_b, extra] = inked_and_missed(b, a);
        EXPECT_LE(extra, inked_b / 100) << "the detailed drawing draws where the outline is not";
    }
}

// Beyond the item limit the points are one item; zoomed out it shows a dot wherever the
// points are, zoomed in each point and its label.
TEST(CanvasDetail, ManyPointsAreOneItemThatShowsWhereThePointsAre) {
    const core::Feature outline = ring(int(ui::CanvasScene::kItemPointsLimit) + 5000, core::GeometryKind::Polygon);
    const std::vector<core::Feature> points = points_of(outline);
    ui::CanvasScene scene;
    scene.draw(points, {true, 2.1, 2.8});
    EXPECT_EQ(scene.items().size(), 1);
    EXPECT_TRUE(scene.itemsBoundingRect().contains(QRectF(499000, -4001000, 2000, 2000)));

    QGraphicsScene plain;
    for (const core::Coord& c : *outline.coords)
        plain.addEllipse(c.x - 1.05, -c.y - 1.05, 2.1, 2.1, QPen(Qt::red), QBrush(Qt::red));
    const QImage a = render(plain, QRectF(498900, -4001100, 2200, 2200));
    const QImage b = render(scene, QRectF(498900, -4001100, 2200, 2200));
    const auto [inked, missed] = inked_and_missed(a, b);
    ASSERT_GT(inked, 100);
    EXPECT_LE(missed, inked / 100);
    // From afar the merged points still mark the whole ring.
    for (const QRectF& far : {QRectF(490000, -4010000, 20000, 20000), QRectF(499900, -4001100, 1200, 1200)}) {
        const QImage fa = render(plain, far);
        const QImage fb = render(scene, far);
        const auto [far_inked, far_missed] = inked_and_missed(fa, fb);
        ASSERT_GT(far_inked, 20);
        EXPECT_LE(far_missed, far_inked / 100);
    }

    // Few enough points left to read: their labels are drawn (dark blue ink).
    const QImage close = render(scene, QRectF(500990, -4000010, 20, 20));
    int blue = 0;
    for (int y = 0; y < close.height(); ++y)
        for (int x = 0; x < close.width(); ++x) blue += qBlue(close.pixel(x, y)) > 100 && qRed(close.pixel(x, y)) < 60;
    EXPECT_GT(blue, 0) << "no label drawn when zoomed in";

    // Back under the limit: a dot and a label item per point again.
    scene.draw(points_of(ring(10, core::GeometryKind::Polygon)), {true, 2.1, 2.8});
    EXPECT_EQ(scene.items().size(), 20);
}

}  // namespace
}  // namespace terravant::test

namespace terravant::test {
namespace {

// A few vertices moved, drawn by patching what the scene holds: every view of it is the
// picture a fresh scene draws of the moved features, pixel for pixel.
struct Move {
    const char* name;
    // (vertex, new position) pairs, given the vertices as they are now
    std::function<std::vector<std::pair<std::size_t, core::Coord>>(const core::CoordList&)> moves;
};

std::vector<core::Feature> table_features(const core::Feature& ring_feature) {
    std::vector<core::Feature> features = points_of(ring_feature);
    core::Feature line = ring_feature;
    line.id = int(features.size()) + 1;
    line.type = core::GeometryKind::Polyline;
    core::Feature polygon = ring_feature;
    polygon.id = int(features.size()) + 2;
    features.push_back(line);
    features.push_back(polygon);
    return features;
}

// The rightmost vertex of the ring (the one bounding the drawing to the east).
std::size_t eastmost(const core::CoordList& c) {
    return std::size_t(std::max_element(c.begin(), c.end(), [](auto& a, auto& b) { return a.x < b.x; }) - c.begin());
}

const Move kMoves[] = {
    {"a vertex nudged within its cell", [](const core::CoordList& c) {
         return std::vector<std::pair<std::size_t, core::Coord>>{{100, {c[100].x + 0.01, c[100].y}}};
     }},
    {"a vertex into the next cells", [](const core::CoordList& c) {
         return std::vector<std::pair<std::size_t, core::Coord>>{{5000, {c[5000].x + 3.0, c[5000].y - 2.5}}};
     }},
    {"a vertex across the ring", [](const core::CoordList& c) {
         return std::vector<std::pair<std::size_t, core::Coord>>{{7000, {c[19000].x + 0.3, c[19000].y}}};
     }},
    {"a vertex onto another", [](const core::CoordList& c) {
         return std::vector<std::pair<std::size_t, core::Coord>>{{12000, c[3]}};
     }},
    {"the first vertex, which closes the polygon", [](const core::CoordList& c) {
         return std::vector<std::pair<std::size_t, core::Coord>>{{0, {c[0].x - 40, c[0].y + 15}}};
     }},
    {"the eastmost vertex pulled in", [](const core::CoordList& c) {
         const std::size_t e = eastmost(c);
         return std::vector<std::pair<std::size_t, core::Coord>>{{e, {c[e].x - 300, c[e].y}}};
     }},
    {"a vertex pushed beyond the drawing", [](const core::CoordList& c) {
         return std::vector<std::pair<std::size_t, core::Coord>>{{9000, {c[9000].x, c[9000].y + 2500}}};
     }},
    {"that vertex back inside", [](const core::CoordList& c) {
         return std::vector<std::pair<std::size_t, core::Coord>>{{9000, {c[9000].x, c[9000].y - 2500}}};
     }},
    {"several vertices at once", [](const core::CoordList& c) {
         std::vector<std::pair<std::size_t, core::Coord>> out;
         for (std::size_t v : {10u, 11u, 2000u, 24000u}) out.push_back({v, {c[v].x - 7, c[v].y + 5}});
         return out;
     }},
};

TEST(CanvasDetail, MovedVerticesDrawAsAFreshScene) {
    const int n = int(ui::CanvasScene::kItemPointsLimit) + 5000;
    core::Feature outline = ring(n, core::GeometryKind::Polygon);
    core::CoordList coords = *outline.coords;
    const ui::CanvasScene::Style style{true, 2.1, 2.8};
    ui::CanvasScene patched;
    patched.draw(table_features(outline), style);
    const QRectF views[] = {QRectF(490000, -4010000, 20000, 20000), QRectF(498900, -4001100, 2200, 2200),
                            QRectF(499900, -4001100, 1200, 1200), QRectF(500400, -4000300, 600, 600),
                            QRectF(500950, -4000050, 100, 100),
                            QRectF(500990, -4000010, 20, 20)};
    // The merged levels are made by the first paint; the moves then patch them.
    for (const QRectF& v : views) render(patched, v);

    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.name);
        std::vector<std::size_t> moved;
        for (const auto& [v, at] : move.moves(coords)) {
            coords[v] = at;
            moved.push_back(v);
        }
        outline.coords = std::make_shared<const core::CoordList>(coords);
        const std::vector<core::Feature> features = table_features(outline);
        ASSERT_TRUE(patched.draw_moved(features, style, moved)) << "the move was not patched";
        ui::CanvasScene fresh;
        fresh.draw(features, style);
        EXPECT_EQ(patched.itemsBoundingRect(), fresh.itemsBoundingRect());
        for (const QRectF& v : views) {
            SCOPED_TRACE(v.width());
            EXPECT_TRUE(render(patched, v) == render(fresh, v)) << "the patched drawing differs from a fresh one";
        }
        // Zoomed in past the merging, every point in view has red ink within a few pixels
        // (merged with its neighbours into dots half a dot apart).
        for (const QRectF& close : {QRectF(500950, -4000050, 100, 100), QRectF(499000, -4000040, 80, 80)}) {
            const QImage image = render(patched, close);
            int seen = 0, bare = 0;
            for (const core::Coord& c : coords) {
                const int px = int((c.x - close.left()) / close.width() * 400);
                const int py = int((-c.y - close.top()) / close.height() * 400);
                if (px < 3 || py < 3 || px >= 397 || py >= 397) continue;
                ++seen;
                bool red = false;
                for (int dy = -3; dy <= 3 && !red; ++dy)
                    for (int dx = -3; dx <= 3 && !red; ++dx) {
                        const QRgb p = image.pixel(px + dx, py + dy);
                        red = qRed(p) > 200 && qGreen(p) < 100;
                    }
                bare += !red;
            }
            ASSERT_GT(seen, 50) << "no point in view";
            EXPECT_EQ(bare, 0) << "points in view drawn without a dot";
        }
    }
}

}  // namespace
}  // namespace terravant::test
