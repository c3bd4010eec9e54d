// KML, KMZ and shapefile inputs: the shared readers, which give each file in its own
// reference system, then the features brought to UTM metres of one zone.
#include "cli/file_features.h"

#include <QFileInfo>
#include <cmath>
#include <exception>
#include <limits>
#include <map>

#include "cli/input_rows.h"
#include "core/exceptions.h"
#include "importers/import_layout.h"
#include "importers/shapefile_importer.h"
#include "io/registry.h"
#include "utils/number_text.h"
#include "utils/proj.h"

namespace terravant::cli {

namespace {

using core::Feature;
using utils::CoordinateSystemType;

// EPSG code of WGS 84 lon/lat, the target info_file_features converts the UTM extent into.
constexpr int kWgs84 = 4326;
constexpr int kWebMercator = 3857;

// The readers' warnings that stand for something left out of the result.
long dropped_by_kml(const QStringList& warnings) {
    // One count per warning that holds either word, so a warning holding both still counts once;
    // read_kml adds the total to the file's failures before any conversion.
    long n = 0;
    for (const QString& w : warnings)
        if (w.contains(QLatin1String("Omitiendo")) || w.contains(QLatin1String("omitida"))) ++n;
    return n;
}

// The same rule for the shapefile reader's wording: one count per warning holding either phrase,
// added to failures by read_shapefile.
long dropped_by_shapefile(const QStringList& warnings) {
    long n = 0;
    for (const QString& w : warnings)
        if (w.contains(QStringLiteral("se omitió")) || w.contains(QStringLiteral("solo la primera"))) ++n;
    return n;
}

// The readers' own message for a failure, whatever its family.
QString failure_text(const std::exception& e) {
    // A TerravantError's own text may span several lines; each line break becomes ': ' so the
    // message prints as one console line. Any other exception gives its what() text, read as
    // UTF-8.
    if (const auto* t = dynamic_cast<const core::TerravantError*>(&e))
        return t->to_string().replace(QLatin1Char('\n'), QLatin1String(": "));
    return QString::fromUtf8(e.what());
}



// With no kinds asked for, every feature passes; otherwise a point needs `points`, a polyline
// needs `polyline`, and any other kind falls to `polygon`. Example: {points=true, polyline=false,
// polygon=true, kinds_given=true} keeps points and polygons and drops polylines.
bool wanted(core::GeometryKind type, const FeatureRequest& request) {
    if (!request.kinds_given) return true;
    if (type == core::GeometryKind::Point) return request.points;
    if (type == core::GeometryKind::Polyline) return request.polyline;
    return request.polygon;
}

// What read_file hands back for one input: the UTM features for loading and counting, the degree
// copies that the KML layout starts from, and the shapefile facts that info prints. `failures`
// gathers the reader's dropped items and each refused conversion.
struct FileFeatures {
    std::vector<Feature> features;  // UTM metres of `zone`
    std::vector<Feature> lonlat;    // KML and KMZ: the features as read, in degrees
    core::UtmZone zone;
    long failures = 0;
    io::FormatId id = io::FormatId::Kml;
    QString format;  // the registry's name of it
    std::optional<core::ReferenceSystem> crs;  // shapefiles
    QStringList fields;                  // shapefile attribute names
    bool georeferenced = true;  // false: UTM values of a zone nobody named
};

// Printed only when the zone was taken from the data, so the user sees which zone was assumed and
// how to choose another.
void say_zone(const Console& console, const core::UtmZone& zone) {
    console.warning(QStringLiteral("zona UTM %1, la del centro de los datos (otra con --zone y --hemisphere)")
                        .arg(zone.text()));
}

// The zone the features are written in: the one asked for, else the data's own (the
// window's rule). False when neither is known.
bool choose_zone(const std::vector<Feature>& features, const core::ReferenceSystem& crs, const ZoneOptions& zone,
                 const Console& console, FileFeatures& out) {
    // An explicit zone wins without looking at the data, and nothing is printed. Otherwise
    // importers::zone_of_data picks one from the features in their own system; when it gives none,
    // `out.zone` is left as it was.
    if (const std::optional<core::UtmZone> given = zone.utm()) {
        out.zone = *given;
        return true;
    }
    const std::optional<core::UtmZoneChoice> choice = importers::zone_of_data(features, crs);
    if (!choice) return false;
    out.zone = choice->utm;
    say_zone(console, out.zone);
    return true;
}

// Feature `f`'s vertices from `source` to UTM of the chosen zone; no value (reported and
// counted) when PROJ refuses one.
std::optional<core::CoordList> to_utm(const Feature& f, const core::ReferenceSystem& source, int target, const QString& path,
                                      const Console& console, FileFeatures& out) {
    // The vertices are copied and split into parallel x and y arrays, which convert_points
    // transforms in place.
    core::CoordList coords = f.points();
    std::vector<double> xs(coords.size());
    std::vector<double> ys(coords.size());
    for (std::size_t i = 0; i < coords.size(); ++i) {
        xs[i] = coords[i].x;
        ys[i] = coords[i].y;
    }
    // The whole feature is converted as one batch: a single failed vertex fails the feature, so a
    // partly converted geometry never reaches the output. Only the first reason is reported.
    const utils::Transformer::BatchResult r = utils::convert_points(source.definition(), target, xs, ys);
    if (r.failure_count > 0) {
        ++out.failures;
        console.warning(QStringLiteral("%1: geometría %2: %3").arg(path).arg(f.id).arg(r.reasons.front().second));
        return std::nullopt;
    }
    // The copied list is reused, so the length and order of the vertices still match the feature's
    // ring_starts.
    for (std::size_t i = 0; i < coords.size(); ++i) coords[i] = {xs[i], ys[i]};
    return coords;
}

// Each KML or KMZ feature is converted from the reader's system into UTM, and its untouched
// original goes to `lonlat` in the same order. The two vectors therefore stay index-aligned, and a
// feature that fails conversion is missing from both.
bool read_kml(const QString& path, const io::ReadResult& result, const ZoneOptions& zone, const Console& console,
              FileFeatures& out) {
    try {
        // value() throws std::bad_optional_access when the reader gave no system; the catch below
        // reports that like any other reader error.
        const core::ReferenceSystem& crs = result.crs.value();  // KML always names its system
        out.failures += dropped_by_kml(result.warnings);
        choose_zone(result.features, crs, zone, console, out);
        // The chosen zone's EPSG code is the single target for every feature of the file.
        const int target = out.zone.epsg();
        for (const Feature& f : result.features) {
            std::optional<core::CoordList> coords = to_utm(f, crs, target, path, console, out);
            if (!coords) continue;
            // Rings and name stay; only the positions change.
            Feature converted = f;
            converted.coords = std::make_shared<const core::CoordList>(std::move(*coords));
            // Attributes are dropped only from the UTM copy; the degree copy pushed to `lonlat`
            // keeps them.
            converted.attributes.clear();
            out.features.push_back(std::move(converted));
            out.lonlat.push_back(f);
        }
        return true;
    } catch (const std::exception& e) {
        console.error(failure_text(e));
        return false;
    }
}

// The shapefile's reference system, or the system its values are taken in without a .prj.
core::ReferenceSystem shapefile_source(const std::optional<core::ReferenceSystem>& crs, const QString& system,
                                      const core::UtmZone& zone, const Console& console, const QString& path) {
    // A .prj wins. Without one, the system name picks the source: Web Mercator, WGS 84 for decimal
    // or DMS degrees, and UTM of `zone` for anything else, which is a default-constructed zone
    // when none was given.
    if (crs) return *crs;
    console.warning(QStringLiteral("%1: sin archivo .prj; sus valores se toman en el sistema %2").arg(path, system));
    const auto type = utils::coordinate_system_from_name(system);
    if (type == CoordinateSystemType::WEB_MERCATOR) return core::ReferenceSystem::web_mercator();
    if (type == CoordinateSystemType::GEOGRAPHIC_DD || type == CoordinateSystemType::GEOGRAPHIC_DMS)
        return core::ReferenceSystem::wgs84();
    return core::ReferenceSystem::utm(zone);
}

// Keeps the reader's system and attribute names for info. It then either converts every geometry
// to UTM of one zone or, when the values are UTM of an unknown zone, keeps them as read and marks
// the file as not georeferenced.
bool read_shapefile(const QString& path, io::ReadResult& result, const QString& system, const ZoneOptions& zone,
                    const Console& console, FileFeatures& out) {
    out.failures += dropped_by_shapefile(result.warnings);
    out.crs = result.crs;
    // Field names come from the first feature that has any attributes; once a name is found, later
    // features are not scanned. Names repeated within that feature are added once.
    for (const Feature& f : result.features) {
        for (const auto& [name, value] : f.attributes)
            if (!out.fields.contains(name)) out.fields << name;
        if (!out.fields.isEmpty()) break;
    }
    // Systems arrive as their display names, so UTM is recognised by comparing the text.
    const bool utm_system = system == utils::coordinate_system_name(CoordinateSystemType::UTM);
    const core::ReferenceSystem source =
        shapefile_source(result.crs, system, zone.utm().value_or(core::UtmZone{}), console, path);
    std::optional<int> target;
    try {
        // Only the three together (UTM named, no .prj, no zone given) leave the file unplaced. If
        // choose_zone finds no zone, `target` also stays empty and the values pass through
        // unconverted, while `georeferenced` stays true.
        if (utm_system && !result.crs && !zone.utm()) {
            // UTM values of an unknown zone: measured as they are, placed nowhere.
            out.georeferenced = false;
        } else if (choose_zone(result.features, source, zone, console, out)) {
            target = out.zone.epsg();
        }
    } catch (const std::exception& e) {
        console.error(failure_text(e));
        return false;
    }

    // A feature whose conversion fails is skipped, having already been counted by to_utm; an
    // exception thrown during conversion abandons the whole file.
    for (Feature& f : result.features) {
        const core::GeometryKind type = f.type;
        core::CoordList coords = f.points();
        if (target) {
            try {
                std::optional<core::CoordList> converted = to_utm(f, source, *target, path, console, out);
                if (!converted) continue;
                coords = std::move(*converted);
            } catch (const std::exception& e) {
                console.error(failure_text(e));
                return false;
            }
        }
        // The reader has already dropped each ring's closing vertex and split multipoints.
        Feature converted;
        converted.id = f.id;
        converted.type = type;
        converted.name = f.name;
        converted.ring_starts = f.ring_starts;
        converted.coords = std::make_shared<const core::CoordList>(std::move(coords));
        out.features.push_back(std::move(converted));
    }
    return true;
}

bool read_file(const QString& path, const QString& system, const ZoneOptions& zone, const Console& console,
               FileFeatures& out) {
    // Checked before the registry, so a missing path gets its own message rather than an
    // unrecognised-format one.
    if (!QFileInfo::exists(path)) {
        console.error(QStringLiteral("no existe el archivo de entrada: %1").arg(path));
        return false;
    }
    // CSV inputs are rows, read by the callers before they come here.
    const io::Format* format = io::format_of(path);
    // CSV is refused here like an unknown extension, because its rows take the row readers' path.
    if (!format || !format->readable || format->id == io::FormatId::Csv) {
        console.error(QStringLiteral("formato de entrada no reconocido: %1 (.csv, .txt, .kml, .kmz o .shp)").arg(path));
        return false;
    }
    io::ReadResult result;
    try {
        // io::read picks the reader by format; any exception from any reader ends the run with
        // that reader's message.
        result = io::read(path);
    } catch (const std::exception& e) {
        console.error(failure_text(e));
        return false;
    }
    // What the reader left out or did not keep, named by file, in place of the
    // readers' own echo and log lines.
    for (const QString& note : result.notes) console.warning(QStringLiteral("%1: %2").arg(path, note));
    out.id = format->id;
    out.format = format->name;
    // Shapefiles take their own route; every other format that reaches this point goes through
    // read_kml.
    if (format->id == io::FormatId::Shapefile) return read_shapefile(path, result, system, zone, console, out);
    return read_kml(path, result, zone, console, out);
}

}  // namespace

// The rows are always UTM of the zone read_file chose. Each row's source line is recorded as 0,
// and rows are appended, so the table may already hold some.
bool load_feature_vertices(const QString& path, const QString& system, const ZoneOptions& zone, const Console& console,
                           VertexTable& table) {
    FileFeatures file;
    if (!read_file(path, system, zone, console, file)) return false;
    // The rows the window's import would lay into a UTM table, labelled by feature.
    importers::ImportLayout layout;
    try {
        if (file.id == io::FormatId::Shapefile) {
            // Only a georeferenced shapefile is described to the layout as UTM of file.zone; an
            // unplaced one gets no system.
            const std::optional<core::ReferenceSystem> crs =
                file.georeferenced ? std::optional(core::ReferenceSystem::utm(file.zone)) : std::nullopt;
            layout = importers::layout_shapefile_features(file.features, crs, CoordinateSystemType::UTM, file.zone);
        } else {
            // KML is laid out from the degree copies in `lonlat`, which still hold their
            // attributes, with UTM of file.zone as the target.
            layout = importers::layout_kml_features(file.lonlat, CoordinateSystemType::UTM, file.zone);
        }
    } catch (const std::exception& e) {
        console.error(failure_text(e));
        return false;
    }
    // Each row carries its feature's ID, which is what lets core/row_labels.h group the rows back
    // into features.
    for (const importers::LayoutRow& row : layout.rows) {
        table.rows.push_back({row.x, row.y});
        table.lines.push_back(0);
        table.ids.push_back(row.id);
    }
    table.kinds = std::move(layout.kinds);
    table.system = utils::coordinate_system_name(CoordinateSystemType::UTM);
    table.zone = file.zone;
    table.failures += file.failures;
    return true;
}

// Features are moved into the manager, so `file` is spent after the loop. Features the request
// filters out are simply not loaded and are not counted as failures.
bool load_file_features(const QString& path, const QString& system, const ZoneOptions& zone,
                        const FeatureRequest& request, const Console& console, core::CoordinateManager& manager,
                        long& failures) {
    FileFeatures file;
    if (!read_file(path, system, zone, console, file)) return false;
    failures += file.failures;
    for (Feature& f : file.features)
        if (wanted(f.type, request)) manager.features.push_back(std::move(f));
    return true;
}

int info_file_features(const InfoOptions& options, const Console& console) {
    FileFeatures file;
    // Without a system, UTM is assumed; that only matters for a shapefile without a .prj.
    const QString system = options.system.value_or(utils::coordinate_system_name(CoordinateSystemType::UTM));
    if (!read_file(options.input, system, options.zone, console, file)) return EXIT_FAILED;

    std::map<core::GeometryKind, long> per_type;
    long vertices = 0;
    std::vector<double> xs;
    std::vector<double> ys;
    // Gathers the count per kind and every vertex coordinate in the output system, which is UTM of
    // the zone unless the file is unplaced.
    for (const Feature& f : file.features) {
        ++per_type[f.type];
        vertices += static_cast<long>(f.points().size());
        for (const utils::Coord& c : f.points()) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
    }
    QString out = QStringLiteral("Archivo: %1\nFormato: %2\n").arg(options.input, file.format);
    QStringList kinds;
    // Kinds are listed in a fixed order, and only those present. Example: 3 points and 1 polygon
    // give a total of 4 followed by two name-and-count entries, the point entry first.
    for (const core::GeometryKind type : {core::GeometryKind::Point, core::GeometryKind::Polyline, core::GeometryKind::Polygon})
        if (per_type.count(type)) kinds << QStringLiteral("%1: %2").arg(core::geometry_kind_name(type)).arg(per_type[type]);
    out += QStringLiteral("Geometrías: %1").arg(file.features.size());
    if (!kinds.isEmpty()) out += QStringLiteral(" (%1)").arg(kinds.join(QStringLiteral(", ")));
    out += QStringLiteral("\nVértices: %1\n").arg(vertices);
    if (file.id == io::FormatId::Shapefile) {
        out += QStringLiteral("Sistema de referencia: %1\n")
                   .arg(file.crs ? (file.crs->epsg_code()
                                        ? file.crs->label()
                                        : QStringLiteral("%1 (sin código EPSG)").arg(file.crs->label()))
                                 : QStringLiteral("sin archivo .prj"));
        if (!file.fields.isEmpty()) out += QStringLiteral("Campos: %1\n").arg(file.fields.join(QStringLiteral(", ")));
    }
    if (!xs.empty()) {
        // The bounds start at +inf and -inf, so the first vertex sets all four.
        double min_x = std::numeric_limits<double>::infinity(), min_y = min_x, max_x = -min_x, max_y = -min_x;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            min_x = std::min(min_x, xs[i]);
            max_x = std::max(max_x, xs[i]);
            min_y = std::min(min_y, ys[i]);
            max_y = std::max(max_y, ys[i]);
        }
        // The zone is named only when the values really are UTM of it.
        const QString where = file.georeferenced ? QStringLiteral(" (UTM zona %1)").arg(file.zone.text())
                                                 : QString();
        out += QStringLiteral("Extensión%1: X %2 .. %3, Y %4 .. %5\n")
                   .arg(where, utils::format_fixed(min_x, 2), utils::format_fixed(max_x, 2), utils::format_fixed(min_y, 2),
                        utils::format_fixed(max_y, 2));
        // Clearing xs makes `placed` false, so an unplaced file never gets a lon/lat extent.
        if (!file.georeferenced) xs.clear();
        // Converted in place from the zone's EPSG to WGS 84; one failed vertex drops the whole
        // lon/lat line. The bounds are then recomputed, because the lon/lat extremes need not be
        // the converted UTM corners.
        const bool placed = !xs.empty() &&
                            utils::convert_points(file.zone.epsg(), kWgs84, xs, ys)
                                    .failure_count == 0;
        if (placed) {
            min_x = *std::min_element(xs.begin(), xs.end());
            max_x = *std::max_element(xs.begin(), xs.end());
            min_y = *std::min_element(ys.begin(), ys.end());
            max_y = *std::max_element(ys.begin(), ys.end());
            out += QStringLiteral("Extensión (lon/lat): X %1 .. %2, Y %3 .. %4\n")
                       .arg(utils::format_fixed(min_x, 6), utils::format_fixed(max_x, 6), utils::format_fixed(min_y, 6),
                            utils::format_fixed(max_y, 6));
        }
    }
    if (file.failures > 0) out += QStringLiteral("Geometrías omitidas: %1\n").arg(file.failures);
    console.print(out);
    // Omitted geometries make the command fail even though the summary is still printed.
    return file.failures > 0 ? EXIT_FAILED : EXIT_OK;
}

}  // namespace terravant::cli
