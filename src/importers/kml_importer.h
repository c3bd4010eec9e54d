#pragma once
// Placemarks of a KML file (or of the KML inside a KMZ archive) as features in UTM
// metres of a zone and hemisphere chosen by the caller.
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
    std::vector<core::Feature> features;  // coordinates in UTM metres, document order
    QStringList warnings;                 // the "Advertencia: ..." lines, also written to standard output
};

class KMLImporter {
public:
    static constexpr int MAX_ELEMENT_DEPTH = 256;
    // Largest KML taken out of a KMZ archive (uncompressed).
    static constexpr qint64 MAX_KMZ_ENTRY_BYTES = qint64(256) << 20;

    // filepath: a ".kml" file, or a ".kmz" archive (any case) whose "doc.kml", else first
    // ".kml" entry, is read. target_hemisphere "Norte"/"Sur" in any case; target_zone
    // 1..60 (the text form accepts an integer text).
    // Throws core::ValueError for a bad zone or hemisphere (before the file is opened),
    // core::FileNotFoundError "Archivo no encontrado: {filepath}", core::RuntimeError
    // for a file that is not well-formed KML ("Error al parsear el archivo KML: ...",
    // naming line and column) and for any other reading failure.
    static KmlImportResult import_file(const QString& filepath, const QString& target_hemisphere, int target_zone);
    static KmlImportResult import_file(const QString& filepath, const QString& target_hemisphere,
                                       const QString& target_zone);

    // The KML document in `data`; `source_name` names it in messages.
    static KmlImportResult import_bytes(const QByteArray& data, const QString& source_name,
                                        const QString& target_hemisphere, int target_zone);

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
