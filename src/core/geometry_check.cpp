/*
 * Runs check_ring over one raw vertex list or over every ring of a set of features. Vertices are
 * named by their rows' IDs through each feature's row keys, and each warning is prefixed with its
 * feature when several are checked. The result is folded into the panel texts, replacing a
 * crossing polygon's area.
 */
#include "core/geometry_check.h"

#include <unordered_map>

#include "core/feature_rings.h"
#include "core/technical_table.h"

namespace terravant::core {

GeometryCheck check_vertices(std::span<const Coord> vertices, std::span<const QString> ids, bool closed) {
    const RingCheck ring = check_ring(vertices, ids, closed);
    return {ring.warnings, ring.crossing};
}

GeometryCheck check_features(const std::vector<Feature>& features, std::span<const RowKey> keys,
                             std::span<const QString> ids) {
    std::unordered_map<RowKey, QString> id_of;
    id_of.reserve(keys.size());
    // Pairs keys and IDs only up to the shorter list; with a repeated key, emplace keeps the first
    // ID.
    for (std::size_t i = 0; i < keys.size() && i < ids.size(); ++i) id_of.emplace(keys[i], ids[i]);
    int shaped = 0;
    const auto checked = [&](const Feature& f) {
        // Points, features without a list and lines that repeat a polygon (line_repeats_polygon)
        // are not checked.
        return f.type != GeometryKind::Point && f.coords && !line_repeats_polygon(f, features);
    };
    for (const Feature& f : features) shaped += checked(f) ? 1 : 0;
    const auto name_of = [](const Feature& f) { return f.name.isEmpty() ? QString::number(f.id) : f.name; };
    const auto named = [&](const Feature& f, const QString& warning) {
        // Only with more than one checked feature does a warning name its feature, e.g. "Polígono
        // 3: …".
        return shaped > 1 ? QStringLiteral("%1 %2: %3")
                                .arg(f.type == GeometryKind::Polygon ? QStringLiteral("Polígono") : QStringLiteral("Línea"),
                                     name_of(f), warning)
                          : warning;
    };
    const auto names_of = [&](const Feature& f, std::size_t i) {
        // A vertex with no key, or a key not among `keys`, gets an empty name.
        const auto found = f.row_keys && i < f.row_keys->size() ? id_of.find((*f.row_keys)[i]) : id_of.end();
        return found != id_of.end() ? found->second : QString();
    };
    GeometryCheck out;
    for (const Feature& f : features) {
        if (!checked(f)) continue;
        const bool polygon = f.type == GeometryKind::Polygon;
        bool crossed = false;
        for (std::size_t r = 0; r < ring_count(f); ++r) {
            const auto [begin, end] = ring_range(f, r);
            std::vector<QString> names;
            names.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) names.push_back(names_of(f, i));
            // Rings are checked as closed only for polygons; line parts stay open.
            const RingCheck check = check_ring(ring(f, r), names, polygon);
            if (check.crossing) crossed = true;
            for (const QString& w : check.warnings) out.warnings << named(f, w);
        }
        if (polygon) {
            // Polygon rings that meet each other also make the area meaningless, so this counts as
            // a crossing.
            if (const auto met = rings_meeting(f, names_of)) {
                crossed = true;
                out.warnings << named(f, met->warning);
            }
        }
        if (crossed) {
            out.crossing = true;
            out.crossing_names << name_of(f);
        }
    }
    out.warnings.removeDuplicates();
    return out;
}

void apply_geometry_check(MeasurementTexts& texts, const GeometryCheck& check) {
    // An area text that already ends in ": Error" is kept rather than replaced.
    if (check.crossing && !texts.area.endsWith(QLatin1String(": Error"))) texts.area = kCrossingAreaText;
    texts.geometry = check.warnings.join(QLatin1Char('\n'));
}

}  // namespace terravant::core
