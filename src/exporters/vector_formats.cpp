/*
 * Writes features to DXF, GeoJSON and GPX through GDAL's vector drivers. Each public writer first
 * refuses an empty list. GeoJSON and GPX then reproject every vertex to WGS 84 longitude and
 * latitude, while DXF keeps the grid's numbers. Each writer hands write_with a callback that
 * creates the layers and features on an open dataset. write_with owns the driver lookup, the
 * dataset's lifetime, the GdalMessages that collect GDAL's errors, and the staging of the file
 * beside its target until it can be published. The helpers below turn a feature's rings into OGR
 * lines, closed rings and single or multi polygons.
 */
#include "exporters/vector_formats.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <atomic>
#include <functional>
#include <memory>

#include "core/exceptions.h"
#include "core/feature_rings.h"
#include "exporters/atomic_file.h"
#include "exporters/gdal_support.h"
#include "utils/exceptions.h"
#include "utils/proj.h"
#include "utils/system_errors.h"

namespace terravant::exporters {

namespace {

// GDALClose rather than delete, so the driver finishes and flushes the file when the Dataset
// pointer goes out of scope.
struct DatasetCloser {
    void operator()(GDALDataset* ds) const { GDALClose(GDALDataset::ToHandle(ds)); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// Uses the last failure GDAL reported while the messages object was alive, for example when
// CreateLayer returns null.
core::RuntimeError cannot_write(const QString& path, const GdalMessages& messages) {
    return core::RuntimeError(QStringLiteral("No se pudo escribir '%1': %2").arg(path, messages.last_failure()));
}

// Longitude first, as the coordinates are handed over.
OGRSpatialReference wgs84_reference() {
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // Without the traditional GIS order, GDAL's WGS 84 takes latitude as the first axis, and the x
    // (longitude), y (latitude) pairs handed over would be read swapped.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return wgs84;
}

// An unnamed feature is labelled by its number: id 7 with an empty name gives "7".
QString feature_name(const core::Feature& f) { return f.name.isEmpty() ? QString::number(f.id) : f.name; }

// Every vertex of every feature from `grid` to WGS 84 longitude and latitude; rings and
// names as they were.
std::vector<core::Feature> to_wgs84(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid) {
    // Every vertex of every feature goes into one flat list, so PROJ runs a single batch. The
    // second loop must walk features and points in the same order, so that k finds each vertex's
    // converted pair.
    std::vector<double> xs, ys;
    for (const core::Feature& f : features)
        for (const core::Coord& c : f.points()) xs.push_back(c.x), ys.push_back(c.y);
    const auto batch = utils::convert_points(grid.definition(), 4326, xs, ys);
    // One vertex that cannot be converted stops the whole export, reported with the reason of the
    // first failure.
    if (batch.failure_count)
        throw utils::CoordinateTransformError(grid.label(), QStringLiteral("EPSG:4326"), batch.reasons.front().second);
    std::vector<core::Feature> out;
    std::size_t k = 0;
    for (const core::Feature& f : features) {
        core::CoordList list;
        for (std::size_t i = 0; i < f.points().size(); ++i, ++k) list.push_back({xs[k], ys[k]});
        // The copy keeps the feature's other members and gets a fresh coordinate list, so the
        // caller's features are left in the grid.
        core::Feature copy = f;
        copy.coords = std::make_shared<const core::CoordList>(std::move(list));
        out.push_back(std::move(copy));
    }
    return out;
}

OGRLineString line_of(std::span<const core::Coord> c) {
    OGRLineString line;
    for (const core::Coord& p : c) line.addPoint(p.x, p.y);
    return line;
}

OGRLinearRing ring_of(std::span<const core::Coord> c) {
    OGRLinearRing ring;
    for (const core::Coord& p : c) ring.addPoint(p.x, p.y);
    // Closes an open ring by repeating its first point: A,B,C becomes A,B,C,A, while A,B,C,A stays
    // as it is and an empty span gives an empty ring.
    if (!c.empty() && c.front() != c.back()) ring.addPoint(c.front().x, c.front().y);
    return ring;
}

// The feature as one OGR geometry: a polygon with its holes (several outer rings make a
// multipolygon), a line of several parts a multilinestring.
std::unique_ptr<OGRGeometry> geometry_of(const core::Feature& f) {
    switch (f.type) {
    // Needs at least one point. write_geojson skips features without coordinates before calling
    // here.
    case core::GeometryKind::Point: return std::make_unique<OGRPoint>(f.points().front().x, f.points().front().y);
    case core::GeometryKind::Polyline: {
        // A single-ring line stays a plain LineString. Only lines of several parts become a
        // MultiLineString.
        if (core::ring_count(f) == 1) return std::make_unique<OGRLineString>(line_of(f.points()));
        auto lines = std::make_unique<OGRMultiLineString>();
        for (std::size_t i = 0; i < core::ring_count(f); ++i) lines->addGeometry(new OGRLineString(line_of(core::ring(f, i))));
        return lines;
    }
    // Polygons leave the switch and are built below from their outer rings and holes.
    case core::GeometryKind::Polygon: break;
    }
    std::vector<std::unique_ptr<OGRPolygon>> polygons;
    // Each part names the index of its outer ring and the indices of the holes inside it. The
    // outer ring is added first, because OGR takes a polygon's first ring as its exterior.
    for (const core::PolygonPart& part : core::polygon_parts(f)) {
        auto polygon = std::make_unique<OGRPolygon>();
        polygon->addRing(new OGRLinearRing(ring_of(core::ring(f, part.outer))));
        for (const std::size_t hole : part.holes) polygon->addRing(new OGRLinearRing(ring_of(core::ring(f, hole))));
        polygons.push_back(std::move(polygon));
    }
    // One part gives a plain polygon. Several are moved into a multipolygon, and
    // addGeometryDirectly takes ownership, hence the release.
    if (polygons.size() == 1) return std::move(polygons.front());
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (auto& polygon : polygons) multi->addGeometryDirectly(polygon.release());
    return multi;
}

// Creates `path` with `driver` in a private folder beside it, lets `fill` write the
// layers, and moves the file into place only when GDAL closed it without an error.
// `in_memory`: the driver writes into GDAL's memory files and the bytes are then written
// to disk at once. The DXF driver copies its entities back line by line with a seek per
// read, which on a disk file costs more than the entities themselves.
void write_with(const char* driver_name, const QString& path, char** options,
                const std::function<void(GDALDataset&, GdalMessages&)>& fill, bool in_memory = false) {
    // Makes sure GDAL's drivers are registered before the lookup by name.
    register_gdal();
    GdalMessages messages;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
    if (!driver) throw core::RuntimeError(QStringLiteral("GDAL no tiene el formato %1").arg(QString::fromLatin1(driver_name)));
    const QFileInfo target(path);
    StagedFolder staged(target.absolutePath());
    const QString staged_path = staged.staged_path(target.fileName());
    // The process id plus a counter shared by all calls keeps each call's memory folder distinct,
    // so concurrent or repeated writes never share /vsimem paths.
    static std::atomic<int> serial{0};
    const QByteArray memory_dir = QStringLiteral("/vsimem/terravant_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial).toUtf8();
    // In memory, GDAL writes into the /vsimem folder. Otherwise it writes straight into the staged
    // path on disk.
    const QByteArray written = in_memory ? memory_dir + "/" + target.fileName().toUtf8() : staged_path.toUtf8();
    // Removes the memory folder on every way out of this function, throws included. An empty dir
    // means nothing was made in memory.
    struct MemoryFiles {
        QByteArray dir;
        ~MemoryFiles() {
            if (!dir.isEmpty()) VSIRmdirRecursive(dir.constData());
        }
    } memory{in_memory ? memory_dir : QByteArray()};
    {
        // The inner block ends the dataset here, so GDALClose runs and any error it reports lands
        // in messages before the check below.
        Dataset ds(driver->Create(written.constData(), 0, 0, 0, GDT_Unknown, options));
        if (!ds)
            throw core::RuntimeError(QStringLiteral("No se pudo crear '%1': %2").arg(path, messages.last_failure()));
        fill(*ds, messages);
        ds->FlushCache();
    }
    // Any GDAL error during fill or close throws here, so publish below is never reached for a
    // faulty file.
    if (messages.failed())
        throw cannot_write(path, messages);
    if (in_memory) {
        vsi_l_offset size = 0;
        // FALSE leaves the buffer owned by GDAL. MemoryFiles frees it with the folder after the
        // bytes are copied to the staged file.
        const GByte* bytes = VSIGetMemFileBuffer(written.constData(), &size, FALSE);
        if (!bytes) throw core::RuntimeError(QStringLiteral("No se pudo escribir '%1'").arg(path));
        QFile out(staged_path);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(bytes), qint64(size)) != qint64(size) || !out.flush())
            throw core::RuntimeError(QStringLiteral("No se pudo escribir '%1': %2")
                                         .arg(path, utils::write_failure_reason(target.absolutePath(), out.errorString())));
    }
    // Reached only once the file was written without an error.
    staged.publish(target.completeBaseName(), {});
}

// Falls back to the OGR error code as text when GDAL logged no message of its own.
void check(OGRErr error, const GdalMessages& messages, const QString& path) {
    if (error != OGRERR_NONE)
        throw core::RuntimeError(QStringLiteral("No se pudo escribir '%1': %2")
                                     .arg(path, messages.last_failure().isEmpty() ? QStringLiteral("OGR error %1").arg(error)
                                                                                  : messages.last_failure()));
}

void require_features(const std::vector<core::Feature>& features) {
    if (features.empty()) throw core::ValueError(QStringLiteral("No hay geometrías para exportar."));
}

}  // namespace

void write_dxf(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid, const QString& path) {
    // Refuses an empty list before any folder or dataset is made.
    require_features(features);
    (void)grid;  // DXF holds no reference system: the grid's numbers are written as they are
    write_with("DXF", path, nullptr, [&](GDALDataset& ds, GdalMessages& messages) {
        // The DXF driver takes one layer here. Each entity's CAD layer comes from its "Layer"
        // field instead.
        OGRLayer* layer = ds.CreateLayer("entities", nullptr, wkbUnknown, nullptr);
        if (!layer) throw cannot_write(path, messages);
        const auto add = [&](const char* layer_name, const OGRGeometry& geometry, const QString& style = {}) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("Layer", layer_name);
            feature.SetGeometry(&geometry);
            // Only the point labels carry a style string.
            if (!style.isEmpty()) feature.SetStyleString(style.toUtf8().constData());
            check(layer->CreateFeature(&feature), messages, path);
        };
        for (const core::Feature& f : features) {
            // Features without coordinates are skipped silently, here as in the other writers.
            if (!f.coords || f.points().empty()) continue;
            switch (f.type) {
            case core::GeometryKind::Point: {
                const OGRPoint point(f.points().front().x, f.points().front().y);
                add("Puntos", point);
                // The name as a text beside the point, as CAD users label boundary marks.
                QString text = feature_name(f);
                // The name sits inside a double-quoted style parameter, so its double quotes
                // become single: Hito "A" is written as Hito 'A'.
                text.replace(QLatin1Char('"'), QLatin1Char('\''));
                // A second entity at the same point carries the label. Its size and its offset to
                // the upper right are given in ground units (the g suffix).
                add("Puntos", point, QStringLiteral("LABEL(f:\"Arial\",t:\"%1\",s:1g,dx:0.5g,dy:0.5g)").arg(text));
                break;
            }
            case core::GeometryKind::Polyline:
                // Each part of a line is its own polyline on "Lineas".
                for (std::size_t r = 0; r < core::ring_count(f); ++r) add("Lineas", line_of(core::ring(f, r)));
                break;
            case core::GeometryKind::Polygon:
                // A polygon would be a filled HATCH; CAD wants each ring, holes too, as a
                // closed polyline.
                for (std::size_t r = 0; r < core::ring_count(f); ++r) {
                    const OGRLinearRing closed = ring_of(core::ring(f, r));
                    // Each ring is converted from a closed OGRLinearRing to a plain line string,
                    // keeping the repeated first point.
                    add("Poligonos", OGRLineString(closed));
                }
                break;
            }
        }
    }, /*in_memory=*/true);
}

void write_geojson(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid,
                   const QString& path) {
    require_features(features);
    // Reprojects before write_with, so a vertex PROJ cannot place throws before any file or folder
    // is created.
    const std::vector<core::Feature> lonlat = to_wgs84(features, grid);
    write_with("GeoJSON", path, nullptr, [&](GDALDataset& ds, GdalMessages& messages) {
        OGRSpatialReference wgs84 = wgs84_reference();
        char** layer_options = nullptr;
        // RFC7946 output. COORDINATE_PRECISION keeps 9 decimals of a degree.
        layer_options = CSLSetNameValue(layer_options, "RFC7946", "YES");
        layer_options = CSLSetNameValue(layer_options, "COORDINATE_PRECISION", "9");
        // The layer is named after the file's base name: "datos/lote.geojson" gives "lote".
        OGRLayer* layer = ds.CreateLayer(QFileInfo(path).completeBaseName().toUtf8().constData(), &wgs84, wkbUnknown,
                                         layer_options);
        CSLDestroy(layer_options);
        if (!layer) throw cannot_write(path, messages);
        // Fields must exist before the first feature is created, since each OGRFeature is built
        // from the layer definition.
        OGRFieldDefn id("id", OFTInteger);
        OGRFieldDefn name("name", OFTString);
        check(layer->CreateField(&id), messages, path);
        check(layer->CreateField(&name), messages, path);
        for (const core::Feature& f : lonlat) {
            if (!f.coords || f.points().empty()) continue;
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("id", f.id);
            feature.SetField("name", feature_name(f).toUtf8().constData());
            // SetGeometry copies the geometry, and the unique_ptr frees the original at the end of
            // the iteration.
            const std::unique_ptr<OGRGeometry> geometry = geometry_of(f);
            feature.SetGeometry(geometry.get());
            check(layer->CreateFeature(&feature), messages, path);
        }
    });
}

void write_gpx(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid, const QString& path) {
    require_features(features);
    const std::vector<core::Feature> lonlat = to_wgs84(features, grid);
    write_with("GPX", path, nullptr, [&](GDALDataset& ds, GdalMessages& messages) {
        OGRSpatialReference wgs84 = wgs84_reference();
        OGRLayer* waypoints = nullptr;
        OGRLayer* routes = nullptr;
        // Layers are created on first use, so a file without points has no waypoints layer and one
        // without lines or polygons has no routes.
        const auto layer_for = [&](bool point) {
            OGRLayer*& layer = point ? waypoints : routes;
            if (!layer) layer = ds.CreateLayer(point ? "waypoints" : "routes", &wgs84, point ? wkbPoint : wkbLineString, nullptr);
            if (!layer)
                throw cannot_write(path, messages);
            return layer;
        };
        // GPX holds its waypoints before its routes.
        for (const core::Feature& f : lonlat) {
            // The first pass writes only points and the second only lines and polygons, keeping
            // the order the existing comment requires.
            if (f.type != core::GeometryKind::Point || !f.coords || f.points().empty()) continue;
            OGRLayer* layer = layer_for(true);
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("name", feature_name(f).toUtf8().constData());
            OGRPoint p(f.points().front().x, f.points().front().y);
            feature.SetGeometry(&p);
            check(layer->CreateFeature(&feature), messages, path);
        }
        for (const core::Feature& f : lonlat) {
            if (f.type == core::GeometryKind::Point || !f.coords || f.points().empty()) continue;
            // Each ring becomes its own route under the feature's name: a polygon with one hole
            // gives two routes with the same name.
            for (std::size_t r = 0; r < core::ring_count(f); ++r) {
                OGRLayer* layer = layer_for(false);
                OGRFeature feature(layer->GetLayerDefn());
                feature.SetField("name", feature_name(f).toUtf8().constData());
                // Polygon rings are closed before becoming routes. Line parts are taken as they
                // are.
                const OGRLineString route = f.type == core::GeometryKind::Polygon
                                                ? OGRLineString(ring_of(core::ring(f, r)))
                                                : line_of(core::ring(f, r));
                feature.SetGeometry(&route);
                check(layer->CreateFeature(&feature), messages, path);
            }
        }
    });
}

}  // namespace terravant::exporters
