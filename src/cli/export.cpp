// export: features to KML, KMZ or shapefiles through the window's writers.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "cli/cli.h"
#include "cli/features_input.h"
#include "cli/input_rows.h"
#include "core/exceptions.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/shapefile_exporter.h"

namespace terravant::cli {

namespace {

using core::GeometryType;

// The files the shapefile writer makes for the kinds present, in its order.
QStringList shapefile_targets(const QString& output, const std::vector<core::Feature>& features) {
    const QString stem = exporters::ShapefileExporter::output_stem(output);
    bool kinds[3] = {false, false, false};
    for (const core::Feature& f : features) {
        if (f.type == GeometryType::PUNTO) kinds[0] = true;
        else if (f.type == GeometryType::POLILINEA) kinds[1] = true;
        else if (f.type == GeometryType::POLIGONO) kinds[2] = true;
    }
    QStringList out;
    const char* suffix[3] = {"_points.shp", "_linestrings.shp", "_polygons.shp"};
    for (int k = 0; k < 3; ++k)
        if (kinds[k]) out << stem + QLatin1String(suffix[k]);
    return out;
}

// A shapefile set counts as existing when any of its files does.
bool shapefile_set_exists(const QString& shp) {
    const QString base = shp.left(shp.size() - 4);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        if (QFileInfo(base + QLatin1String(ext)).exists()) return true;
    return false;
}

}  // namespace

int run_export(const ExportOptions& options, const Console& console) {
    // The folder is checked before any work; existing files once the names are known.
    const QFileInfo target(options.output);
    if (!QFileInfo(target.absolutePath()).isDir()) {
        console.error(QStringLiteral("La carpeta de salida no existe: %1").arg(target.absolutePath()));
        return EXIT_FAILED;
    }

    FeatureRequest request;
    request.kinds_given = options.geometry_given;
    request.points = options.points;
    request.polyline = options.polyline;
    request.polygon = options.polygon;
    core::CoordinateManager manager(*options.zone.hemisphere, *options.zone.zone);
    long failures = 0;
    if (!load_features(options.input, options.system, options.zone, request, console, manager, failures))
        return EXIT_FAILED;
    if (manager.features.empty()) {
        console.error(QStringLiteral("No hay geometrías para exportar."));
        return EXIT_FAILED;
    }

    const QString ext = file_extension(options.output);
    const bool shp = ext == QLatin1String(".shp");
    const QStringList targets = shp ? shapefile_targets(options.output, manager.features) : QStringList{options.output};
    for (const QString& t : targets) {
        const bool exists = shp ? shapefile_set_exists(t) : QFileInfo(t).exists() || QFileInfo(t).isSymLink();
        if (exists && !options.overwrite) {
            console.error(QStringLiteral("El archivo de salida ya existe: %1 (use --overwrite para reemplazarlo)").arg(t));
            return EXIT_FAILED;
        }
        if (QFileInfo(t).isDir()) {
            console.error(QStringLiteral("La salida es una carpeta: %1").arg(t));
            return EXIT_FAILED;
        }
    }

    QElapsedTimer timer;
    timer.start();
    bool progress_shown = false;
    const exporters::ExportProgress progress = [&](std::size_t done, std::size_t total) {
        if (console.progress && timer.elapsed() >= 1000) {
            std::fprintf(stderr, "\rexport: %zu de %zu", done, total);
            std::fflush(stderr);
            progress_shown = true;
        }
        return true;
    };

    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    const QString zone = QString::number(*options.zone.zone);
    try {
        if (ext == QLatin1String(".kml"))
            exporters::KMLExporter::export_file(manager.features, options.output, *options.zone.hemisphere, zone, progress);
        else if (ext == QLatin1String(".kmz"))
            exporters::KMZExporter::export_file(manager.features, options.output, *options.zone.hemisphere, zone, progress);
        else
            exporters::ShapefileExporter::export_file(manager.features, options.output, *options.zone.hemisphere, zone,
                                                      progress);
    } catch (const std::exception& e) {
        if (progress_shown) std::fputc('\n', stderr);
        if (const auto* t = dynamic_cast<const core::TerravantError*>(&e))
            console.error(t->to_string().replace(QLatin1Char('\n'), QLatin1String(": ")));
        else
            console.error(QString::fromUtf8(e.what()));
        return EXIT_FAILED;
    }
    if (progress_shown) std::fputc('\n', stderr);

    // The shapefile writer goes on past a set it could not write; a set that is missing
    // or older than this run failed.
    for (const QString& t : targets) {
        const QFileInfo info(t);
        if (!info.exists() || info.lastModified() < started) {
            ++failures;
            console.error(QStringLiteral("no se pudo escribir %1").arg(t));
        } else if (!shp) {
            // The shapefile writer names its files itself.
            console.warning(QStringLiteral("escrito: %1").arg(t));
        }
    }
    return failures > 0 ? EXIT_FAILED : EXIT_OK;
}

}  // namespace terravant::cli
