// export: features to KML, KMZ or shapefiles through the window's writers.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "cli/cli.h"
#include "cli/features_input.h"
#include "core/exceptions.h"
#include "exporters/shapefile_exporter.h"
#include "io/registry.h"

namespace terravant::cli {

namespace {

// The failure on one line, with the causes nested inside it (the file and the system's
// reason are usually there).
QString failure_text(const std::exception& e) {
    // A TerravantError's own text replaces what(). Each nested cause is appended recursively after
    // a colon, and newlines become ": " so the message fits on one line.
    QString text = QString::fromUtf8(e.what());
    if (const auto* t = dynamic_cast<const core::TerravantError*>(&e)) text = t->to_string();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
        text += QStringLiteral(": ") + failure_text(cause);
    } catch (...) {
    }
    return text.replace(QLatin1Char('\n'), QLatin1String(": "));
}

}  // namespace

int run_export(const ExportOptions& options, const Console& console) {
    // The folder is checked before any work; existing files once the names are known.
    const QFileInfo target(options.output);
    // A missing parent folder is reported before any features are loaded.
    if (!QFileInfo(target.absolutePath()).isDir()) {
        console.error(QStringLiteral("La carpeta de salida no existe: %1").arg(target.absolutePath()));
        return EXIT_FAILED;
    }

    FeatureRequest request;
    request.kinds_given = options.geometry_given;
    request.points = options.points;
    request.polyline = options.polyline;
    request.polygon = options.polygon;
    const core::UtmZone zone = options.zone.utm().value_or(core::UtmZone{});
    const bool grid = is_epsg_system(options.system);
    // load_features replaces this manager with one built for the given zone.
    core::CoordinateManager manager(zone.hemisphere(), zone.zone);
    long failures = 0;
    if (!load_features(options.input, options.system, options.zone, request, console, manager, failures))
        return EXIT_FAILED;
    // An input that yields no features is a failure even when no row failed.
    if (manager.features.empty()) {
        console.error(QStringLiteral("No hay geometrías para exportar."));
        return EXIT_FAILED;
    }

    const bool shp = io::is_format(options.output, io::FormatId::Shapefile);
    // A shapefile output may become several sets whose paths are derived from the features, so
    // each derived path is checked; other formats have a single target.
    const QStringList targets = shp ? exporters::ShapefileExporter::set_paths(manager.features, options.output) : QStringList{options.output};
    for (const QString& t : targets) {
        // For other formats a symlink counts as existing even when QFileInfo::exists does not see
        // its target.
        const bool exists = shp ? exporters::ShapefileExporter::set_exists(t) : QFileInfo(t).exists() || QFileInfo(t).isSymLink();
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
    // The callback draws progress only after a second and always returns true, so the writer is
    // never asked to stop.
    const exporters::ExportProgress progress = [&](std::size_t done, std::size_t total) {
        if (console.progress && timer.elapsed() >= 1000) {
            std::fprintf(stderr, "\rexport: %zu de %zu", done, total);
            std::fflush(stderr);
            progress_shown = true;
        }
        return true;
    };

    // One second is taken off the start time, so a file stamped in the same second as the start
    // still counts as written by this run in the check below.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    exporters::ShapefileExport shapefiles;
    try {
        if (grid) {
            // mid(5) drops the "EPSG:" prefix that parse_system gives EPSG systems.
            const core::ReferenceSystem system = core::ReferenceSystem::epsg(options.system.mid(5).toInt());
            // Formats in WGS 84 stand on the system's datum shift.
            const bool in_wgs84 = !io::is_format(options.output, io::FormatId::Shapefile) &&
                                  !io::is_format(options.output, io::FormatId::Dxf);
            const QString notice = core::system_step(*system.epsg_code()).notice();
            if (in_wgs84 && !notice.isEmpty()) console.warning(QStringLiteral("aviso: %1").arg(notice));
            shapefiles = io::write(manager.features, system, options.output, progress);
        } else {
            // Named systems are written through the zone from the options.
            shapefiles = io::write(manager.features, zone, options.output, progress);
        }
    } catch (const std::exception& e) {
        if (progress_shown) std::fputc('\n', stderr);
        console.error(failure_text(e));
        return EXIT_FAILED;
    }
    if (progress_shown) std::fputc('\n', stderr);

    // The shapefile writer goes on past a set it could not write; a set that is missing
    // or older than this run failed.
    for (const auto& [file, reason] : shapefiles.failed) {
        ++failures;
        console.error(QStringLiteral("no se pudo escribir %1: %2").arg(file, reason));
    }
    // Targets whose failure was already reported are not counted twice. Any other target that is
    // missing or last modified before the start counts as a failure.
    for (const QString& t : targets) {
        const QFileInfo info(t);
        const bool reported = std::any_of(shapefiles.failed.begin(), shapefiles.failed.end(),
                                          [&](const auto& failed) { return failed.first == t; });
        if (reported) continue;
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
