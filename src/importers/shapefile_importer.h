#pragma once
// ESRI Shapefiles (".shp" with ".shx", ".dbf" and ".prj") read through shapelib, with
// the reference system identified through PROJ. Coordinates stay in the file's units.
//
// Nothing in the files is trusted before it is checked: record counts and part starts
// against the vertex counts, the ".dbf" record length against its fields, every value
// finite. A shape that fails a check is left out with a warning.
#include "core/coordinate_manager.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace terravant::importers {

struct ShapefileImportResult {
    std::vector<core::Feature> features;  // ids 1-based file positions
    // The file's own reference system: its EPSG code when PROJ identifies the .prj,
    // else the .prj's WKT (a definition PROJ transforms from); no value without a .prj.
    std::optional<core::ReferenceSystem> crs;
    QStringList warnings;                 // the logged warnings, in order
};

class ShapefileImporter {
public:
    // Shape type code -> feature type of the accepted codes.
    static const std::map<int, core::GeometryKind> GEOMETRY_TYPE_MAP;
    static constexpr qint64 MAX_PRJ_BYTES = 1 << 20;

    // Throws core::FileImportError with the file in the message or details:
    // "Archivo no encontrado: {filepath}"; "No se pudo leer el archivo shapefile" (a
    // missing ".shx", a file shapelib cannot open, a ".dbf" whose record length does
    // not match its fields); "Tipo de geometría no soportado: {code}"; "No se
    // encontraron geometrías válidas en el shapefile"; "El archivo .prj de {filepath}
    // no se puede leer: {reason}" (a .prj PROJ cannot read). A missing ".dbf" or ".prj"
    // only warns.
    static ShapefileImportResult import_file(const QString& filepath);

    // The reference system of a ".shp" path (see ShapefileImportResult::crs).
    // Throws the ".prj" FileImportError above. Warnings are appended to `warnings` when
    // given.
    static std::optional<core::ReferenceSystem> _detect_crs(const QString& shp_path, QStringList* warnings = nullptr);
};

}  // namespace terravant::importers
