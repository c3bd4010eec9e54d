#pragma once
// The canvas drawing: outlines and points of the features in UTM metres, north up (the
// scene holds -northing). Items are kept between redraws and only what changed is
// touched, so one committed cell in a large table redraws in a frame. Long outlines and
// many points paint at the view's level of detail: vertices closer than a pixel are
// drawn once, and only what is in view is drawn.
#include <QGraphicsScene>
#include <cstddef>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/coordinate_manager.h"

class QGraphicsEllipseItem;
class QGraphicsPathItem;
class QGraphicsSimpleTextItem;

namespace terravant::ui {

class PointCloudItem;

class CanvasScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit CanvasScene(QObject* parent = nullptr);
    ~CanvasScene() override;

    struct Style {
        bool points = false;     // points drawn at all
        double dot_size = 2.1;   // scene units
        double label_size = 2.8; // font points; 0 or less: the default font
    };
    // Draws `features`: outlines reshaped in place, points kept per row key.
    void draw(const std::vector<core::Feature>& features, const Style& style);
    // Redraws after only the vertices `moved` (indices into the features' vertex lists,
    // the same lists as the last draw's) changed place. False when the drawing is not
    // laid out for that: the caller then draws.
    bool draw_moved(const std::vector<core::Feature>& features, const Style& style,
                    std::span<const std::size_t> moved);
    // Everything goes, kept items too.
    void clear_drawing();

    // Up to this many points each is a dot and a label item of its own; beyond it the
    // points are one item that paints what is in view at the view's level of detail.
    static constexpr std::size_t kItemPointsLimit = 20000;

private:
    struct Point {
        QGraphicsEllipseItem* dot = nullptr;
        QGraphicsSimpleTextItem* label = nullptr;
        core::RowKey key = 0;
        core::Coord at{};       // the scene position it was drawn at
        double size = 0;        // the dot size it was drawn with
        int id = 0;             // the number its label shows
        double label_size = 0;  // the font size it was drawn with
        unsigned pass = 0;      // the redraw that last saw it
    };
    bool intact() const { return alive_ && *alive_; }
    void reset_kept();
    void drop_points();
    void drop_cloud();
    void draw_outlines(const std::vector<core::Feature>& features);
    void draw_point_items(const std::vector<core::Feature>& features, const Style& style);
    void draw_point_cloud(const std::vector<core::Feature>& features, const Style& style);

    unsigned pass_ = 0;
    std::unordered_map<core::RowKey, Point> points_;
    // The points in the order the last redraw met them: the next redraw usually meets
    // the same point at the same place, without a lookup.
    std::vector<Point*> order_;
    std::vector<QGraphicsPathItem*> paths_;
    // What the last draw was given: how many features, whether points were drawn, and
    // which features the outlines are.
    std::size_t drawn_features_ = 0;
    bool drawn_points_ = false;
    std::vector<std::size_t> outline_at_;
    PointCloudItem* cloud_ = nullptr;
    std::shared_ptr<bool> alive_;  // false once a kept item is deleted by someone else
};

}  // namespace terravant::ui
