#pragma once
// The KML 2.2 document both KML-producing writers share: one Placemark per writable
// feature with its default description and geographic coordinates, indented two blanks
// per level, "\n" line breaks. Internal to the exporters.
#include <QByteArray>
#include <QString>
#include <vector>

#include "core/coordinate_manager.h"
#include "exporters/export_progress.h"

namespace terravant::exporters::detail {

// The warning texts differ between the two writers.
enum class KmlDialect { Kml, Kmz };

// Writes `text` as one line to standard output (the writers' warnings).
void print_line(const QString& text);

// The whole document in UTF-8. Coordinates go from UTM metres of `zone` to EPSG:4326
// through the process's cached transformer; each description names the zone. Throws utils::CoordinateTransformError when the
// transformation cannot be made, core::RuntimeError when a vertex cannot be transformed,
// ExportCancelled when `progress` says stop.
QByteArray kml_document(const std::vector<core::Feature>& features, const core::UtmZone& zone, KmlDialect dialect,
                        const ExportProgress& progress);

// Python-style int() of a zone text (sign, ASCII digits, white space around); throws
// core::ValueError("invalid literal for int() with base 10: '...'") otherwise.
int zone_as_int(const QString& zone);

}  // namespace terravant::exporters::detail
