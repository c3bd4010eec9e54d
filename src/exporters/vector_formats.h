#pragma once
// DXF for CAD (in the table's grid), GeoJSON (RFC 7946) and GPX (in WGS 84 degrees),
// written through GDAL's drivers. Each file replaces an earlier one only once complete.
#include <QString>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/reference_system.h"
#include "exporters/export_progress.h"

namespace terravant::exporters {

// Polygons as closed polylines, lines as polylines, points as points with their name as
// a text beside them; layers "Puntos", "Lineas" and "Poligonos"; coordinates as they are
// in `grid`. Throws core::ValueError for no features and core::RuntimeError with the
// reason when the file cannot be written.
void write_dxf(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid, const QString& path);

// A FeatureCollection in WGS 84 longitude and latitude (9 decimals), each feature with
// its "id" and "name". Throws as write_dxf, and utils::CoordinateTransformError when
// PROJ cannot place a vertex.
void write_geojson(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid,
                   const QString& path);

// Points as waypoints with their names; lines and polygon rings as routes. Throws as
// write_geojson.
void write_gpx(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid, const QString& path);

}  // namespace terravant::exporters
