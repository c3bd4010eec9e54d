/*
 * Turns features into a KMZ file. detail::kml_document builds the KML document, libzip stores it
 * in memory as the single deflated entry "doc.kml" of a ZIP archive, and the archive is written to
 * disk in one atomic step. The overloads taking hemisphere and zone text parse them with read_zone
 * into a core::UtmZone. The overload taking a reference system uses that system's UTM zone when it
 * has one; otherwise it passes the grid itself to the document. write_archive is the common end of
 * every path: it checks the list and the file name, calls the document builder lazily, zips and
 * writes, and maps failures onto the exporter's exception types.
 */
#include "exporters/kmz_exporter.h"

#include <zip.h>

#include <memory>

#include "core/exceptions.h"
#include "utils/coordinate_systems.h"
#include "exporters/atomic_file.h"
#include "exporters/kml_document.h"

namespace terravant::exporters {

namespace {

// The zone text is converted first, so a non-integer zone is reported before an unknown
// hemisphere. Example: ("Sur", "18") gives zone 18 with south true. ("Norte", "61") passes both
// parses and then fails the 1..60 range check.
core::UtmZone read_zone(const QString& hemisphere, const QString& zone) {
    int zone_number = 0;
    try {
        zone_number = detail::zone_as_int(zone);
    } catch (const core::ValueError&) {
        // The rethrown message carries the zone text exactly as it was passed in.
        throw core::ValueError(QStringLiteral("La zona UTM '%1' debe ser un número entero.").arg(zone));
    }
    // "North" is north and "Este" no hemisphere at all, as for every writer.
    const auto south = utils::parse_hemisphere_is_south(hemisphere);
    // parse_hemisphere_is_south yields no value for text it does not recognise; a value of false
    // means north.
    if (!south)
        throw core::ValueError(QStringLiteral("Hemisferio '%1' no reconocido. Debe ser 'Norte' o 'Sur'.").arg(hemisphere));
    if (zone_number < 1 || zone_number > 60)
        throw core::ValueError(QStringLiteral("Zona UTM '%1' inválida. Debe estar entre 1 y 60.").arg(zone_number));
    return {zone_number, *south};
}

QByteArray generate(const std::vector<core::Feature>& features, const core::UtmZone& zone,
                    const ExportProgress& progress, const core::ProjectData* project = nullptr) {
    // The range is checked again here because the UtmZone overload of export_file reaches this
    // without going through read_zone.
    if (zone.zone < 1 || zone.zone > 60)
        throw core::ValueError(QStringLiteral("Zona UTM '%1' inválida. Debe estar entre 1 y 60.").arg(zone.zone));
    return detail::kml_document(features, zone, detail::KmlDialect::Kmz, progress, project);
}

QString zip_text(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

// A deleter that releases the buffer source when the SourcePtr leaves scope, including when `fail`
// throws.
struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// The document `make` builds, zipped and written whole; a bad zone stays a ValueError.
template <class Make>
void write_archive(const std::vector<core::Feature>& features, const QString& filename, Make make) {
    // These checks run before `make`, so an empty list or a wrong suffix fails without building
    // the document.
    if (features.empty()) throw core::ValueError(QStringLiteral("No hay geometrías para exportar."));
    if (!filename.toLower().endsWith(QLatin1String(".kmz")))
        throw core::ValueError(QStringLiteral("El nombre de archivo debe terminar en .kmz"));
    // Because `make` runs inside the try, an ExportCancelled raised while building reaches the
    // caller unchanged. Any other std::exception from building, zipping or writing becomes a
    // RuntimeError that names the file and carries the original text.
    try {
        write_bytes_atomically(filename, KMZExporter::zip_single_entry(QStringLiteral("doc.kml"), make()));
    } catch (const core::ValueError&) {
        throw;
    } catch (const ExportCancelled&) {
        throw;
    } catch (const std::exception& e) {
        throw core::RuntimeError(QStringLiteral("Error al crear el archivo KMZ '%1': %2")
                                     .arg(filename, QString::fromUtf8(e.what())));
    }
}

}  // namespace

// Builds the archive into a libzip buffer source and closes it so the archive is completed, then
// reopens that same source and copies its bytes out. Every failure goes through `fail`, which
// releases `error` and throws. It is typed to return QByteArray only so that the failure branches
// can `return` it.
QByteArray KMZExporter::zip_single_entry(const QString& entry_name, const QByteArray& content) {
    zip_error_t error;
    zip_error_init(&error);
    auto fail = [&](const QString& what) -> QByteArray {
        const QString text = what + QStringLiteral(": ") + zip_text(&error);
        zip_error_fini(&error);
        throw core::RuntimeError(text);
    };

    // The archive is built in a memory buffer that outlives zip_close (kept reference).
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) return fail(QStringLiteral("no se pudo crear el archivo ZIP"));
    // ZIP_TRUNCATE starts from an empty archive in the fresh buffer.
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) return fail(QStringLiteral("no se pudo crear el archivo ZIP"));
    // On success the archive has taken over the source. The extra reference taken here lets
    // `buffer` still be read after zip_close frees the archive. It is taken only after the open
    // succeeded, because after a failed open the source still belongs to the caller alone.
    zip_source_keep(buffer.get());

    // With freep 0 libzip neither copies nor frees `content`. Its data must stay valid until
    // zip_close, which is why the archive is closed within this call.
    zip_source_t* entry = zip_source_buffer(archive, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
    if (!entry) {
        // The archive's error is copied into `error` before zip_discard frees the archive, so
        // `fail` can still report it.
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        return fail(QStringLiteral("no se pudo añadir la entrada"));
    }
    const zip_int64_t index = zip_file_add(archive, entry_name.toUtf8().constData(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // After a failed zip_file_add the archive has not taken over the entry source, so it is
        // freed here.
        zip_source_free(entry);
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        return fail(QStringLiteral("no se pudo añadir la entrada"));
    }
    // A compression flag of 0 selects libzip's default level for deflate.
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        return fail(QStringLiteral("no se pudo comprimir la entrada"));
    }
    // zip_close writes the finished archive into the buffer source. When it fails the archive is
    // still open, so it is discarded.
    if (zip_close(archive) < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        return fail(QStringLiteral("no se pudo cerrar el archivo ZIP"));
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    // After the close, the source's stat gives the archive's byte count, and the source must be
    // opened before it can be read.
    if (zip_source_stat(buffer.get(), &stat) < 0 || zip_source_open(buffer.get()) < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_source_error(buffer.get())), 0);
        return fail(QStringLiteral("no se pudo leer el archivo ZIP"));
    }
    // Uninitialized skips zeroing because the read below overwrites every byte, and that read is
    // checked.
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
    zip_source_close(buffer.get());
    // A short read counts as a failure, so the caller gets either the whole archive or an
    // exception.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) return fail(QStringLiteral("no se pudo leer el archivo ZIP"));
    zip_error_fini(&error);
    return bytes;
}

// Validates the zone and hemisphere the same way the export does, then decodes the generated
// document bytes as UTF-8. A default ExportProgress is passed.
QString KMZExporter::_generate_kml_string(const std::vector<core::Feature>& features, const QString& hemisphere,
                                          const QString& zone) {
    return QString::fromUtf8(generate(features, read_zone(hemisphere, zone), {}));
}

void KMZExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const QString& hemisphere, const QString& zone, const ExportProgress& progress) {
    // These repeat write_archive's checks so that an empty list or a bad name is reported before
    // any zone or hemisphere error from read_zone.
    if (features.empty()) throw core::ValueError(QStringLiteral("No hay geometrías para exportar."));
    if (!filename.toLower().endsWith(QLatin1String(".kmz")))
        throw core::ValueError(QStringLiteral("El nombre de archivo debe terminar en .kmz"));
    export_file(features, filename, read_zone(hemisphere, zone), progress);
}

void KMZExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const core::UtmZone& zone, const ExportProgress& progress,
                              const core::ProjectData* project) {
    write_archive(features, filename, [&] { return generate(features, zone, progress, project); });
}

void KMZExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const core::ReferenceSystem& grid, const ExportProgress& progress,
                              const core::ProjectData* project) {
    // A grid with a UTM zone goes through the UtmZone overload, which also checks the zone range.
    // Any other grid is given to the document as it stands.
    if (const std::optional<core::UtmZone> zone = grid.utm_zone()) return export_file(features, filename, *zone, progress, project);
    write_archive(features, filename,
                  [&] { return detail::kml_document(features, grid, detail::KmlDialect::Kmz, progress, project); });
}

void KMZExporter::export_file(const std::vector<core::Feature>& features, const QString& filename,
                              const QString& hemisphere, int zone, const ExportProgress& progress) {
    // The number is turned into text so it goes through the same parsing and messages as the text
    // overload; for example, 18 becomes "18".
    export_file(features, filename, hemisphere, QString::number(zone), progress);
}

}  // namespace terravant::exporters
