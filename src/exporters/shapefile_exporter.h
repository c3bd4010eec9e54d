#pragma once
// ESRI Shapefile writer (GDAL/OGR): one shapefile per geometry kind present, named
// after the requested name with "_points", "_linestrings" or "_polygons", an integer
// `id` field, a text field `nombre` with the feature's name, UTF-8 attributes (with a .cpg) and the UTM reference system as .prj.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/project_data.h"
#include "exporters/export_progress.h"

namespace terravant::exporters {

// What one call wrote: the .shp names published, and those that failed with the reason.
struct ShapefileExport {
    QStringList written;
    QList<std::pair<QString, QString>> failed;
    // Features left out, one "Advertencia: ..." line each (io::write fills it for every format).
    QStringList warnings;
};

class ShapefileExporter {
public:
    // Writes "{stem}_points.shp", "{stem}_linestrings.shp" and/or "{stem}_polygons.shp"
    // beside `filename`, whose extension is dropped; `filename` itself is never written.
    // Each set is built in a private folder beside its target and replaces an earlier set
    // of the same name only when complete, so a failure leaves the earlier set as it was.
    // A set that fails does not stop the others (the error goes to standard output).
    // hemisphere: "Norte" or "Sur" in any case; zone: a whole number (not range-checked).
    // Throws core::ValueError for an empty list, a bad zone or hemisphere, a reference
    // system GDAL cannot build or no feature of a supported type; core::RuntimeError when
    // no file at all was written; ExportCancelled when `progress` says stop (no set of
    // this call is then published). A call that wrote some sets but not all returns
    // normally; the result names the sets that failed.
    static ShapefileExport export_file(const std::vector<core::Feature>& features, const QString& filename,
                                       const core::UtmZone& zone, const ExportProgress& progress = {},
                                       const core::ProjectData* project = nullptr);
    // Features in the grid of any reference system (a national grid: its EPSG code, or a
    // WKT), written as the sets' .prj.
    static ShapefileExport export_file(const std::vector<core::Feature>& features, const QString& filename,
                                       const core::ReferenceSystem& grid, const ExportProgress& progress = {},
                                       const core::ProjectData* project = nullptr);
    // The same with the zone and hemisphere as the boxes write them, read here.
    static ShapefileExport export_file(const std::vector<core::Feature>& features, const QString& filename,
                                       const QString& hemisphere, const QString& zone,
                                       const ExportProgress& progress = {}, const core::ProjectData* project = nullptr);
    static ShapefileExport export_file(const std::vector<core::Feature>& features, const QString& filename,
                                       const QString& hemisphere, int zone, const ExportProgress& progress = {},
                                       const core::ProjectData* project = nullptr);

    // Where the table travels beside the sets: "{stem}.terravant.json". With `project`,
    // export_file writes it there once a set is published, with the fingerprint of the
    // geometry of the sets written.
    static QString project_file_path(const QString& filename);

    // The requested name without its extension: "datos/proyecto.shp" -> "datos/proyecto".
    static QString output_stem(const QString& filename);

    // The ".shp" paths export_file would write for `features`, in its order.
    static QStringList set_paths(const std::vector<core::Feature>& features, const QString& filename);
    // Whether any file of the set of `shp_path` (any companion, ours or another
    // program's) exists: writing the set would replace it.
    static bool set_exists(const QString& shp_path);
};

}  // namespace terravant::exporters
