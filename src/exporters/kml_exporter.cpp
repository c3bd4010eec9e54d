/*
 * Validates the target and zone, then writes a KML document built by kml_document, replacing the
 * file atomically. The text overloads parse zone and hemisphere and call the UtmZone overload. The
 * ReferenceSystem overload sends a UTM grid there too, so every UTM path gets the 1..60 check.
 * write_document rewords failures as RuntimeError, except cancellation.
 */
#include "exporters/kml_exporter.h"

#include "core/exceptions.h"
#include "utils/coordinate_systems.h"
#include "exporters/atomic_file.h"
#include "exporters/kml_document.h"
#include "utils/exceptions.h"

namespace terravant::exporters {

namespace {

// Being [[noreturn]] lets callers use it as a guard with no code after it.
[[noreturn]] void zone_error(const QString& reason) {
    throw core::ValueError(QStringLiteral("Error en parámetros de zona/hemisferio: ") + reason);
}

void check_target(const std::vector<core::Feature>& features, const QString& filename) {
    if (features.empty()) throw core::ValueError(QStringLiteral("No hay geometrías para exportar."));
    // The comparison ignores case, so "MAPA.KML" passes.
    if (!filename.toLower().endsWith(QLatin1String(".kml")))
        throw core::ValueError(QStringLiteral("El nombre de archivo debe terminar en .kml"));
}

// The document `make` builds, written whole; any failure but a cancel in the writer's words.
template <class Make>
void write_document(const QString& filename, Make make) {
    try {
        // make runs inside the try, so failures while building the document, such as a vertex that
        // cannot be transformed, get the same prefix as write errors.
        write_bytes_atomically(filename, make(), /*text_mode=*/true);
    } catch (const ExportCancelled&) {
        // ExportCancelled derives from std::exception, so this catch must come first or a cancel
        // would turn into a RuntimeError.
        throw;
    } catch (const std::exception& e) {
        throw core::RuntimeError(QStringLiteral("Error durante la generación o escritura del KML: ") +
                                 QString::fromUtf8(e.what()));
    }
}

}  // namespace

void KMLExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const core::UtmZone& zone, const ExportProgress& progress,
                              const core::ProjectData* project) {
    check_target(features, filename);
    if (zone.zone < 1 || zone.zone > 60)
        zone_error(QStringLiteral("Zona UTM '%1' inválida. Debe estar entre 1 y 60.").arg(zone.zone));
    write_document(filename, [&] { return detail::kml_document(features, zone, detail::KmlDialect::Kml, progress, project); });
}

void KMLExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const core::ReferenceSystem& grid, const ExportProgress& progress,
                              const core::ProjectData* project) {
    // check_target runs inside the UtmZone overload on this path.
    if (const std::optional<core::UtmZone> zone = grid.utm_zone()) return export_file(features, filename, *zone, progress, project);
    check_target(features, filename);
    write_document(filename, [&] { return detail::kml_document(features, grid, detail::KmlDialect::Kml, progress, project); });
}

void KMLExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const QString& hemisphere, const QString& zone, const ExportProgress& progress) {
    check_target(features, filename);
    int zone_number = 0;
    try {
        // An empty zone text throws from zone_as_int; its message is rethrown with the
        // zone/hemisphere prefix.
        zone_number = detail::zone_as_int(zone);
    } catch (const core::ValueError& e) {
        zone_error(e.message());
    }
    if (zone_number < 1 || zone_number > 60)
        zone_error(QStringLiteral("Zona UTM '%1' inválida. Debe estar entre 1 y 60.").arg(zone_number));
    const auto south = utils::parse_hemisphere_is_south(hemisphere);
    if (!south) zone_error(QStringLiteral("Hemisferio '%1' no reconocido. Debe ser 'Norte' o 'Sur'.").arg(hemisphere));
    // No project is passed from here, so these overloads write no ExtendedData.
    export_file(features, filename, core::UtmZone{zone_number, *south}, progress);
}

void KMLExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const QString& hemisphere, int zone, const ExportProgress& progress) {
    // Going through the text overload gives the same checks: 0 becomes "0" and fails the range
    // test.
    export_file(features, filename, hemisphere, QString::number(zone), progress);
}

}  // namespace terravant::exporters
