/*
 * Turns a WGS 84 latitude and longitude into the X and Y texts of one table system. It rejects
 * non-finite values and latitudes outside -90..90, folds the longitude and resolves the system
 * name. Degrees and DMS are then formatted directly, while UTM and Web Mercator go through PROJ
 * first.
 */
#include "core/table_position.h"

#include <cmath>

#include "core/exceptions.h"
#include "utils/number_text.h"
#include "utils/proj.h"

namespace terravant::core {

double wrap_longitude(double lon) {
    // Values already in range come back unchanged, so an exact 180 stays 180.
    if (lon >= -180.0 && lon <= 180.0) return lon;
    // std::remainder gives the nearest equivalent angle, so 190 becomes -170 and -200 becomes 160.
    return std::remainder(lon, 360.0);
}

utils::RowTexts cell_texts_for_position(double lat, double lon, const QString& system, const UtmZone& zone) {
    // The checks come before any PROJ call, so a bad value gets a ValueError that names it, not a
    // transform failure.
    if (!std::isfinite(lat) || !std::isfinite(lon))
        throw ValueError(QStringLiteral("Coordenada no finita: latitud %1, longitud %2")
                             .arg(utils::format_shortest(lat), utils::format_shortest(lon)));
    if (lat < -90.0 || lat > 90.0)
        throw ValueError(QStringLiteral("Latitud fuera de rango (-90 a 90): %1").arg(utils::format_shortest(lat)));
    lon = wrap_longitude(lon);

    const auto type = utils::coordinate_system_from_name(system);
    if (!type)
        throw InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no soportado: %1").arg(system));
    switch (*type) {
    case utils::CoordinateSystemType::UTM: {
        // The target is the EPSG code of the given zone, and the result is easting and northing in
        // metres.
        const utils::Coord c = utils::transform_point(4326, zone.epsg(), {lon, lat});
        return {utils::format_fixed(c.x, 2), utils::format_fixed(c.y, 2)};
    }
    case utils::CoordinateSystemType::GEOGRAPHIC_DD:
        return {utils::format_fixed(lon, 6), utils::format_fixed(lat, 6)};
    case utils::CoordinateSystemType::GEOGRAPHIC_DMS:
        return {utils::dd_to_dms_text(lon, true), utils::dd_to_dms_text(lat, false)};
    case utils::CoordinateSystemType::WEB_MERCATOR: {
        const utils::Coord c = utils::transform_point(4326, 3857, {lon, lat});
        return {utils::format_fixed(c.x, 2), utils::format_fixed(c.y, 2)};
    }
    }
    // A system type outside the four cases falls through to empty texts.
    return {};
}

}  // namespace terravant::core
