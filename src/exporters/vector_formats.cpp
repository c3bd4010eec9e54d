#include "exporters/vector_formats.h"

#include <QFileInfo>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <memory>

#include "core/exceptions.h"
#include "exporters/atomic_file.h"
#include "exporters/gdal_support.h"
#include "utils/exceptions.h"
#include "utils/proj.h"

namespace terravant::exporters {

namespace {

struct DatasetCloser {
    void operator()(GDALDataset* ds) const { GDALClose(GDALDataset::ToHandle(ds)); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

QString feature_name(const core::Feature& f) { return QString::number(f.id); }

// Every vertex of every feature from `grid` to WGS 84 longitude and latitude.
std::vector<core::CoordList> to_wgs84(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid) {
    std::vector<double> xs, ys;
    for (const core::Feature& f : features)
        for (const core::Coord& c : f.points()) xs.push_back(c.x), ys.push_back(c.y);
    const auto batch = utils::convert_points(grid.definition(), 4326, xs, ys);
    if (batch.failure_count)
        throw utils::CoordinateTransformError(grid.label(), QStringLiteral("EPSG:4326"), batch.reasons.front().second);
    std::vector<core::CoordList> out;
    std::size_t k = 0;
    for (const core::Feature& f : features) {
        core::CoordList list;
        for (std::size_t i = 0; i < f.points().size(); ++i, ++k) list.push_back({xs[k], ys[k]});
        out.push_back(std::move(list));
    }
    return out;
}

OGRLinearRing ring_of(const core::CoordList& c) {
    OGRLinearRing ring;
    for (const core::Coord& p : c) ring.addPoint(p.x, p.y);
    if (!c.empty() && c.front() != c.back()) ring.addPoint(c.front().x, c.front().y);
    return ring;
}

OGRLineString line_of(const core::CoordList& c) {
    OGRLineString line;
    for (const core::Coord& p : c) line.addPoint(p.x, p.y);
    return line;
}

// Creates `path` with `driver` in a private folder beside it, lets `fill` write the
// layers, and moves the file into place only when GDAL closed it without an error.
void write_with(const char* driver_name, const QString& path, char** options,
                const std::function<void(GDALDataset&, GdalMessages&)>& fill) {
    register_gdal();
    GdalMessages messages;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
    if (!driver) throw core::RuntimeError(QStringLiteral("GDAL no tiene el formato %1").arg(QString::fromLatin1(driver_name)));
    const QFileInfo target(path);
    StagedFolder staged(target.absolutePath());
    const QString staged_path = staged.staged_path(target.fileName());
    {
        Dataset ds(driver->Create(staged_path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, options));
        if (!ds)
            throw core::RuntimeError(QStringLiteral("No se pudo crear '%1': %2").arg(path, messages.last_failure()));
        fill(*ds, messages);
        ds->FlushCache();
    }
    if (messages.failed())
        throw core::RuntimeError(QStringLiteral("No se pudo escribir '%1': %2").arg(path, messages.last_failure()));
    staged.publish(target.completeBaseName(), {});
}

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
    require_features(features);
    (void)grid;  // DXF holds no reference system: the grid's numbers are written as they are
    write_with("DXF", path, nullptr, [&](GDALDataset& ds, GdalMessages& messages) {
        OGRLayer* layer = ds.CreateLayer("entities", nullptr, wkbUnknown, nullptr);
        if (!layer) throw core::RuntimeError(QStringLiteral("No se pudo escribir '%1': %2").arg(path, messages.last_failure()));
        for (const core::Feature& f : features) {
            const core::CoordList& c = f.points();
            if (c.empty()) continue;
            OGRFeature feature(layer->GetLayerDefn());
            switch (f.type) {
            case core::GeometryKind::Point: {
                feature.SetField("Layer", "Puntos");
                OGRPoint point(c.front().x, c.front().y);
                feature.SetGeometry(&point);
                check(layer->CreateFeature(&feature), messages, path);
                // The name as a text beside the point, as CAD users label boundary marks.
                OGRFeature label(layer->GetLayerDefn());
                label.SetField("Layer", "Puntos");
                label.SetGeometry(&point);
                QString text = feature_name(f);
                text.replace(QLatin1Char('"'), QLatin1Char('\''));
                label.SetStyleString(QStringLiteral("LABEL(f:\"Arial\",t:\"%1\",s:1g,dx:0.5g,dy:0.5g)").arg(text).toUtf8().constData());
                check(layer->CreateFeature(&label), messages, path);
                break;
            }
            case core::GeometryKind::Polyline: {
                feature.SetField("Layer", "Lineas");
                OGRLineString line = line_of(c);
                feature.SetGeometry(&line);
                check(layer->CreateFeature(&feature), messages, path);
                break;
            }
            case core::GeometryKind::Polygon: {
                feature.SetField("Layer", "Poligonos");
                // A polygon would be a filled HATCH; CAD wants the boundary as a closed polyline.
                OGRLineString boundary = line_of(c);
                if (c.front() != c.back()) boundary.addPoint(c.front().x, c.front().y);
                feature.SetGeometry(&boundary);
                check(layer->CreateFeature(&feature), messages, path);
                break;
            }
            }
        }
    });
}

void write_geojson(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid,
                   const QString& path) {
    require_features(features);
    const std::vector<core::CoordList> lonlat = to_wgs84(features, grid);
    char** options = nullptr;
    write_with("GeoJSON", path, options, [&](GDALDataset& ds, GdalMessages& messages) {
        OGRSpatialReference wgs84;
        wgs84.SetWellKnownGeogCS("WGS84");
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        char** layer_options = nullptr;
        layer_options = CSLSetNameValue(layer_options, "RFC7946", "YES");
        layer_options = CSLSetNameValue(layer_options, "COORDINATE_PRECISION", "9");
        OGRLayer* layer = ds.CreateLayer(QFileInfo(path).completeBaseName().toUtf8().constData(), &wgs84, wkbUnknown,
                                         layer_options);
        CSLDestroy(layer_options);
        if (!layer) throw core::RuntimeError(QStringLiteral("No se pudo escribir '%1': %2").arg(path, messages.last_failure()));
        OGRFieldDefn id("id", OFTInteger);
        OGRFieldDefn name("name", OFTString);
        check(layer->CreateField(&id), messages, path);
        check(layer->CreateField(&name), messages, path);
        for (std::size_t i = 0; i < features.size(); ++i) {
            const core::CoordList& c = lonlat[i];
            if (c.empty()) continue;
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("id", features[i].id);
            feature.SetField("name", feature_name(features[i]).toUtf8().constData());
            std::unique_ptr<OGRGeometry> geometry;
            switch (features[i].type) {
            case core::GeometryKind::Point: geometry = std::make_unique<OGRPoint>(c.front().x, c.front().y); break;
            case core::GeometryKind::Polyline: geometry = std::make_unique<OGRLineString>(line_of(c)); break;
            case core::GeometryKind::Polygon: {
                auto polygon = std::make_unique<OGRPolygon>();
                polygon->addRing(new OGRLinearRing(ring_of(c)));
                geometry = std::move(polygon);
                break;
            }
            }
            feature.SetGeometry(geometry.get());
            check(layer->CreateFeature(&feature), messages, path);
        }
    });
}

void write_gpx(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid, const QString& path) {
    require_features(features);
    const std::vector<core::CoordList> lonlat = to_wgs84(features, grid);
    write_with("GPX", path, nullptr, [&](GDALDataset& ds, GdalMessages& messages) {
        OGRSpatialReference wgs84;
        wgs84.SetWellKnownGeogCS("WGS84");
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        OGRLayer* waypoints = nullptr;
        OGRLayer* routes = nullptr;
        // GPX holds its waypoints before its routes.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < features.size(); ++i)
            if (features[i].type == core::GeometryKind::Point) order.push_back(i);
        for (std::size_t i = 0; i < features.size(); ++i)
            if (features[i].type != core::GeometryKind::Point) order.push_back(i);
        for (const std::size_t i : order) {
            const core::CoordList& c = lonlat[i];
            if (c.empty()) continue;
            const bool point = features[i].type == core::GeometryKind::Point;
            OGRLayer*& layer = point ? waypoints : routes;
            if (!layer) layer = ds.CreateLayer(point ? "waypoints" : "routes", &wgs84, point ? wkbPoint : wkbLineString, nullptr);
            if (!layer)
                throw core::RuntimeError(QStringLiteral("No se pudo escribir '%1': %2").arg(path, messages.last_failure()));
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("name", feature_name(features[i]).toUtf8().constData());
            if (point) {
                OGRPoint p(c.front().x, c.front().y);
                feature.SetGeometry(&p);
            } else {
                core::CoordList route = c;
                if (features[i].type == core::GeometryKind::Polygon && route.front() != route.back())
                    route.push_back(route.front());
                OGRLineString line = line_of(route);
                feature.SetGeometry(&line);
            }
            check(layer->CreateFeature(&feature), messages, path);
        }
    });
}

}  // namespace terravant::exporters
