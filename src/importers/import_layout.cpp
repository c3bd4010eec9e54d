/*
 * Turns imported data into an ImportLayout: rows of texts for the coordinate table, plus the kinds
 * of larger geometries, the geometry checks and a feature count. CSV rows are checked text by text
 * against the table's system with the coordinate rules, and degrees are accepted in either decimal
 * or DMS notation. KML and shapefile features are first converted in one batch to the table's EPSG
 * code by convert_all, then written out vertex by vertex by rows_of through coordinate_texts.
 * Further helpers map between systems and EPSG codes and pick a UTM zone from the data.
 */
#include "importers/import_layout.h"

#include "core/exceptions.h"
#include "core/feature_rings.h"
#include "core/row_labels.h"
#include "importers/text_input.h"
#include "utils/coordinate_rules.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"
#include "utils/proj.h"

#include <QSet>
#include <cmath>
#include <set>
#include <utility>

namespace terravant::importers {

using utils::CoordinateSystemType;

namespace {

// One field's text in a numeric table: as in the file when it reads, else the shortest
// text of its decimal-comma reading.
QString numeric_text(const QString& text, double value) {
    // Keeps the file's own text when parse_number accepts it as it stands; otherwise writes the
    // value the rule read in its shortest form.
    return utils::parse_number(text) ? text : utils::format_shortest(value);
}

// A field read for the table: its text there, or why it cannot be used.
struct CsvField {
    std::optional<QString> text;
    QString out_of_range;  // the rule's message when the field reads but lies out of range
};

// Tries the table's system first, then, in a degrees table, the other degree notation. A result
// with neither text nor message could not be read at all, while one with a message did read but
// lies out of range.
CsvField csv_field(const QString& text, CoordinateSystemType system, const core::UtmZone& zone, bool is_longitude) {
    using Verdict = utils::CoordinateCheck::Verdict;
    const auto check = [&](CoordinateSystemType s) {
        return utils::check_coordinate_text(s, is_longitude, text, zone.zone, zone.south);
    };
    const utils::CoordinateCheck own = check(system);
    if (own.valid())
        return {system == CoordinateSystemType::GEOGRAPHIC_DMS ? text : numeric_text(text, own.value), {}};
    // Degrees come in either notation: a number in a DMS table, a DMS text in a degrees one.
    if (system == CoordinateSystemType::GEOGRAPHIC_DMS || system == CoordinateSystemType::GEOGRAPHIC_DD) {
        const bool dms = system == CoordinateSystemType::GEOGRAPHIC_DMS;
        const utils::CoordinateCheck other =
            check(dms ? CoordinateSystemType::GEOGRAPHIC_DD : CoordinateSystemType::GEOGRAPHIC_DMS);
        if (other.valid()) {
            try {
                // The value is rewritten in the table's notation: a decimal such as 40.5 in a DMS
                // table becomes DMS text, and a DMS text in a degrees table becomes six decimals.
                return {dms ? utils::dd_to_dms_text(other.value, is_longitude) : utils::format_fixed(other.value, 6), {}};
            } catch (const utils::TerravantError&) {
                // A value that cannot be written in DMS counts as unreadable, with no range
                // message.
                return {};
            }
        }
        // In a degrees table the other notation's range message takes precedence over the table's
        // own.
        if (other.verdict == Verdict::OutOfRange) return {std::nullopt, utils::first_line(other.message)};
    }
    if (own.verdict == Verdict::OutOfRange) return {std::nullopt, utils::first_line(own.message)};
    return {};
}

// Sets the flag of the given kind and returns the same checks.
GeometryChecks& tick(GeometryChecks& checks, core::GeometryKind type) {
    switch (type) {
    case core::GeometryKind::Point: checks.punto = true; break;
    case core::GeometryKind::Polyline: checks.polilinea = true; break;
    case core::GeometryKind::Polygon: checks.poligono = true; break;
    }
    return checks;
}

// Converts every vertex of every list from a file's reference system to an EPSG code in one batch; throws CoordinateConversionError naming the first
// vertex that fails.
void convert_all(std::vector<std::pair<int, core::CoordList>>& lists, const core::ReferenceSystem& from, int to,
                 const QString& message) {
    // Same code on both sides, so the vertices stay as they are.
    if (from.epsg_code() == to) return;
    // All vertices of all lists go into one flat pair of arrays in list order, so index k below
    // walks them in that same order.
    std::vector<double> xs, ys;
    for (const auto& [id, coords] : lists)
        for (const core::Coord& c : coords) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
    utils::Transformer::BatchResult batch;
    try {
        batch = utils::convert_points(from.definition(), to, xs, ys);
    } catch (const std::exception& e) {
        // A failure of the whole batch keeps the library's text as its details.
        throw core::CoordinateConversionError(message, QString::fromUtf8(e.what()));
    }
    size_t k = 0;
    for (auto& [id, coords] : lists)
        for (size_t j = 0; j < coords.size(); ++j, ++k) {
            // Reads the converted values back from xs and ys. A failed or non-finite value stops
            // everything, naming the geometry's id and the 1-based vertex, counted across all its
            // rings.
            if (batch.failed[k] || !std::isfinite(xs[k]) || !std::isfinite(ys[k])) {
                QString reason = batch.failure_reason(k);
                if (reason.isEmpty()) reason = QStringLiteral("resultado no finito");
                throw core::CoordinateConversionError(
                    message, QStringLiteral("%1 a EPSG:%2, geometría %3, vértice %4 (%5, %6): %7")
                                 .arg(from.label()).arg(to).arg(id).arg(j + 1)
                                 .arg(utils::format_shortest(coords[j].x), utils::format_shortest(coords[j].y), reason));
            }
            // coords[j] is overwritten only after the check, so the message above still shows the
            // input values.
            coords[j] = {xs[k], ys[k]};
        }
}

// The rows of the features in order, texts in the table's system. `lists` holds each
// feature's converted vertices, rings one after the other as in the feature. A feature
// of one vertex is one row named by its name or number; the vertices of a larger one
// are "key.v" on its first ring and "key.r.v" on the others, the key its name or
// number, made unique with " (n)" when an earlier feature already took it.
ImportLayout rows_of(const std::vector<std::pair<int, core::CoordList>>& lists,
                     const std::vector<const core::Feature*>& features, CoordinateSystemType system) {
    ImportLayout layout;
    QSet<QString> taken;
    for (size_t f = 0; f < lists.size(); ++f) {
        const auto& [id, coords] = lists[f];
        // A feature without vertices gets no rows and is not counted.
        if (coords.empty()) continue;
        const core::Feature& feature = *features[f];
        // An empty name falls back to the feature's id number.
        const QString name = feature.name.isEmpty() ? QString::number(id) : feature.name;
        // A single vertex takes the name as it is, without the uniqueness check, so several points
        // may share a name.
        if (coords.size() == 1) {
            LayoutRow row = coordinate_texts(system, coords[0]);
            row.id = name;
            layout.rows.push_back(std::move(row));
        } else {
            QString key = name;
            // E.g. two features named 'Lote' give 'Lote' and 'Lote (2)', and a third gives 'Lote
            // (3)'.
            for (int n = 2; taken.contains(key); ++n) key = QStringLiteral("%1 (%2)").arg(name).arg(n);
            taken.insert(key);
            // Only non-point kinds are recorded per key.
            if (feature.type != core::GeometryKind::Point) layout.kinds[key] = feature.type;
            // The copy carries the converted list, so ring_range splits the same vertices that are
            // written out.
            core::Feature shape = feature;  // ring layout of the converted list
            shape.coords = std::make_shared<const core::CoordList>(coords);
            for (std::size_t r = 0; r < core::ring_count(shape); ++r) {
                const auto [begin, end] = core::ring_range(shape, r);
                for (std::size_t j = begin; j < end; ++j) {
                    LayoutRow row = coordinate_texts(system, coords[j]);
                    row.id = core::vertex_label(key, int(r) + 1, int(j - begin) + 1);
                    layout.rows.push_back(std::move(row));
                }
            }
        }
        tick(layout.checks, feature.type);
        ++layout.feature_count;
    }
    return layout;
}

}  // namespace

// UTM uses the zone's own code, while both degree notations share 4326, which is also the
// fallback.
int table_epsg(CoordinateSystemType system, const core::UtmZone& zone) {
    switch (system) {
    case CoordinateSystemType::UTM: return zone.epsg();
    case CoordinateSystemType::WEB_MERCATOR: return 3857;
    case CoordinateSystemType::GEOGRAPHIC_DD:
    case CoordinateSystemType::GEOGRAPHIC_DMS: break;
    }
    return 4326;
}

LayoutRow coordinate_texts(CoordinateSystemType system, utils::Coord position) {
    // Non-finite values are refused before formatting, under the same message as a failed
    // conversion.
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        throw core::CoordinateConversionError(QStringLiteral("No se pudieron convertir las coordenadas"),
                                              QStringLiteral("valor no finito (%1, %2)")
                                                  .arg(utils::format_shortest(position.x), utils::format_shortest(position.y)));
    switch (system) {
    case CoordinateSystemType::UTM:
    case CoordinateSystemType::WEB_MERCATOR:
        // Metric systems get two decimals, and decimal degrees six.
        return {QString(), utils::format_fixed(position.x, 2), utils::format_fixed(position.y, 2)};
    case CoordinateSystemType::GEOGRAPHIC_DD:
        return {QString(), utils::format_fixed(position.x, 6), utils::format_fixed(position.y, 6)};
    case CoordinateSystemType::GEOGRAPHIC_DMS:
        try {
            // X is written as a longitude and Y as a latitude.
            return {QString(), utils::dd_to_dms_text(position.x, true), utils::dd_to_dms_text(position.y, false)};
        } catch (const utils::TerravantError& e) {
            throw core::CoordinateConversionError(QStringLiteral("No se pudieron convertir las coordenadas"),
                                                  QStringLiteral("(%1, %2) no se puede escribir en DMS: %3")
                                                      .arg(utils::format_shortest(position.x),
                                                           utils::format_shortest(position.y), e.to_string()));
        }
    }
    return {};
}

ImportLayout layout_csv_rows(std::span<const CsvRow> rows, CoordinateSystemType system, const core::UtmZone& zone) {
    ImportLayout layout;
    for (const CsvRow& row : rows) {
        // Rows with a blank ID, X or Y are skipped without a warning.
        if (row.id_text.trimmed().isEmpty() || row.x_text.trimmed().isEmpty() || row.y_text.trimmed().isEmpty())
            continue;
        const CsvField x = csv_field(row.x_text.trimmed(), system, zone, true);
        const CsvField y = csv_field(row.y_text.trimmed(), system, zone, false);
        if (!x.text || !y.text) {
            // Both read as numbers (or DMS): the range is what is wrong, and the user is told it.
            const bool both_read = (x.text || !x.out_of_range.isEmpty()) && (y.text || !y.out_of_range.isEmpty());
            const QString& range = x.text ? y.out_of_range : x.out_of_range;
            if (both_read) {
                layout.warnings << QStringLiteral("Línea %1: X ('%2') o Y ('%3') fuera de rango. %4. Omitiendo fila.")
                                       .arg(row.line_num)
                                       .arg(detail::excerpt(row.x_text), detail::excerpt(row.y_text), range);
            } else {
                // A field that did not read at all gives the unreadable warning, naming the
                // table's system.
                layout.warnings << QStringLiteral("Línea %1: X ('%2') o Y ('%3') no se pueden leer como %4. Omitiendo fila.")
                                       .arg(row.line_num)
                                       .arg(detail::excerpt(row.x_text), detail::excerpt(row.y_text),
                                            utils::coordinate_system_name(system));
            }
            continue;
        }
        // A name is the row's label; plain numbers are numbered afresh as the table numbers rows.
        const QString id = row.id_text.trimmed();
        // A numeric ID becomes the row's position among the kept rows, e.g. IDs 10, 20, 'P1', 30
        // give '1', '2', 'P1', '4'.
        layout.rows.push_back({core::is_plain_number(id) ? QString::number(layout.rows.size() + 1) : id, *x.text, *y.text});
    }
    // Having no usable row is an error rather than an empty table.
    if (layout.rows.empty())
        throw core::InsufficientDataError(QStringLiteral("No se importaron geometrías válidas desde el archivo."));
    // CSV rows are all points, each one its own feature.
    layout.checks.punto = true;
    layout.feature_count = int(layout.rows.size());
    return layout;
}

ImportLayout layout_kml_features(const std::vector<core::Feature>& features, CoordinateSystemType system,
                                 const core::UtmZone& zone) {
    // Every placemark is kept: a point on a parcel's corner is its boundary mark.
    std::vector<std::pair<int, core::CoordList>> lists;
    std::vector<const core::Feature*> kept;
    for (const core::Feature& f : features) {
        // A feature without a coordinate list gets an empty one, which rows_of then skips.
        lists.push_back({f.id, f.coords ? *f.coords : core::CoordList{}});
        kept.push_back(&f);
    }
    // KML coordinates are taken as WGS84; for a degrees table convert_all returns at once, since
    // the codes match.
    convert_all(lists, core::ReferenceSystem::wgs84(), table_epsg(system, zone),
                QStringLiteral("No se pudieron convertir las coordenadas del archivo KML"));
    return rows_of(lists, kept, system);
}

std::optional<core::UtmZoneChoice> zone_of_data(const std::vector<core::Feature>& features,
                                                const core::ReferenceSystem& crs) {
    std::vector<double> xs, ys;
    for (const core::Feature& f : features)
        for (const core::Coord& c : f.points()) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
    // All vertices go to 4326 in one batch, and results that failed or fall outside ±180/±90 are
    // dropped before the zone is chosen.
    const utils::Transformer::BatchResult batch = utils::convert_points(crs.definition(), 4326, xs, ys);
    std::vector<utils::Coord> lonlat;
    lonlat.reserve(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (!batch.failed[i] && std::fabs(xs[i]) <= 180.0 && std::fabs(ys[i]) <= 90.0) lonlat.push_back({xs[i], ys[i]});
    return core::utm_zone_for(lonlat);
}

bool shapefile_needs_conversion(const std::optional<core::ReferenceSystem>& crs, CoordinateSystemType system,
                                const core::UtmZone& zone) {
    // Without a known reference system nothing is converted.
    return crs && crs->epsg_code() != table_epsg(system, zone);
}

std::optional<CoordinateSystemType> system_for_epsg(int code) {
    // Only these two fixed codes map to a system; UTM codes give no value.
    if (code == 4326) return CoordinateSystemType::GEOGRAPHIC_DD;
    if (code == 3857) return CoordinateSystemType::WEB_MERCATOR;
    return std::nullopt;
}

ImportLayout layout_shapefile_features(const std::vector<core::Feature>& features,
                                       const std::optional<core::ReferenceSystem>& crs, CoordinateSystemType system,
                                       const core::UtmZone& zone) {
    std::vector<std::pair<int, core::CoordList>> lists;
    std::vector<const core::Feature*> kept;
    for (const core::Feature& f : features) {
        lists.push_back({f.id, f.coords ? *f.coords : core::CoordList{}});
        kept.push_back(&f);
    }
    const QString message = QStringLiteral("No se pudieron convertir las coordenadas del shapefile");
    // Without a reference system the coordinates are taken to be in the table's system already.
    if (crs) convert_all(lists, *crs, table_epsg(system, zone), message);
    try {
        return rows_of(lists, kept, system);
    } catch (const core::CoordinateConversionError& e) {
        throw core::CoordinateConversionError(message, e.details);
    }
}

}  // namespace terravant::importers
