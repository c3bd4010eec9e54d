#include "core/table_features.h"

#include <cmath>

#include "core/exceptions.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"

namespace terravant::core {

namespace {

using Status = utils::RowConversion::Status;

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

void read_utm(std::span<const utils::RowTexts> rows, TableCoordinates& out) {
    out.coords.reserve(rows.size());
    out.rows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        // The reader trims for itself; blank texts are the only silent skip.
        const auto x = utils::parse_coordinate_number(rows[i].x);
        const auto y = x ? utils::parse_coordinate_number(rows[i].y) : std::nullopt;
        if (x && y) {
            out.coords.push_back({*x, *y});
            out.rows.push_back(row);
            continue;
        }
        if (blank(rows[i].x) || blank(rows[i].y)) continue;
        const QString& bad = x ? rows[i].y : rows[i].x;
        out.warnings.push_back({row, utils::not_a_number_message(bad.trimmed())});
    }
}

}  // namespace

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
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!blank(rows[i].x) && !blank(rows[i].y)) out.warnings.push_back({static_cast<int>(i), e.message});
        return out;
    }

    out.coords.reserve(converted.size());
    out.rows.reserve(converted.size());
    for (std::size_t i = 0; i < converted.size(); ++i) {
        const utils::RowConversion& row = converted[i];
        const int index = static_cast<int>(i);
        switch (row.status) {
        case Status::Skipped: break;
        case Status::Failed: out.warnings.push_back({index, row.error}); break;
        case Status::Converted:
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
    if (coords.empty()) return out;

    int next_id = first_id;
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

}  // namespace terravant::core
