#pragma once
// What a saved file carries beyond its geometry so that opening it gives back the very
// table: the ID and X, Y texts of every row, the system, zone and hemisphere and the
// geometry boxes. KML and KMZ hold it in the document's ExtendedData, a shapefile set in
// a small text beside it; other programs see plain files. The geometry's fingerprint is
// stored with it: a file another program changed since no longer matches, and is then
// opened as any other file.
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/table_features.h"

namespace terravant::core {

// How many vertices the features hold and the sum of their coordinates, each ring
// without a repeated closing vertex.
struct GeometryFingerprint {
    qint64 vertices = 0;
    double sum = 0.0;
    // Same vertex count, and sums within `tolerance` per vertex (the file's rounding).
    bool matches(const GeometryFingerprint& other, double tolerance) const;
};
GeometryFingerprint fingerprint_of(const std::vector<Feature>& features);

struct ProjectData {
    QString system;  // coordinate_system_name: "UTM", "Geographic (DMS)", ...
    int zone = 14;
    QString hemisphere = QStringLiteral("Norte");
    bool punto = false;
    bool polilinea = false;
    bool poligono = false;
    std::vector<std::array<QString, 3>> rows;  // ID, X, Y as the table shows them
    FeatureKinds kinds;                        // of the lines and polygons read from files
    GeometryFingerprint geometry;              // of the file it travels with
};

// Name of the KML Data element, and the suffix of the text beside a shapefile set (after
// the set's stem) or a CSV (after its whole name).
inline constexpr const char* kProjectDataName = "terravant_proyecto";
inline constexpr const char* kProjectFileSuffix = ".terravant.json";

QByteArray project_json(const ProjectData& data);
// No value for a text that is not such a record.
std::optional<ProjectData> parse_project_json(const QByteArray& json);

}  // namespace terravant::core
