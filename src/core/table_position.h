#pragma once
// A WGS 84 position reported by the map page, written as the X and Y texts the
// coordinate table holds in its current system.
#include <QString>

#include "core/reference_system.h"
#include "utils/coordinate_systems.h"

namespace terravant::core {

// Longitude folded into -180..180 (the map reports positions on world copies beyond
// the antimeridian as 190°, -200°, ...). Finite input only.
double wrap_longitude(double lon);

// "UTM": easting and northing in `zone`, 2 decimals;
// "Geographic (Decimal Degrees)": longitude and latitude, 6 decimals;
// "Geographic (DMS)": format_dms of the longitude and of the latitude;
// "Web Mercator": x and y of EPSG:3857, 2 decimals.
// Throws ValueError for a non-finite value or a latitude outside -90..90,
// InvalidCoordinateSystemError for another system name, and
// utils::CoordinateTransformError when PROJ refuses the position.
utils::RowTexts cell_texts_for_position(double lat, double lon, const QString& system, const UtmZone& zone);

}  // namespace terravant::core
