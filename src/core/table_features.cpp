/*
 * Turns the table's row texts into UTM coordinates of one zone and then into numbered features for
 * a CoordinateManager. table_rows_to_utm reads UTM texts directly and sends the other systems
 * through utils::transform_rows. It keeps each coordinate paired with its 0-based table row and
 * gives a warning for each row it drops. The two builders take such a coordinate list and record
 * each feature they cannot build as a FeatureProblem instead of throwing, so the caller decides
 * what to log and show.
 */
#include "core/table_features.h"

#include <cmath>

#include "core/exceptions.h"
#include "core/row_labels.h"

#include <QHash>
#include <map>
#include "utils/exceptions.h"
#include "utils/number_text.h"

namespace terravant::core {

namespace {

using Status = utils::RowConversion::Status;

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// Keeps coords and rows in step, so coords[k] came from table row rows[k]; a row with both texts
// numeric is kept and the rest are skipped or warned about.
void read_utm(std::span<const utils::RowTexts> rows, TableCoordinates& out) {
    out.coords.reserve(rows.size());
    out.rows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        // The reader trims for itself; blank texts are the only silent skip.
        const auto x = utils::parse_coordinate_number(rows[i].x);
        // Y is read only when X is a number, so when both are bad the warning quotes X, e.g. X
        // "abc" and Y "x1" reports "abc".
        const auto y = x ? utils::parse_coordinate_number(rows[i].y) : std::nullopt;
        if (x && y) {
            out.coords.push_back({*x, *y});
            out.rows.push_back(row);
            continue;
        }
        // One blank side is enough for a silent skip, even when the other side is not a number: X
        // "abc" with an empty Y gives no warning.
        if (blank(rows[i].x) || blank(rows[i].y)) continue;
        const QString& bad = x ? rows[i].y : rows[i].x;
        out.warnings.push_back({row, utils::not_a_number_message(bad.trimmed())});
    }
}

}  // namespace

// For "UTM" the texts are taken as already being in `zone`; no PROJ step runs.
TableCoordinates table_rows_to_utm(std::span<const utils::RowTexts> rows, const QString& coord_system,
                                   const UtmZone& zone) {
    TableCoordinates out;
    if (coord_system == QLatin1String("UTM")) {
        read_utm(rows, out);
        return out;
    }

    std::vector<utils::RowConversion> converted;
    try {
        // From decimal degrees, DMS or Web Mercator to UTM; the number and DMS reading
        // and the batched PROJ steps are the table conversion's own.
        converted = utils::transform_rows(coord_system, QStringLiteral("UTM"), zone.zone, zone.hemisphere(), rows);
    } catch (const TerravantError& e) {
        // A thrown error (for instance a system name outside the four) leaves coords empty and
        // gives the same message to every row whose two texts are both filled.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!blank(rows[i].x) && !blank(rows[i].y)) out.warnings.push_back({static_cast<int>(i), e.message});
        return out;
    }

    out.coords.reserve(converted.size());
    out.rows.reserve(converted.size());
    // Index i of the conversion is taken as table row i, so warnings and kept rows name the same
    // rows the caller passed.
    for (std::size_t i = 0; i < converted.size(); ++i) {
        const utils::RowConversion& row = converted[i];
        const int index = static_cast<int>(i);
        switch (row.status) {
        case Status::Skipped: break;
        case Status::Failed: out.warnings.push_back({index, row.error}); break;
        case Status::Converted:
            // Dropping non-finite results keeps TableCoordinates' rule that every kept value is
            // finite.
            if (!std::isfinite(row.x) || !std::isfinite(row.y)) {
                out.warnings.push_back({index, QStringLiteral("coordenada no finita")});
                break;
            }
            out.coords.push_back({row.x, row.y});
            out.rows.push_back(index);
            break;
        }
    }
    return out;
}

TableFeatures build_table_features(const CoordList& coords, bool points, bool polyline, bool polygon,
                                   const UtmZone& zone, int first_id) {
    TableFeatures out{CoordinateManager(zone.hemisphere(), zone.zone), {}};
    // Returning before any box is looked at means an empty list reports no InsufficientDataError,
    // even for a polygon.
    if (coords.empty()) return out;

    int next_id = first_id;
    // Records an English log line and a GeometryBuildError with the Spanish text filled with the
    // ID; next_id is not advanced, so the next feature takes the refused number.
    auto refused = [&](const QString& what, const QString& log_what, int nid, const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        out.problems.push_back({utils::LogLevel::Error, QStringLiteral("Error creating %1 %2: %3").arg(log_what).arg(nid).arg(text),
                                std::make_exception_ptr(GeometryBuildError(what.arg(nid), text))});
    };
    auto insufficient = [&](const QString& log_message, const QString& message) {
        out.problems.push_back(
            {utils::LogLevel::Warning, log_message, std::make_exception_ptr(InsufficientDataError(message))});
    };

    if (points) {
        // Room for one point per coordinate plus a possible polyline and polygon.
        out.manager.features.reserve(coords.size() + 2);
        for (const Coord& c : coords) {
            try {
                out.manager.add_feature(next_id, GeometryKind::Point, CoordList{c});
                ++next_id;
            } catch (const std::invalid_argument& e) {
                refused(QStringLiteral("No se pudo crear el punto ID %1"), QStringLiteral("point"), next_id, e);
            }
        }
    }

    // The polyline and the polygon share one list.
    const SharedCoords shared = (polyline || polygon) ? std::make_shared<const CoordList>(coords) : nullptr;
    if (polyline) {
        // With one coordinate and both line boxes ticked, two InsufficientDataError problems are
        // recorded, the polyline's first.
        if (coords.size() >= 2) {
            try {
                out.manager.add_feature(next_id, GeometryKind::Polyline, shared);
                ++next_id;
            } catch (const std::invalid_argument& e) {
                refused(QStringLiteral("No se pudo crear la polilínea ID %1"), QStringLiteral("polyline"), next_id, e);
            }
        } else {
            insufficient(QStringLiteral("Insufficient coordinates for polyline"),
                         QStringLiteral("Se necesitan al menos 2 coordenadas para una Polilínea"));
        }
    }
    if (polygon) {
        if (coords.size() >= 3) {
            try {
                out.manager.add_feature(next_id, GeometryKind::Polygon, shared);
                ++next_id;
            } catch (const std::invalid_argument& e) {
                refused(QStringLiteral("No se pudo crear el polígono ID %1"), QStringLiteral("polygon"), next_id, e);
            }
        } else {
            insufficient(QStringLiteral("Insufficient coordinates for polygon"),
                         QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono"));
        }
    }
    return out;
}

// Groups the rows first, then builds features group by group. Only the first min(coords, ids) rows
// are used, so surplus coordinates or IDs are ignored.
TableFeatures build_grouped_features(const CoordList& coords, std::span<const QString> ids,
                                     std::span<const RowKey> keys, bool points, bool polyline, bool polygon,
                                     const UtmZone& zone, int first_id, const FeatureKinds* kinds) {
    TableFeatures out{CoordinateManager(zone), {}};
    struct Group {
        QString name;
        // std::map orders rings by ring number whatever order the rows came in; vertices counts
        // every row of the group across all rings.
        std::map<int, std::vector<std::size_t>> rings;  // ring number -> indices into coords
        std::size_t vertices = 0;
    };
    std::vector<Group> groups;
    QHash<QString, std::size_t> by_name;
    const std::size_t n = std::min(coords.size(), ids.size());
    for (std::size_t i = 0; i < n; ++i) {
        const RowLabel label = parse_row_label(ids[i]);
        std::size_t g;
        if (label.grouped) {
            const auto found = by_name.constFind(label.key);
            if (found != by_name.cend()) {
                g = *found;
            } else {
                g = groups.size();
                by_name.insert(label.key, g);
                groups.push_back({label.key, {}, 0});
            }
        } else {
            // An ungrouped label always opens a new group, so two rows with the same plain ID
            // become two separate features.
            g = groups.size();
            groups.push_back({label.key, {}, 0});
        }
        groups[g].rings[label.ring].push_back(i);
        ++groups[g].vertices;
    }

    int next_id = first_id;
    // Keys are copied into features only when there is one per used row; otherwise features carry
    // no row keys.
    const bool keyed = keys.size() >= n;
    // Rings with fewer than min_ring vertices are skipped. ring_starts gets the offset of each
    // ring after the first: rings 1:{0,1,2} and 2:{3,4,5,6} give 7 coordinates and ring_starts
    // {3}. If every ring is too small, nothing is added and no number is used. Features go
    // straight onto manager.features, so this path records no problem.
    auto add = [&](const Group& group, GeometryKind type, std::size_t min_ring) {
        Feature f;
        f.id = next_id;
        f.type = type;
        f.name = group.name;
        CoordList list;
        std::vector<RowKey> ring_keys;
        for (const auto& [number, indices] : group.rings) {
            if (indices.size() < min_ring) continue;
            if (!list.empty()) f.ring_starts.push_back(static_cast<std::uint32_t>(list.size()));
            for (std::size_t i : indices) {
                list.push_back(coords[i]);
                if (keyed) ring_keys.push_back(keys[i]);
            }
        }
        if (list.empty()) return;
        f.coords = std::make_shared<const CoordList>(std::move(list));
        if (keyed) f.row_keys = std::make_shared<const std::vector<RowKey>>(std::move(ring_keys));
        out.manager.features.push_back(std::move(f));
        ++next_id;
    };
    for (const Group& group : groups) {
        if (group.vertices == 1) {
            if (points) add(group, GeometryKind::Point, 1);
        } else if (group.vertices == 2) {
            if (polyline || polygon) add(group, GeometryKind::Polyline, 2);
        } else {
            const auto known = kinds ? kinds->find(group.name) : FeatureKinds::const_iterator{};
            if (kinds && known != kinds->end()) {
                // A recorded kind wins only while its box is ticked: a known polygon with only the
                // polyline box ticked falls through and is built as a polyline.
                if (known->second == GeometryKind::Polyline && polyline) {
                    add(group, GeometryKind::Polyline, 2);
                    continue;
                }
                if (known->second == GeometryKind::Polygon && polygon) {
                    add(group, GeometryKind::Polygon, 3);
                    continue;
                }
            }
            // An unrecorded group with both boxes ticked yields a polyline and then a polygon with
            // consecutive numbers.
            if (polyline) add(group, GeometryKind::Polyline, 2);
            if (polygon) add(group, GeometryKind::Polygon, 3);
        }
    }
    return out;
}

}  // namespace terravant::core
