#pragma once
// The feature model: point, polyline and polygon features in UTM metres of one zone
// and hemisphere.
//
// Coordinates are terravant::utils::Coord {double x, y} (easting, northing), held as
// std::vector<Coord>. A feature shares its list through
// std::shared_ptr<const std::vector<Coord>> (SharedCoords): the record holds the very
// list the caller passed in, no copy, so the polyline and the polygon of a
// 100,000-row table share one list and no consumer can change it.
#include "core/reference_system.h"
#include "utils/coordinate_systems.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace terravant::core {

using Coord = utils::Coord;
using CoordList = std::vector<Coord>;
using SharedCoords = std::shared_ptr<const CoordList>;
// The key of the table row a vertex came from (see core/table_model).
using RowKey = std::uint64_t;
using SharedKeys = std::shared_ptr<const std::vector<RowKey>>;
// Attribute field name -> value, in field order (filled by the shapefile reader).
using Attributes = QList<std::pair<QString, QVariant>>;

// The geometry type names, compared exactly (case and accents matter).
struct GeometryType {
    static inline const QString PUNTO = QStringLiteral("Punto");          // exactly 1 vertex
    static inline const QString POLILINEA = QStringLiteral("Polilínea");  // at least 2
    static inline const QString POLIGONO = QStringLiteral("Polígono");    // at least 3, ring open
    static inline const QStringList VALID_TYPES = {PUNTO, POLILINEA, POLIGONO};
};

// One feature. A polygon's ring is open (first vertex not repeated at the end).
struct Feature {
    int id = 0;
    GeometryKind type = GeometryKind::Point;
    SharedCoords coords;   // never null in a manager's list
    Attributes attributes; // empty unless read from a shapefile
    SharedKeys row_keys;   // one per vertex when built from the table, else null

    const CoordList& points() const { return *coords; }  // the vertex list itself
};

class CoordinateManager {
public:
    // Stored unchanged, without checks; no operation reads them.
    CoordinateManager(QString hemisphere, int zone) : hemisphere(std::move(hemisphere)), zone(zone) {}
    explicit CoordinateManager(const UtmZone& utm) : hemisphere(utm.hemisphere()), zone(utm.zone) {}

    QString hemisphere;
    int zone;

    // The zone the features are in, the texts read as parse_utm_zone reads the boxes.
    UtmZone utm_zone() const { return parse_utm_zone(QString::number(zone), hemisphere); }
    std::vector<Feature> features;  // in insertion order

    // Checks, in order, stopping at the first failure; the list is unchanged on refusal:
    // 1 geom_type in VALID_TYPES (ValueError), 2 coords not null (TypeError), 3 coords not
    // empty (ValueError), 7-9 vertex count for the type (ValueError). Checks 4-6 (each
    // element a pair of two numbers) hold by construction of Coord. ValueError and
    // TypeError both derive from std::invalid_argument. Accepts any value, infinite too.
    void add_feature(int fid, const QString& geom_type, SharedCoords coords);
    // The same with a list of its own (moved into a shared list).
    void add_feature(int fid, const QString& geom_type, CoordList coords);
    // The same for a kind already read (check 1 cannot fail).
    void add_feature(int fid, GeometryKind kind, SharedCoords coords);
    void add_feature(int fid, GeometryKind kind, CoordList coords);

    void clear() { features.clear(); }

    // The live list (not a copy).
    std::vector<Feature>& get_features() { return features; }
    const std::vector<Feature>& get_features() const { return features; }
};

}  // namespace terravant::core
