#pragma once
// Outlines of line and polygon features for the canvas. Lives beside the widgets
// because painter paths and pens belong to Qt Gui, which the core library does not use.
#include <QPainterPath>
#include <QPen>
#include <utility>
#include <vector>

#include "core/coordinate_manager.h"

namespace terravant::ui {

class GeometryBuilder {
public:
    // One (path, pen) per line or polygon feature, in feature order; points give none.
    // Paths are in the features' own units (UTM metres); polygons are closed back to
    // their first vertex. Lines: blue, width 2; everything else: green, width 1.
    // Vertices that are not finite are left out of the path. With `north_up` the paths
    // hold (x, -y), for a view whose y axis grows downwards.
    static std::vector<std::pair<QPainterPath, QPen>> paths_from_features(
        const std::vector<core::Feature>& features, bool north_up = false);
};

}  // namespace terravant::ui
