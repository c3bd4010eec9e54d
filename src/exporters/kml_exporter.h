#pragma once
// KML 2.2 writer: features in UTM metres of one zone and hemisphere become Placemarks
// with geographic coordinates (nine decimals, about 0.1 mm, altitude 0).
#include <QString>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/project_data.h"
#include "exporters/export_progress.h"

namespace terravant::exporters {

class KMLExporter {
public:
    // Writes `filename` (must end in ".kml", any case), replacing it only once the whole
    // document is on disk. hemisphere: "Norte" or "Sur" in any case; zone: 1..60.
    // Throws core::ValueError for an empty list, a bad name, zone or hemisphere;
    // core::RuntimeError ("Error durante la generación o escritura del KML: ...") for any
    // later failure; ExportCancelled when `progress` says stop. Features without
    // coordinates or of another type are left out with a warning on standard output.
    // With `project`, the document carries it (kml_document).
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const core::UtmZone& zone, const ExportProgress& progress = {},
                            const core::ProjectData* project = nullptr);
    // Features in the grid of any reference system (a national grid); the document stays
    // in WGS 84 as KML requires, placed by that system's step to WGS 84.
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const core::ReferenceSystem& grid, const ExportProgress& progress = {},
                            const core::ProjectData* project = nullptr);
    // The same with the zone and hemisphere as the boxes write them, read here.
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const QString& hemisphere, const QString& zone, const ExportProgress& progress = {});
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const QString& hemisphere, int zone, const ExportProgress& progress = {});
};

}  // namespace terravant::exporters
