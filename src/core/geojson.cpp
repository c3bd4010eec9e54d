/*
 * Turns the manager's features into the page's GeoJSON. web_features projects every distinct
 * vertex list once from the zone's EPSG code to EPSG:4326. It then walks each feature, splitting
 * rings, attaching row keys (its own, or matched by position against rows) and dropping vertices
 * that did not convert. feature_collection_json writes the result by hand, and
 * feature_collection_script wraps it in the page's calls.
 */
#include "core/geojson.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <string>
#include <unordered_map>

#include "core/exceptions.h"
#include "utils/coordinate_systems.h"
#include "core/table_model.h"
#include "utils/proj.h"

namespace terravant::core {

namespace {

// How far ahead of the last matched row a vertex is looked for. Rows the feature
// builder passed over are skipped this way; a bound keeps a table that matches
// nothing from costing n² comparisons.
constexpr std::size_t kLookAhead = 64;
constexpr double kSamePosition = 1e-6;  // metres

bool same_position(const Coord& a, const Coord& b) {
    // Compared per axis, so the tolerance is a square of 1e-6 m on each side, not a distance.
    return std::fabs(a.x - b.x) <= kSamePosition && std::fabs(a.y - b.y) <= kSamePosition;
}

// Finds `c` in rows[from, from + kLookAhead); rows.size() when it is not there.
std::size_t find_row(std::span<const KeyedPosition> rows, std::size_t from, const Coord& c) {
    // E.g. from 10 in 100 rows searches rows 10 to 73; a from past the end searches nothing.
    const std::size_t end = std::min(rows.size(), from + kLookAhead);
    for (std::size_t j = from; j < end; ++j)
        if (same_position(rows[j].utm, c)) return j;
    return rows.size();
}

// Polygon, and any value the switch does not return for, map to Polygon.
WebGeometry geometry_of(GeometryKind kind) {
    switch (kind) {
    case GeometryKind::Point: return WebGeometry::Point;
    case GeometryKind::Polyline: return WebGeometry::LineString;
    case GeometryKind::Polygon: break;
    }
    return WebGeometry::Polygon;
}

void append_number(std::string& out, double value) {
    char buffer[32];
    // to_chars with no format gives the shortest text that reads back as the same double;
    // result.ptr marks its end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_string(std::string& out, const QString& text) {
    out.push_back('"');
    // Works on the UTF-8 bytes: bytes of 0x80 and above pass through, so multi-byte characters
    // stay whole; only quote, backslash and control bytes are escaped.
    for (const char c : text.toStdString()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out.append(escaped);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void append_pair(std::string& out, const Coord& c) {
    out.push_back('[');
    append_number(out, c.x);
    out.push_back(',');
    append_number(out, c.y);
    out.push_back(']');
}

}  // namespace

QString web_row_key(RowKey key) { return QStringLiteral("rk") + QString::number(key); }

WebFeatureSet web_features(const CoordinateManager& manager, const UtmZone& zone,
                           std::span<const KeyedPosition> rows) {
    const auto& features = manager.get_features();

    // One batch for every distinct vertex list: the polyline and the polygon share theirs.
    std::unordered_map<const CoordList*, std::size_t> offsets;
    std::vector<double> xs, ys;
    for (const Feature& feature : features) {
        const CoordList* list = feature.coords.get();
        if (!list || offsets.count(list)) continue;
        offsets.emplace(list, xs.size());
        for (const Coord& c : *list) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
    }
    // Checked before any projection is attempted.
    if (zone.zone < 1 || zone.zone > 60)
        throw ValueError(QStringLiteral("Zona UTM fuera de rango (1 a 60): %1").arg(zone.zone));
    // After this call xs and ys are read as longitude and latitude, and batch.failed flags each
    // vertex that did not convert.
    const auto batch = utils::convert_points(zone.epsg(), 4326, xs, ys);

    WebFeatureSet out;
    out.features.reserve(features.size());
    std::size_t point_cursor = 0;
    for (const Feature& feature : features) {
        const CoordList* list = feature.coords.get();
        if (!list) continue;
        WebFeature web;
        web.id = feature.id;
        web.geometry = geometry_of(feature.type);
        // A point uses only its first vertex; an empty list gives 0 and the feature is left out
        // below.
        const std::size_t count = web.geometry == WebGeometry::Point ? std::min<std::size_t>(1, list->size())
                                                                      : list->size();
        const std::size_t offset = offsets.at(list);
        // Features built from the table know their rows; others are matched by position.
        const std::vector<RowKey>* own_keys =
            feature.row_keys && feature.row_keys->size() >= count ? feature.row_keys.get() : nullptr;
        const bool keyed = own_keys || !rows.empty();
        // Point features share one cursor, so successive points match successive rows; each line
        // or polygon searches again from row 0.
        std::size_t cursor = web.geometry == WebGeometry::Point ? point_cursor : 0;
        web.lonlat.reserve(count);
        if (keyed) web.row_keys.reserve(count);
        std::size_t next_ring = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (web.geometry != WebGeometry::Point && next_ring < feature.ring_starts.size() &&
                feature.ring_starts[next_ring] == i) {
                // Ring starts are recorded as output indices after drops, and a start at 0 or a
                // repeat is skipped. E.g. starts {4} with vertex 2 dropped give a web start of 3.
                if (!web.lonlat.empty() && (web.ring_starts.empty() || web.ring_starts.back() != web.lonlat.size()))
                    web.ring_starts.push_back(web.lonlat.size());
                ++next_ring;
            }
            QString key;
            if (own_keys) {
                key = web_row_key((*own_keys)[i]);
            } else if (keyed) {
                // An unmatched vertex keeps an empty key and leaves the cursor where it was.
                const std::size_t j = find_row(rows, cursor, (*list)[i]);
                if (j < rows.size()) {
                    key = rows[j].key;
                    cursor = j + 1;
                }
            }
            // The key is looked up before this test, so a dropped vertex still advances the row
            // cursor and later vertices keep their rows.
            if (batch.failed[offset + i] || !std::isfinite(xs[offset + i]) || !std::isfinite(ys[offset + i])) {
                ++out.dropped_vertices;
                continue;
            }
            web.lonlat.push_back({xs[offset + i], ys[offset + i]});
            if (keyed) web.row_keys.push_back(key);
        }
        if (web.geometry == WebGeometry::Point) point_cursor = cursor;
        // A feature with no vertex left is omitted.
        if (!web.lonlat.empty()) out.features.push_back(std::move(web));
    }
    return out;
}

QByteArray feature_collection_json(std::span<const WebFeature> features) {
    std::size_t vertices = 0;
    for (const WebFeature& f : features) vertices += f.lonlat.size();
    std::string out;
    // Only a size estimate to limit reallocation; the text grows as needed.
    out.reserve(64 + features.size() * 96 + vertices * 56);
    out.append(R"({"type":"FeatureCollection","features":[)");
    bool first_feature = true;
    for (const WebFeature& f : features) {
        if (!first_feature) out.push_back(',');
        first_feature = false;
        out.append(R"({"type":"Feature","properties":{"id":)");
        out.append(std::to_string(f.id));
        out.append(R"(},"geometry":{"type":)");
        switch (f.geometry) {
        case WebGeometry::Point:
            out.append(R"("Point","coordinates":)");
            append_pair(out, f.lonlat.front());
            break;
        case WebGeometry::LineString:
        case WebGeometry::Polygon: {
            const bool polygon = f.geometry == WebGeometry::Polygon;
            // A line of several parts becomes a MultiLineString; a polygon is always nested, even
            // with one ring.
            const bool nested = polygon || !f.ring_starts.empty();
            out.append(polygon ? R"("Polygon","coordinates":[[)"
                               : nested ? R"("MultiLineString","coordinates":[[)" : R"("LineString","coordinates":[)");
            std::size_t next_ring = 0;
            for (std::size_t i = 0; i < f.lonlat.size(); ++i) {
                if (next_ring < f.ring_starts.size() && f.ring_starts[next_ring] == i) {
                    // Closes the previous ring and opens the next, which replaces the separating
                    // comma.
                    out.append("],[");
                    ++next_ring;
                } else if (i) {
                    out.push_back(',');
                }
                append_pair(out, f.lonlat[i]);
            }
            out.append(nested ? "]]" : "]");
            break;
        }
        }
        out.push_back('}');
        if (!f.row_keys.empty()) {
            out.append(R"(,"row_keys":[)");
            // A point writes only its first key, matching its single coordinate pair.
            const std::size_t count = f.geometry == WebGeometry::Point ? 1 : f.row_keys.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (i) out.push_back(',');
                // An empty key, a vertex with no row, becomes JSON null.
                if (f.row_keys[i].isEmpty()) out.append("null");
                else append_string(out, f.row_keys[i]);
            }
            out.push_back(']');
        }
        out.push_back('}');
    }
    out.append("]}");
    return QByteArray::fromStdString(out);
}

QString feature_collection_script(const QByteArray& json) {
    // Each call is guarded by &&, so a page without those functions does nothing; the old features
    // are cleared before the new ones are added.
    return QStringLiteral("window.clearFeatures && window.clearFeatures();window.addFeature && window.addFeature(") +
           QString::fromUtf8(json) + QLatin1Char(')');
}

}  // namespace terravant::core
