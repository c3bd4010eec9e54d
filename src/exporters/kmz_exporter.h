#pragma once
// KMZ writer: the KML document of the features as the single deflated entry "doc.kml"
// of a ZIP archive.
#include <QByteArray>
#include <QString>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/project_data.h"
#include "exporters/export_progress.h"

namespace terravant::exporters {

class KMZExporter {
public:
    // Writes `filename` (must end in ".kmz", any case), replacing it only once the whole
    // archive is on disk. zone: 1..60; hemisphere: "Norte" or "Sur" in any
    // case. Throws core::ValueError for an empty list, a bad name, zone or hemisphere; core::RuntimeError ("Error al crear el archivo KMZ
    // '{filename}': ...") for any later failure; ExportCancelled when `progress` says stop.
    // With `project`, the document carries it (kml_document).
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const core::UtmZone& zone, const ExportProgress& progress = {},
                            const core::ProjectData* project = nullptr);
    // Features in the grid of any reference system (a national grid); the document is in
    // WGS 84 as KML requires.
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const core::ReferenceSystem& grid, const ExportProgress& progress = {},
                            const core::ProjectData* project = nullptr);
    // The same with the zone and hemisphere as the boxes write them, read here.
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const QString& hemisphere, const QString& zone, const ExportProgress& progress = {});
    static void export_file(const std::vector<core::Feature>& features, const QString& filename,
                            const QString& hemisphere, int zone, const ExportProgress& progress = {});

    // The KML text stored as "doc.kml", "\n" line breaks. Throws core::ValueError for a
    // zone that is not a whole number; utils::CoordinateTransformError or
    // core::RuntimeError when the coordinates cannot be transformed.
    static QString _generate_kml_string(const std::vector<core::Feature>& features, const QString& hemisphere,
                                        const QString& zone);

    // A ZIP archive in memory holding `content` as the one deflated entry `entry_name`.
    // Throws core::RuntimeError with libzip's text.
    static QByteArray zip_single_entry(const QString& entry_name, const QByteArray& content);
};

}  // namespace terravant::exporters
