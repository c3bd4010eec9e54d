#pragma once
// The features as the map page receives them: a GeoJSON FeatureCollection in WGS 84
// longitude/latitude, one Feature per feature, "properties" holding only "id".
//
// Each Feature may also carry "row_keys", a foreign member (outside "properties") with
// one text per vertex: the key of the table row the vertex was read from, or null.
// The page reports a dragged vertex by that key, so a drag moves exactly its own row
// whatever the ID texts are (gaps after a deleted row, imported "1.2" labels, repeats).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <span>
#include <vector>

#include "core/coordinate_manager.h"

namespace terravant::core {

enum class WebGeometry { Point, LineString, Polygon };

struct WebFeature {
    int id = 0;
    WebGeometry geometry = WebGeometry::Point;
    std::vector<Coord> lonlat;       // (longitude, latitude) pairs in vertex order
    std::vector<QString> row_keys;   // empty, or one per vertex (an empty text: no row)
    std::vector<std::size_t> ring_starts;  // where each ring (hole, part) after the first begins
};

// A table row that took part in building the features: its position in UTM metres of
// the manager's zone and its key.
struct KeyedPosition {
    Coord utm;
    QString key;
};

struct WebFeatureSet {
    std::vector<WebFeature> features;
    std::size_t dropped_vertices = 0;  // vertices PROJ could not place in WGS 84
};

// Transforms every feature of `manager` from UTM metres of `zone` to
// EPSG:4326. "Punto" gives a Point, "Polilínea" a LineString, any other type a Polygon
// whose ring does not repeat its first vertex. Vertices PROJ refuses are left out (and
// counted); a feature left without vertices is left out too.
//
// With `rows`, each vertex gets the key of the row it came from: rows are matched in
// order against the vertices (points one after the other, the polyline and the polygon
// each from the first row), by position within a micrometre. A vertex without a match
// gets no key. Throws ValueError for a zone outside 1..60 and
// utils::CoordinateTransformError when the transformation cannot be created.
WebFeatureSet web_features(const CoordinateManager& manager, const UtmZone& zone,
                           std::span<const KeyedPosition> rows = {});

// The text the page names a table row by ("rk" and the key).
QString web_row_key(RowKey key);

// The FeatureCollection as compact JSON text (numbers in shortest round-trip form). A
// line of several parts is a MultiLineString; a polygon lists all its rings, outer
// rings and holes alike, and the page fills them even-odd. "row_keys" runs over the
// vertices of every ring in order.
QByteArray feature_collection_json(std::span<const WebFeature> features);

// The one script that replaces what the page shows by `json`.
QString feature_collection_script(const QByteArray& json);

}  // namespace terravant::core
