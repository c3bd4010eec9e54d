#pragma once
// The reference frame as values: the system coordinates are in, the kind of geometry
// built from them and the units figures are given in. Texts from the boxes, the
// command line and files are read into these once, where they enter, and the values
// travel below that.
#include <QString>
#include <optional>

namespace terravant::core {

// A UTM zone (1..60) and hemisphere.
struct UtmZone {
    int zone = 14;
    bool south = false;

    // 32600 + zone north, 32700 + zone south (utils::utm_epsg).
    int epsg() const;
    QString hemisphere() const { return south ? QStringLiteral("Sur") : QStringLiteral("Norte"); }
    // "18 Sur"
    QString text() const { return QStringLiteral("%1 %2").arg(zone).arg(hemisphere()); }
    friend bool operator==(const UtmZone&, const UtmZone&) = default;
};

// The boxes' texts read: the zone text as parse_zone_text reads it (14 when empty). Throws core::ValueError for a
// text that is not a whole number or a zone outside 1..60.
UtmZone parse_utm_zone(const QString& zone_text, const QString& hemisphere);

// The zone and hemisphere of a WGS 84 / UTM code (32601..32660, 32701..32760); no value
// for any other code.
std::optional<UtmZone> utm_zone_of_epsg(int code);

// The system a file's or a table's coordinates are in: an EPSG code, or, for a system
// PROJ reads but cannot name by a code (a custom Lambert in a .prj), its WKT text.
class ReferenceSystem {
public:
    static ReferenceSystem epsg(int code);
    static ReferenceSystem utm(const UtmZone& zone) { return epsg(zone.epsg()); }
    static ReferenceSystem wgs84() { return epsg(4326); }
    static ReferenceSystem web_mercator() { return epsg(3857); }
    static ReferenceSystem from_wkt(QString wkt);

    std::optional<int> epsg_code() const { return code_; }
    const QString& wkt() const { return wkt_; }
    // The zone when this is a WGS 84 / UTM code.
    std::optional<UtmZone> utm_zone() const { return code_ ? utm_zone_of_epsg(*code_) : std::nullopt; }
    // What PROJ is given: "EPSG:{code}" or the WKT.
    QString definition() const;
    // What to call it in a message: "EPSG:{code}", or the name the WKT gives.
    QString label() const;

    friend bool operator==(const ReferenceSystem&, const ReferenceSystem&) = default;

private:
    std::optional<int> code_;
    QString wkt_;
};

// Reads "EPSG:{code}" (any case) as a code and any other text as a WKT; no value for an
// empty text.
std::optional<ReferenceSystem> reference_system_from_text(const QString& text);

enum class GeometryKind { Point, Polyline, Polygon };

// "Punto", "Polilínea", "Polígono": the names the boxes and messages use.
QString geometry_kind_name(GeometryKind kind);
// The kind whose name is `name` exactly (case and accents matter); no value otherwise.
std::optional<GeometryKind> geometry_kind_from_name(const QString& name);

enum class Units { Metric, Imperial };

// "Métricas", "Imperiales": the units box's texts.
QString units_name(Units units);
// Metric for "Métricas" exactly, Imperial for any other text (as the units box has always
// been read).
Units units_from_name(const QString& name);

}  // namespace terravant::core
