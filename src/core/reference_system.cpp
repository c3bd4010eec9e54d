/*
 * Implements the reference-frame values: UTM zone parsing and its EPSG mapping, the
 * ReferenceSystem holding either an EPSG code or a WKT text, and the name conversions for geometry
 * kinds and units. An out-of-range zone throws ValueError. System texts never fail: anything that
 * is not a readable EPSG code is kept as WKT.
 */
#include "core/reference_system.h"

#include "constants.h"
#include "core/exceptions.h"
#include "core/zone_text.h"
#include "utils/coordinate_systems.h"
#include "utils/proj.h"

namespace terravant::core {

int UtmZone::epsg() const { return utils::utm_epsg(zone, south); }

UtmZone parse_utm_zone(const QString& zone_text, const QString& hemisphere) {
    const int zone = parse_zone_text(zone_text);
    // The message quotes the zone text as typed, trimmed, not the number read from it.
    if (zone < 1 || zone > 60)
        throw ValueError(QStringLiteral("Zona UTM fuera de rango (1 a 60): %1").arg(zone_text.trimmed()));
    // Anything not read as north is south, as the UTM codes have always been chosen.
    return {zone, utils::parse_hemisphere_is_south(hemisphere).value_or(true)};
}

std::optional<UtmZone> utm_zone_of_epsg(int code) {
    using constants::DEFAULT_EPSG_NORTH_BASE, constants::DEFAULT_EPSG_SOUTH_BASE;
    // The bases are exclusive: base + 1 is zone 1 and base + 60 is zone 60, so base + 18 gives
    // zone 18 in that hemisphere.
    if (code > DEFAULT_EPSG_NORTH_BASE && code <= DEFAULT_EPSG_NORTH_BASE + 60) return UtmZone{code - DEFAULT_EPSG_NORTH_BASE, false};
    if (code > DEFAULT_EPSG_SOUTH_BASE && code <= DEFAULT_EPSG_SOUTH_BASE + 60) return UtmZone{code - DEFAULT_EPSG_SOUTH_BASE, true};
    return std::nullopt;
}

ReferenceSystem ReferenceSystem::epsg(int code) {
    ReferenceSystem rs;
    // Each factory sets only one of code_ and wkt_; definition and label test code_ first.
    rs.code_ = code;
    return rs;
}

ReferenceSystem ReferenceSystem::from_wkt(QString wkt) {
    ReferenceSystem rs;
    rs.wkt_ = std::move(wkt);
    return rs;
}

QString ReferenceSystem::definition() const {
    return code_ ? QStringLiteral("EPSG:%1").arg(*code_) : wkt_;
}

QString ReferenceSystem::label() const {
    if (code_) return definition();
    try {
        // crs_name may throw for a WKT it cannot read, and the label then falls back to the word
        // WKT.
        return utils::crs_name(wkt_);
    } catch (const std::exception&) {
        return QStringLiteral("WKT");
    }
}

std::optional<ReferenceSystem> reference_system_from_text(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(QLatin1String("EPSG:"), Qt::CaseInsensitive)) {
        bool ok = false;
        // A prefix with a non-integer tail, such as "EPSG:abc", is not an error: it falls through
        // and the text is kept as WKT.
        const int code = t.mid(5).toInt(&ok);
        if (ok) return ReferenceSystem::epsg(code);
    }
    // The untrimmed original text is kept, not the trimmed copy.
    return ReferenceSystem::from_wkt(text);
}

QString geometry_kind_name(GeometryKind kind) {
    switch (kind) {
    case GeometryKind::Point: return QStringLiteral("Punto");
    case GeometryKind::Polyline: return QStringLiteral("Polilínea");
    case GeometryKind::Polygon: return QStringLiteral("Polígono");
    }
    // Reached only for a value outside the enum; the empty name matches no kind in
    // geometry_kind_from_name.
    return {};
}

std::optional<GeometryKind> geometry_kind_from_name(const QString& name) {
    // Goes through geometry_kind_name, so reading and writing use the same spellings.
    for (GeometryKind k : {GeometryKind::Point, GeometryKind::Polyline, GeometryKind::Polygon})
        if (name == geometry_kind_name(k)) return k;
    return std::nullopt;
}

QString units_name(Units units) {
    return units == Units::Metric ? QStringLiteral("Métricas") : QStringLiteral("Imperiales");
}

Units units_from_name(const QString& name) {
    return name == QStringLiteral("Métricas") ? Units::Metric : Units::Imperial;
}

}  // namespace terravant::core
