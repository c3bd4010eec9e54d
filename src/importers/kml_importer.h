#pragma once
// Placemarks of a KML file (or of the KML inside a KMZ archive) as features in the
// file's own reference system, WGS 84 longitude and latitude as written; which zone
// they are shown in is for the caller to decide.
//
// The XML is read with QXmlStreamReader without any document type: a file that declares
// a DTD is refused before any entity can be expanded, and the element depth is capped,
// so hostile files fail fast in bounded memory. Placemarks are found at any depth
// (Document and Folder nesting); the geometries of a MultiGeometry each become a feature
// with the placemark's ID.
#include "core/coordinate_manager.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace terravant::importers {

struct KmlImportResult {
    std::vector<core::Feature> features;  // (longitude, latitude) in degrees, document order
    QStringList warnings;                 // the "Advertencia: ..." lines, also written to standard output
    core::ReferenceSystem crs = core::ReferenceSystem::wgs84();  // what KML is written in, always
};

class KMLImporter {
public:
    static constexpr int MAX_ELEMENT_DEPTH = 256;
    // Largest KML taken out of a KMZ archive (uncompressed).
    static constexpr qint64 MAX_KMZ_ENTRY_BYTES = qint64(256) << 20;

    // filepath: a ".kml" file, or a ".kmz" archive (any case) whose "doc.kml", else first
    // ".kml" entry, is read. A feature with a position beyond ±180° longitude or ±90°
    // latitude is left out with a warning.
    // Throws core::FileNotFoundError "Archivo no encontrado: {filepath}",
    // core::RuntimeError for a file that is not well-formed KML ("Error al parsear el
    // archivo KML: ...", naming line and column) and for any other reading failure.
    static KmlImportResult import_file(const QString& filepath);

    // The KML document in `data`; `source_name` names it in messages.
    static KmlImportResult import_bytes(const QByteArray& data, const QString& source_name);

    // The KML bytes of a KMZ archive. Throws core::RuntimeError for an archive that is
    // not a ZIP, holds no ".kml", or whose KML exceeds MAX_KMZ_ENTRY_BYTES.
    static QByteArray read_kmz(const QString& filepath);

    // (longitude, latitude) pairs of a coordinate text: tuples separated by white space,
    // "lon,lat[,alt]" each; a malformed tuple, or one holding nan, inf or a number that
    // overflows, is left out with a warning (appended to `warnings`). For "Polígono" a
    // last pair equal to the first is removed.
    static core::CoordList _parse_coordinates(const QString& coord_string, const QString& geom_type_str_for_ring_check,
                                              QStringList* warnings = nullptr);
};

}  // namespace terravant::importers
