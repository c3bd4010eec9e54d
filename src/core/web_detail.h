#pragma once
// The features as the map page receives them when they are too many to send whole: each
// line and ring reduced to what the page's view can show, in full detail where the view
// holds few enough vertices. Vertices keep the keys of their rows, so whatever the page
// shows can still be dragged onto the right row.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/geojson.h"

namespace terravant::core {

// The page's view as it reports it: its bounds in degrees, Leaflet's zoom level, its
// size in CSS pixels, and the number of the report.
struct PageView {
    double south = 0, west = 0, north = 0, east = 0;
    double zoom = 0;
    double width = 0, height = 0;
    std::int64_t seq = 0;

    // Finite, non-empty bounds inside the world's latitudes, a zoom Leaflet can have.
    bool usable() const;
};

struct ViewDetail {
    WebFeatureSet set;
    // Every vertex in the view was kept.
    bool full = true;
    // Vertices in the view, of every feature; a point and the outline vertex of the same
    // row count once.
    std::size_t in_view = 0;
    // Vertices of all features, and how many of them were sent.
    std::size_t vertices = 0;
    std::size_t sent = 0;
    // The rows whose vertices were all sent (as a point and in its outlines), sorted.
    std::vector<RowKey> sent_keys;
    // The report this answers (0: made without one).
    std::int64_t seq = 0;
};

// Vertices the page would receive if sent whole: every feature's, points included.
std::size_t web_vertex_count(const CoordinateManager& manager);

// The features of `manager` (UTM metres of `zone`) reduced for `view`, in WGS 84:
// - near the view, vertices closer than a pixel at the view's zoom to the last one kept
//   are left out, unless at most `full_limit` vertices lie there: then all are kept; the
//   same holds for the view alone, so a view of few vertices has them all;
// - farther away, the allowed gap grows with the distance from the view;
// - each line and ring keeps its first and last vertex, both ends of every side that
//   crosses into the view, and a ring at least three vertices;
// - points far from the view are left out, and near it one point per pixel is kept.
// Without a usable view the features' whole extent is shown about 1000 pixels wide.
// Vertices PROJ cannot place are left out and counted, as web_features does. Throws as
// web_features does.
ViewDetail web_features_for_view(const CoordinateManager& manager, const UtmZone& zone,
                                 const std::optional<PageView>& view, std::size_t full_limit);

// The FeatureCollection of feature_collection_json with a "detail" member telling the
// page what it holds: {"seq", "full", "in_view", "vertices", "sent"}.
QByteArray feature_detail_json(const ViewDetail& detail);

}  // namespace terravant::core
