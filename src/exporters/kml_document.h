#pragma once
// The KML 2.2 document both KML-producing writers share: one Placemark per writable
// feature with its default description and geographic coordinates, indented two blanks
// per level, "\n" line breaks. Internal to the exporters.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/project_data.h"
#include "core/reference_system.h"
#include "exporters/export_progress.h"

namespace terravant::exporters::detail {

// The warning texts differ between the two writers.
enum class KmlDialect { Kml, Kmz };

// Writes `text` as one line to standard output (the writers' progress lines).
void print_line(const QString& text);

// A feature left out with a warning: the line goes to standard output as print_line's,
// and to the innermost live WarningCollector of this thread.
void print_warning(const QString& text);

// While alive, the writers' warnings on this thread are also appended to `lines`, so the
// caller can show them.
class WarningCollector {
public:
    explicit WarningCollector(QStringList& lines);
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

private:
    QStringList* previous_;
};

// The whole document in UTF-8. Coordinates go from UTM metres of `zone` to EPSG:4326
// through the process's cached transformer; each description names the zone. Throws utils::CoordinateTransformError when the
// transformation cannot be made, core::RuntimeError when a vertex cannot be transformed,
// ExportCancelled when `progress` says stop.
// A feature's name (else its number) names its Placemark; a polygon's holes are inner
// boundaries, and a feature of several parts (lines, polygons with their holes) is a
// MultiGeometry. With `project`, the document carries it (core/project_data.h) in its
// ExtendedData, with the fingerprint of the coordinates as written.
QByteArray kml_document(const std::vector<core::Feature>& features, const core::UtmZone& zone, KmlDialect dialect,
                        const ExportProgress& progress, const core::ProjectData* project = nullptr);

// The same for features in the grid of any reference system (a national grid): its
// step to WGS 84 places them, and each description names the system.
QByteArray kml_document(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid,
                        KmlDialect dialect, const ExportProgress& progress, const core::ProjectData* project = nullptr);

// Python-style int() of a zone text (sign, ASCII digits, white space around); throws
// core::ValueError("invalid literal for int() with base 10: '...'") otherwise.
int zone_as_int(const QString& zone);

}  // namespace terravant::exporters::detail
