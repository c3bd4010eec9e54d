/*
 * Writes features as ESRI shapefiles through GDAL, one set per geometry kind, each named from the
 * chosen file's stem plus the kind's suffix. export_file turns the reference system into an
 * OGRSpatialReference and groups the features by Kind. It then writes each group with write_group
 * into a staging folder; there geometry_of builds each record and check_complete compares the
 * finished files with the lengths their headers announce. Only after every group has been
 * attempted are the written sets published from staging. An optional project table is then saved
 * with the fingerprint of the published features. The call throws only when no set could be
 * published; otherwise the per-file failures are returned in ShapefileExport.
 */
#include "exporters/shapefile_exporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "core/exceptions.h"
#include "core/feature_rings.h"
#include "utils/coordinate_systems.h"
#include "utils/system_errors.h"
#include "exporters/atomic_file.h"
#include "exporters/gdal_support.h"
#include "exporters/kml_document.h"
#include "utils/logger.h"

namespace terravant::exporters {

namespace {

// The logger is looked up once and cached in a function-local static.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("exporters.shapefile_exporter");
    return instance;
}

// Kinds are compared by address (&kind == &kPoint, g.kind == kind), so only the three constants
// below can serve as Kinds.
struct Kind {
    const char* name;  // in the warnings: "Point", "LineString", "Polygon"
    // The suffix is appended to the output stem; for example, stem "lotes" gives
    // "lotes_points.shp".
    const char* suffix;
    OGRwkbGeometryType geometry;
};
const Kind kPoint{"Point", "_points", wkbPoint};
const Kind kLine{"LineString", "_linestrings", wkbLineString};
const Kind kPolygon{"Polygon", "_polygons", wkbPolygon};

// Returns null for a value outside the three handled kinds, and set_paths leaves such features
// out.
const Kind* kind_of(core::GeometryKind type) {
    switch (type) {
    case core::GeometryKind::Point: return &kPoint;
    case core::GeometryKind::Polyline: return &kLine;
    case core::GeometryKind::Polygon: return &kPolygon;
    }
    return nullptr;
}

// `vertices` is the sum of the coordinate counts of the group's features; export_file adds these
// up into the progress total.
struct Group {
    const Kind* kind;
    std::vector<const core::Feature*> features;
    std::size_t vertices = 0;
};

// The geometry of one record, or no value (with the warning printed) when the feature
// cannot be written.
std::unique_ptr<OGRGeometry> geometry_of(const Kind& kind, const core::Feature& f) {
    // `n` counts all coordinates of the feature across its parts. The checks down to the finite
    // test apply to this total, while the checks further down apply to each ring.
    const std::size_t n = f.coords ? f.coords->size() : 0;
    // `skip` prints the warning with the feature's id and kind name and returns nullptr, so every
    // early exit yields an empty unique_ptr.
    auto skip = [&](const QString& why) {
        detail::print_warning(QStringLiteral("Advertencia: Feature ID %1 tipo '%2' %3. Se omitirá.")
                                  .arg(f.id)
                                  .arg(QLatin1String(kind.name), why));
        return nullptr;
    };
    if (n == 0) return skip(QStringLiteral("no tiene coordenadas"));
    // A point needs exactly one coordinate; a feature with more is refused rather than cut down.
    if (&kind == &kPoint && n != 1) return skip(QStringLiteral("tiene formato de coordenadas inválido"));
    if (&kind == &kLine && n < 2) return skip(QStringLiteral("tiene menos de 2 coordenadas"));
    if (&kind == &kPolygon && n < 3) return skip(QStringLiteral("tiene menos de 3 coordenadas"));
    for (const core::Coord& c : *f.coords)
        if (!std::isfinite(c.x) || !std::isfinite(c.y))  // a shapefile cannot hold them
            return skip(QStringLiteral("tiene coordenadas no finitas"));

    if (&kind == &kPoint) return std::make_unique<OGRPoint>(f.coords->front().x, f.coords->front().y);
    if (&kind == &kLine) {
        // Each part of the line is a part of the record.
        std::vector<std::unique_ptr<OGRLineString>> parts;
        // Parts with fewer than 2 points are dropped silently. Only when no part remains is the
        // feature skipped, with the same message as a short line.
        for (std::size_t r = 0; r < core::ring_count(f); ++r) {
            const auto pts = core::ring(f, r);
            if (pts.size() < 2) continue;
            auto line = std::make_unique<OGRLineString>();
            line->setNumPoints(static_cast<int>(pts.size()), FALSE);
            for (std::size_t i = 0; i < pts.size(); ++i) line->setPoint(static_cast<int>(i), pts[i].x, pts[i].y);
            parts.push_back(std::move(line));
        }
        if (parts.empty()) return skip(QStringLiteral("tiene menos de 2 coordenadas"));
        // A single part stays a plain LineString; several parts become one MultiLineString that
        // owns them.
        if (parts.size() == 1) return std::move(parts.front());
        auto multi = std::make_unique<OGRMultiLineString>();
        for (auto& part : parts) multi->addGeometryDirectly(part.release());
        return multi;
    }
    // Rings are closed once, here; the driver orients outer rings and holes as the format wants.
    auto ring_of = [&](std::size_t r) {
        const auto pts = core::ring(f, r);
        auto ring = std::make_unique<OGRLinearRing>();
        // A ring counts as closed when its first and last points are equal; otherwise one point is
        // added. Example: A,B,C gives a count of 4, and index 3 reads pts[0], giving A,B,C,A. A
        // ring that is already A,B,C,A stays at 4 points.
        const bool closed = pts.size() > 1 && pts.front() == pts.back();
        const std::size_t count = closed ? pts.size() : pts.size() + 1;
        ring->setNumPoints(static_cast<int>(count), FALSE);
        for (std::size_t i = 0; i < count; ++i) {
            const core::Coord& c = pts[i < pts.size() ? i : 0];
            ring->setPoint(static_cast<int>(i), c.x, c.y);
        }
        return ring;
    };
    std::vector<std::unique_ptr<OGRPolygon>> polygons;
    for (const core::PolygonPart& part : core::polygon_parts(f)) {
        // An outer ring with fewer than 3 points drops the whole part, holes included, while a
        // short hole is dropped on its own. The test counts points before closing, so 3 open
        // points pass and become 4.
        if (core::ring(f, part.outer).size() < 3) continue;
        auto polygon = std::make_unique<OGRPolygon>();
        polygon->addRingDirectly(ring_of(part.outer).release());
        for (std::size_t h : part.holes)
            if (core::ring(f, h).size() >= 3) polygon->addRingDirectly(ring_of(h).release());
        polygons.push_back(std::move(polygon));
    }
    if (polygons.empty()) return skip(QStringLiteral("tiene menos de 3 coordenadas"));
    // One polygon is returned as a plain OGRPolygon; several become an OGRMultiPolygon that owns
    // them.
    if (polygons.size() == 1) return std::move(polygons.front());
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (auto& polygon : polygons) multi->addGeometryDirectly(polygon.release());
    return multi;
}

// Reads four bytes with the most significant first; for example, 00 00 01 2C gives 300.
quint32 big_endian_32(const char* p) {
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
           quint32(quint8(p[3]));
}

// GDAL does not report every failed write of the last buffered bytes, so the files are
// checked against the lengths their own headers announce before they are published.
void check_complete(const QString& shp_path) {
    // Removes the four characters of ".shp" so the companions can be found under the same base.
    const QString base = shp_path.left(shp_path.size() - 4);
    for (const char* ext : {".shp", ".shx"}) {
        QFile file(base + QLatin1String(ext));
        if (!file.open(QIODevice::ReadOnly))
            throw core::RuntimeError(QStringLiteral("falta el archivo %1").arg(file.fileName()));
        const QByteArray header = file.read(100);
        // Offset 24 of a .shp or .shx header holds the file length in 16-bit words, so the value
        // is doubled. A header saying 50 must match a 100-byte file, which is the header alone,
        // and any difference in length fails.
        if (header.size() != 100 || qint64(big_endian_32(header.constData() + 24)) * 2 != file.size())
            throw core::RuntimeError(QStringLiteral("el archivo %1 quedó incompleto").arg(file.fileName()));
    }
    QFile dbf(base + QStringLiteral(".dbf"));
    if (!dbf.open(QIODevice::ReadOnly))
        throw core::RuntimeError(QStringLiteral("falta el archivo %1").arg(dbf.fileName()));
    const QByteArray header = dbf.read(12);
    const auto byte = [&](int i) { return qint64(quint8(header.at(i))); };
    // In the dBase header, bytes 4..7 hold the record count, 8..9 the header length and 10..11 the
    // record length, all little-endian. The file must be at least header + count × record length:
    // with a 97-byte header and 3 records of 85 bytes, that is at least 352 bytes.
    if (header.size() != 12 ||
        dbf.size() < (byte(8) | byte(9) << 8) + (byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24) *
                                                     (byte(10) | byte(11) << 8))
        throw core::RuntimeError(QStringLiteral("el archivo %1 quedó incompleto").arg(dbf.fileName()));
    // .prj and .cpg announce no length, so each only has to be non-empty. A missing file reports
    // size 0 and fails the same way.
    for (const char* ext : {".prj", ".cpg"})
        if (QFileInfo(base + QLatin1String(ext)).size() <= 0)
            throw core::RuntimeError(QStringLiteral("el archivo %1 quedó incompleto").arg(base + QLatin1String(ext)));
}

// Characters of the name field; dBase holds at most 254 bytes.
constexpr int kNameWidth = 80;

// Closes through GDALClose, which is where the driver writes the headers when the pointer is reset
// or destroyed.
struct DatasetClose {
    void operator()(GDALDataset* ds) const { GDALClose(GDALDataset::ToHandle(ds)); }
};

// Writes one group's shapefile at `path`; throws core::RuntimeError with GDAL's text.
void write_group(const Group& group, const QString& path, OGRSpatialReference& srs, GdalMessages& messages,
                 ProgressTicker& ticker) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    if (!driver) throw core::RuntimeError(QStringLiteral("GDAL no tiene el controlador 'ESRI Shapefile'"));
    // Prefers the last failure GDAL reported through `messages` over the fixed fallback text.
    auto gdal_text = [&](const char* fallback) {
        return messages.last_failure().isEmpty() ? QString::fromUtf8(fallback) : messages.last_failure();
    };

    // A vector dataset is created with zero size and bands and GDT_Unknown; the path is encoded
    // with Qt's file-name encoding.
    std::unique_ptr<GDALDataset, DatasetClose> ds(
        driver->Create(QFile::encodeName(path).constData(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) throw core::RuntimeError(gdal_text("no se pudo crear el archivo"));
    const QByteArray layer_name = QFile::encodeName(QFileInfo(path).completeBaseName());
    // The layer is created with UTF-8 as its encoding, matching the toUtf8 used for names below.
    char* options[] = {const_cast<char*>("ENCODING=UTF-8"), nullptr};
    OGRLayer* layer = ds->CreateLayer(layer_name.constData(), &srs, group.kind->geometry, options);
    if (!layer) throw core::RuntimeError(gdal_text("no se pudo crear la capa"));
    // `id` is created first and `nombre` second. The SetField calls below address them by the
    // indexes 0 and 1, so this creation order must stay.
    OGRFieldDefn field("id", OFTInteger);
    if (layer->CreateField(&field) != OGRERR_NONE) throw core::RuntimeError(gdal_text("no se pudo crear el campo id"));
    // The feature's name as typed ("Lote 3", "Hito 1"); empty for a feature known by number.
    OGRFieldDefn name_field("nombre", OFTString);
    name_field.SetWidth(kNameWidth);
    if (layer->CreateField(&name_field) != OGRERR_NONE)
        throw core::RuntimeError(gdal_text("no se pudo crear el campo nombre"));

    for (const core::Feature* f : group.features) {
        std::unique_ptr<OGRGeometry> geometry = geometry_of(*group.kind, *f);
        // The ticker advances by the feature's coordinate count even when the feature is skipped,
        // so all advances add up to the total built from Group::vertices.
        ticker.advance(f->coords ? f->coords->size() : 0);
        if (!geometry) continue;
        std::unique_ptr<OGRFeature> record(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        record->SetField(0, f->id);
        // The name is cut to kNameWidth UTF-16 units before encoding; a feature with an empty name
        // leaves the field unset.
        if (!f->name.isEmpty()) record->SetField(1, f->name.left(kNameWidth).toUtf8().constData());
        record->SetGeometryDirectly(geometry.release());
        // The return code is not the only test: any failure GDAL reported through `messages` since
        // the last reset also aborts the group.
        if (layer->CreateFeature(record.get()) != OGRERR_NONE || messages.failed())
            throw core::RuntimeError(gdal_text("no se pudo escribir el registro"));
    }
    // The cache is flushed and the dataset then closed, each step checked through `messages`.
    // check_complete runs only after the close has written the headers it reads.
    ds->FlushCache(true);
    if (messages.failed())
        throw core::RuntimeError(gdal_text("no se pudo escribir el archivo"));
    ds.reset();  // closing writes the headers
    if (messages.failed()) throw core::RuntimeError(gdal_text("no se pudo cerrar el archivo"));
    check_complete(path);
}

// Every companion a shapefile of that name may have, ours or another program's; an old
// one left beside a new set would describe the wrong records.
const QStringList kCompanions = {
    QStringLiteral("shp"), QStringLiteral("shx"), QStringLiteral("dbf"), QStringLiteral("prj"),
    QStringLiteral("cpg"), QStringLiteral("qix"), QStringLiteral("sbn"), QStringLiteral("sbx"),
    QStringLiteral("qpj"), QStringLiteral("shp.xml"), QStringLiteral("aih"), QStringLiteral("ain"),
    QStringLiteral("atx"), QStringLiteral("fbn"), QStringLiteral("fbx"), QStringLiteral("ixs"),
    QStringLiteral("mxs")};

}  // namespace

// The project file shares the output stem; for example, "lotes.shp" gives "lotes" followed by
// kProjectFileSuffix.
QString ShapefileExporter::project_file_path(const QString& filename) {
    return output_stem(filename) + QLatin1String(core::kProjectFileSuffix);
}

// Looks for the last dot only in the file-name part. "/a/b/lotes.shp" gives "/a/b/lotes".
// "/a/b.c/lotes" is kept whole because its dot lies in the folder. "/a/.shp" is also kept whole
// because the leading dot is skipped.
QString ShapefileExporter::output_stem(const QString& filename) {
    const qsizetype slash = std::max(filename.lastIndexOf(QLatin1Char('/')), filename.lastIndexOf(QLatin1Char('\\')));
    qsizetype name_start = slash + 1;
    // Leading points of a file name do not start an extension (".shp" has none).
    while (name_start < filename.size() && filename.at(name_start) == QLatin1Char('.')) ++name_start;
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return dot >= name_start ? filename.left(dot) : filename;
}

// Builds the same .shp names as export_file, one per kind present, in the order each kind first
// appears in `features`.
QStringList ShapefileExporter::set_paths(const std::vector<core::Feature>& features, const QString& filename) {
    std::vector<const Kind*> kinds;
    for (const core::Feature& f : features)
        if (const Kind* kind = kind_of(f.type); kind && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    QStringList out;
    const QString stem = output_stem(filename);
    for (const Kind* kind : kinds) out << stem + QLatin1String(kind->suffix) + QStringLiteral(".shp");
    return out;
}

// True when any companion of that base exists. isSymLink also catches a link whose target is gone,
// which exists() reports as missing.
bool ShapefileExporter::set_exists(const QString& shp_path) {
    const QString base = shp_path.left(shp_path.size() - 4);
    for (const QString& ext : kCompanions) {
        const QFileInfo info(base + QLatin1Char('.') + ext);
        if (info.exists() || info.isSymLink()) return true;
    }
    return false;
}

// Parses the zone text and hemisphere into a UtmZone and forwards it to the UtmZone overload.
ShapefileExport ShapefileExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                                               const QString& hemisphere, const QString& zone,
                                               const ExportProgress& progress, const core::ProjectData* project) {
    if (features.empty()) throw core::ValueError(QStringLiteral("No hay geometrías para exportar."));
    int zone_number = 0;
    try {
        zone_number = detail::zone_as_int(zone);
    } catch (const core::ValueError&) {
        throw core::ValueError(QStringLiteral("Zona UTM inválida: '%1'. Debe ser un número entero.").arg(zone));
    }
    const auto south = utils::parse_hemisphere_is_south(hemisphere);
    if (!south)
        throw core::ValueError(
            QStringLiteral("Hemisferio '%1' no reconocido. Use 'Norte' o 'Sur'.").arg(hemisphere));
    return export_file(features, filename, core::UtmZone{zone_number, *south}, progress, project);
}

ShapefileExport ShapefileExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                                               const core::UtmZone& zone, const ExportProgress& progress,
                                               const core::ProjectData* project) {
    if (features.empty()) throw core::ValueError(QStringLiteral("No hay geometrías para exportar."));
    // The UTM zone becomes an EPSG reference system, so every overload ends in the grid overload.
    return export_file(features, filename, core::ReferenceSystem::epsg(zone.epsg()), progress, project);
}

ShapefileExport ShapefileExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                                               const core::ReferenceSystem& grid, const ExportProgress& progress,
                                               const core::ProjectData* project) {
    if (features.empty()) throw core::ValueError(QStringLiteral("No hay geometrías para exportar."));

    // GDAL is registered before any driver lookup, and `messages` collects GDAL's errors for this
    // call. It is reset before each group is written.
    register_gdal();
    GdalMessages messages;

    OGRSpatialReference srs;
    // Traditional GIS order keeps x as easting and y as northing, matching how the coordinates are
    // passed to OGR.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // A positive EPSG code is imported by number, and no code means the WKT is used. A code of
    // zero or below leaves srs_error at OGRERR_UNSUPPORTED_SRS, so it is refused with that number.
    const std::optional<int> code = grid.epsg_code();
    OGRErr srs_error = OGRERR_UNSUPPORTED_SRS;
    if (code && *code > 0) srs_error = srs.importFromEPSG(*code);
    else if (!code) srs_error = srs.importFromWkt(grid.wkt().toUtf8().constData());
    if (srs_error != OGRERR_NONE) {
        const QString why = messages.last_failure().isEmpty() ? QStringLiteral("OGR error %1").arg(srs_error)
                                                              : messages.last_failure();
        throw core::ValueError(QStringLiteral("No se pudo generar el CRS para %1. Error: %2").arg(grid.label(), why));
    }

    std::vector<Group> groups;
    // Groups are created in the order kinds first appear, and each feature is found a group by
    // linear search.
    for (const core::Feature& f : features) {
        const Kind* kind = kind_of(f.type);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.kind == kind; });
        if (it == groups.end()) it = groups.insert(groups.end(), Group{kind, {}, 0});
        it->features.push_back(&f);
        it->vertices += f.coords ? f.coords->size() : 0;
    }
    if (groups.empty())
        throw core::ValueError(QStringLiteral("No hay geometrías con tipos soportados para exportar a Shapefile."));

    std::size_t total = 0;
    for (const Group& g : groups) total += g.vertices;
    // Progress is measured in coordinates across all groups together.
    ProgressTicker ticker(progress, total);
    ticker.start();

    const QString stem = output_stem(filename);
    const QString folder = QFileInfo(filename).absolutePath();
    // A failure to create the staging folder is kept rather than thrown. Each group below then
    // records it as its own failure, and the call ends in the usual error for nothing exported.
    std::optional<StagedFolder> staging;
    QString staging_failure;
    try {
        staging.emplace(folder);
    } catch (const core::RuntimeError& e) {
        staging_failure = e.message();
    }

    // Sets are published only after every group was written, so a cancelled call leaves
    // nothing new behind.
    struct Done {
        QString base;
        QString output;
    };
    std::vector<Done> done;
    ShapefileExport result;
    QString last_failure;
    for (const Group& group : groups) {
        const QString output = stem + QLatin1String(group.kind->suffix) + QStringLiteral(".shp");
        const QString base = QFileInfo(output).completeBaseName();
        try {
            if (!staging) throw core::RuntimeError(staging_failure);
            // The reset keeps a failure recorded for an earlier group from failing this one.
            messages.reset();
            write_group(group, staging->staged_path(base + QStringLiteral(".shp")), srs, messages, ticker);
            done.push_back({base, output});
        } catch (const core::RuntimeError& e) {
            // Only this group's staged files are discarded; its error does not stop the remaining
            // groups.
            if (staging) staging->discard(base);
            // GDAL only says that a write failed; a full disk is what the user must hear.
            const QString reason = utils::write_failure_reason(folder, e.message());
            last_failure = QStringLiteral("%1: %2").arg(output, reason);
            result.failed.append({output, reason});
            detail::print_line(QStringLiteral("Error al exportar el archivo Shapefile '%1': %2").arg(output, e.message()));
            logger().error(QStringLiteral("Error al exportar el archivo Shapefile '%1': %2").arg(output, e.message()));
        }
    }
    ticker.finish();

    int exported = 0;
    for (const Done& d : done) {
        try {
            // Each set is published with the kCompanions list. A set that fails here moves to the
            // failures while the other sets are still published.
            staging->publish(d.base, kCompanions);
            ++exported;
            result.written << d.output;
            detail::print_line(QStringLiteral("Archivo %1 exportado exitosamente.").arg(d.output));
        } catch (const core::RuntimeError& e) {
            last_failure = QStringLiteral("%1: %2").arg(d.output, e.message());
            result.failed.append({d.output, e.message()});
            detail::print_line(QStringLiteral("Error al exportar el archivo Shapefile '%1': %2").arg(d.output, e.message()));
            logger().error(QStringLiteral("Error al exportar el archivo Shapefile '%1': %2").arg(d.output, e.message()));
        }
    }
    // The project table is written only when at least one set was published, and a failure to
    // write it is logged without failing the export.
    if (project && exported > 0) {
        // The table beside the sets, with the fingerprint of the geometry written.
        std::vector<core::Feature> kept;
        // Features are kept for each group whose output appears in result.written, matched by its
        // suffix. The fingerprint therefore covers the published groups, including features
        // geometry_of skipped within them.
        for (const Group& group : groups)
            if (std::any_of(result.written.begin(), result.written.end(), [&](const QString& w) {
                    return w.endsWith(QLatin1String(group.kind->suffix) + QStringLiteral(".shp"));
                }))
                for (const core::Feature* f : group.features) kept.push_back(*f);
        core::ProjectData data = *project;
        data.geometry = core::fingerprint_of(kept);
        try {
            write_bytes_atomically(project_file_path(filename), core::project_json(data));
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("No se pudo escribir %1: %2").arg(project_file_path(filename), QString::fromUtf8(e.what())));
        }
    }
    // Nothing was published, so the error thrown carries a nested RuntimeError that lists each
    // failed file with its reason on its own line.
    if (exported == 0) {
        // The causes travel nested, for the log's trace and the error dialog's details:
        // each set with its file and reason.
        QStringList causes;
        for (const auto& [file, reason] : result.failed) causes << QStringLiteral("%1: %2").arg(file, reason);
        try {
            throw core::RuntimeError(causes.isEmpty() ? last_failure : causes.join(QLatin1Char('\n')));
        } catch (...) {
            std::throw_with_nested(core::RuntimeError(QStringLiteral(
                "No se pudo exportar ningún archivo Shapefile.")));
        }
    }
    return result;
}

ShapefileExport ShapefileExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                                               const QString& hemisphere, int zone, const ExportProgress& progress,
                                               const core::ProjectData* project) {
    // The number is turned into text so it goes through the text overload's parsing and messages.
    return export_file(features, filename, hemisphere, QString::number(zone), progress, project);
}

}  // namespace terravant::exporters
