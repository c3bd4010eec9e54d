/*
 * Checks a feature's geometry type and coordinate count before appending it to features, throwing
 * ValueError or TypeError instead of adding a bad feature. The overloads taking a type name map it
 * through geometry_kind_from_name, and those taking a CoordList wrap it in a shared const list.
 * Every path ends in the GeometryKind and SharedCoords overload, so all share the same checks.
 */
#include "core/coordinate_manager.h"

#include "core/exceptions.h"

namespace terravant::core {

namespace {

// ['Punto', 'Polilínea', 'Polígono']
QString valid_types_text() {
    QStringList quoted;
    for (const QString& t : GeometryType::VALID_TYPES) quoted << QLatin1Char('\'') + t + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

void CoordinateManager::add_feature(int fid, const QString& geom_type, SharedCoords coords) {
    const std::optional<GeometryKind> kind = geometry_kind_from_name(geom_type);
    if (!kind)
        throw ValueError(QStringLiteral("Tipo de geometría '%1' no válido. Válidos son: %2")
                             .arg(geom_type, valid_types_text()));
    add_feature(fid, *kind, std::move(coords));
}

void CoordinateManager::add_feature(int fid, GeometryKind kind, SharedCoords coords) {
    // A null pointer is refused before it is dereferenced; an empty list is a separate error.
    if (!coords) throw TypeError(QStringLiteral("Las coordenadas deben ser una lista."));
    if (coords->empty()) throw ValueError(QStringLiteral("La lista de coordenadas no puede estar vacía."));

    const auto count = static_cast<qsizetype>(coords->size());
    // Each kind has its own count rule: a point takes exactly one coordinate, a polyline at least
    // two, a polygon at least three without a repeated closing vertex, so two coordinates given as
    // a polygon throw.
    if (kind == GeometryKind::Point && count != 1)
        throw ValueError(QStringLiteral("Geometría 'Punto' debe tener exactamente 1 coordenada. Se encontraron: %1")
                             .arg(count));
    if (kind == GeometryKind::Polyline && count < 2)
        throw ValueError(QStringLiteral("Geometría 'Polilínea' debe tener al menos 2 coordenadas. Se encontraron: %1")
                             .arg(count));
    if (kind == GeometryKind::Polygon && count < 3)
        throw ValueError(QStringLiteral("Geometría 'Polígono' debe tener al menos 3 coordenadas base (sin cierre "
                                        "explícito aquí). Se encontraron: %1")
                             .arg(count));

    features.push_back(Feature{fid, kind, std::move(coords), {}});
}

void CoordinateManager::add_feature(int fid, const QString& geom_type, CoordList coords) {
    add_feature(fid, geom_type, std::make_shared<const CoordList>(std::move(coords)));
}

void CoordinateManager::add_feature(int fid, GeometryKind kind, CoordList coords) {
    add_feature(fid, kind, std::make_shared<const CoordList>(std::move(coords)));
}

}  // namespace terravant::core
