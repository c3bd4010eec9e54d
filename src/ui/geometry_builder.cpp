/*
 * Turns line and polygon features into painter paths, with a pen for each, for the canvas.
 */
#include "ui/geometry_builder.h"

#include <cmath>

namespace terravant::ui {

std::vector<std::pair<QPainterPath, QPen>> GeometryBuilder::paths_from_features(
    const std::vector<core::Feature>& features, bool north_up) {
    // With north_up, a vertex (500000, 8700000) goes into the path as (500000, -8700000).
    const double y_sign = north_up ? -1.0 : 1.0;
    std::vector<std::pair<QPainterPath, QPen>> out;
    for (const core::Feature& feature : features) {
        const core::GeometryKind type = feature.type;
        if (type == core::GeometryKind::Point) continue;
        // Features without coordinates give no entry, so the result can be shorter than the list
        // of non-point features.
        if (!feature.coords || feature.coords->empty()) continue;

        const core::CoordList& coords = *feature.coords;
        QPainterPath path;
        path.reserve(static_cast<int>(coords.size()) + 1);
        bool started = false;
        // The first finite vertex starts the path, so a NaN in the first place moves the start to
        // the next finite vertex.
        auto add = [&](const core::Coord& c) {
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
            if (started) {
                path.lineTo(c.x, y_sign * c.y);
            } else {
                path.moveTo(c.x, y_sign * c.y);
                started = true;
            }
        };
        for (const core::Coord& c : coords) add(c);
        // If the first vertex is not finite, add skips it here too and the polygon stays open.
        if (type == core::GeometryKind::Polygon) add(coords.front());

        const bool line = type == core::GeometryKind::Polyline;
        QPen pen = line ? QPen(Qt::blue, 2) : QPen(Qt::green, 1, Qt::SolidLine);
        out.emplace_back(std::move(path), std::move(pen));
    }
    return out;
}

}  // namespace terravant::ui
