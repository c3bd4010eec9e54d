/*
 * Maps file extensions to formats through one static table, builds the open and save dialog
 * filters from it, and sends read and write calls to the matching importer or exporter. Reading
 * also looks for a project table saved with the file and keeps it only when the file's geometry or
 * rows still match what was written: an embedded KML entry, a JSON file beside the shapefile sets,
 * or one beside the CSV. Writing goes through write_in, which refuses formats that are not
 * writable, and write_with, which picks the writer.
 */
#include "io/registry.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "core/exceptions.h"
#include "exporters/kml_document.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/vector_formats.h"
#include "importers/kml_importer.h"
#include "importers/shapefile_importer.h"

namespace terravant::io {

const std::vector<Format>& formats() {
    // Built once on first call and never changed, so the Format pointers handed out by the other
    // functions stay valid for the rest of the program.
    static const std::vector<Format> table = {
        {FormatId::Kml, QStringLiteral("KML"), {QStringLiteral(".kml")}, QStringLiteral("Archivos KML/KMZ"),
         QStringLiteral("Archivos KML"), true, true},
        {FormatId::Kmz, QStringLiteral("KMZ"), {QStringLiteral(".kmz")}, QStringLiteral("Archivos KML/KMZ"),
         QStringLiteral("Archivos KMZ"), true, true},
        {FormatId::Shapefile, QStringLiteral("ESRI Shapefile"), {QStringLiteral(".shp")},
         QStringLiteral("Archivos Shapefile"), QStringLiteral("Archivos Shapefile"), true, true},
        {FormatId::Csv, QStringLiteral("CSV"), {QStringLiteral(".csv"), QStringLiteral(".txt")},
         QStringLiteral("Archivos de Coordenadas"), QString(), true, false},
        {FormatId::Dxf, QStringLiteral("DXF"), {QStringLiteral(".dxf")}, QString(), QStringLiteral("Dibujo DXF (CAD)"),
         false, true},
        {FormatId::GeoJson, QStringLiteral("GeoJSON"), {QStringLiteral(".geojson")}, QString(),
         QStringLiteral("Archivos GeoJSON"), false, true},
        {FormatId::Gpx, QStringLiteral("GPX"), {QStringLiteral(".gpx")}, QString(), QStringLiteral("Archivos GPX (GPS)"),
         false, true},
    };
    return table;
}

std::vector<const Format*> readable_formats() {
    std::vector<const Format*> out;
    for (const Format& f : formats())
        if (f.readable) out.push_back(&f);
    return out;
}

std::vector<const Format*> writable_formats() {
    std::vector<const Format*> out;
    for (const Format& f : formats())
        if (f.writable) out.push_back(&f);
    return out;
}

QStringList writable_extensions() {
    QStringList out;
    // The first extension of each entry is the one written, so CSV's ".txt" could never appear
    // even if CSV were writable.
    for (const Format* f : writable_formats()) out << f->extensions.first();
    return out;
}

QString extension_of(const QString& path) {
    // Only the file name is searched, so points in folder names are ignored: "datos.v2/lote.KML"
    // gives ".kml", "lote.tar.kml" gives ".kml", and ".kml" or "..kml" give empty because their
    // last point is one of the leading ones.
    const QString name = QFileInfo(path).fileName();
    qsizetype start = 0;
    while (start < name.size() && name[start] == QLatin1Char('.')) ++start;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= start && dot > 0 ? name.mid(dot).toLower() : QString();
}

const Format* format_of(const QString& path) {
    const QString ext = extension_of(path);
    if (ext.isEmpty()) return nullptr;
    // Extensions are stored lower case and extension_of lowers its result, so ".KMZ" finds KMZ;
    // the first entry in table order wins.
    for (const Format& f : formats())
        if (f.extensions.contains(ext)) return &f;
    return nullptr;
}

bool is_format(const QString& path, FormatId id) {
    const Format* f = format_of(path);
    return f && f->id == id;
}

namespace {

QString patterns(const QStringList& extensions) {
    QStringList out;
    for (const QString& ext : extensions) out << QLatin1Char('*') + ext;
    return out.join(QLatin1Char(' '));
}

}  // namespace

QString open_filter() {
    QStringList labels;
    QList<QStringList> groups;
    for (const Format* f : readable_formats()) {
        const qsizetype at = labels.indexOf(f->open_label);
        if (at >= 0) {
            groups[at] += f->extensions;
        } else {
            labels << f->open_label;
            groups << f->extensions;
        }
    }
    QStringList entries;
    for (qsizetype i = 0; i < labels.size(); ++i)
        entries << QStringLiteral("%1 (%2)").arg(labels[i], patterns(groups[i]));
    entries << QStringLiteral("Todos los archivos (*)");
    return entries.join(QStringLiteral(";;"));
}

QString save_filter() {
    QStringList entries;
    for (const Format* f : writable_formats())
        entries << QStringLiteral("%1 (%2)").arg(f->save_label, patterns(f->extensions));
    return entries.join(QStringLiteral(";;"));
}

QString shapefile_set_stem(const QString& path) {
    const QString stem = exporters::ShapefileExporter::output_stem(path);
    // At most one suffix is stripped, the first that matches in the order of
    // kShapefileSetSuffixes.
    for (const char* suffix : kShapefileSetSuffixes)
        if (stem.endsWith(QLatin1String(suffix))) return stem.left(stem.size() - qsizetype(std::strlen(suffix)));
    return stem;
}

std::optional<core::ProjectData> shapefile_project(const QString& shp_path) {
    const QString stem = shapefile_set_stem(shp_path);
    QFile file(stem + QLatin1String(core::kProjectFileSuffix));
    // The 64 MiB limit (67,108,864 bytes) is checked before reading; a file that does not exist
    // fails to open, and both cases mean no project.
    if (file.size() > (qint64(64) << 20) || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<core::ProjectData> project = core::parse_project_json(file.readAll());
    if (!project) return std::nullopt;
    // Every set written with it must still hold the same geometry.
    std::vector<core::Feature> all;
    // Every set of the save that exists is read, the one named by `shp_path` included, so a set
    // edited by another program makes the fingerprint differ; a set that fails to import cancels
    // the project.
    for (const char* suffix : kShapefileSetSuffixes) {
        const QString set = stem + QLatin1String(suffix) + QStringLiteral(".shp");
        if (!QFileInfo::exists(set)) continue;
        try {
            for (core::Feature& f : importers::ShapefileImporter::import_file(set).features) all.push_back(std::move(f));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (!project->geometry.matches(core::fingerprint_of(all), 1e-9)) return std::nullopt;
    return project;
}

// The suffix follows the whole name, extension included.
QString csv_project_path(const QString& csv_path) { return csv_path + QLatin1String(core::kProjectFileSuffix); }

std::optional<core::ProjectData> csv_project(const QString& csv_path, const std::vector<importers::CsvRow>& rows) {
    QFile file(csv_project_path(csv_path));
    if (file.size() > (qint64(64) << 20) || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<core::ProjectData> project = core::parse_project_json(file.readAll());
    if (!project) return std::nullopt;
    // A row counts when X or Y holds more than blanks; rows blank in both are skipped on both
    // sides, so blank lines added or removed do not break the match.
    auto filled = [](const QString& x, const QString& y) { return !x.trimmed().isEmpty() || !y.trimmed().isEmpty(); };
    std::size_t next = 0;
    for (const auto& [id, x, y] : project->rows) {
        if (!filled(x, y)) continue;
        while (next < rows.size() && !filled(rows[next].x_text, rows[next].y_text)) ++next;
        if (next == rows.size()) return std::nullopt;
        const importers::CsvRow& row = rows[next++];
        if (row.id_text.trimmed() != id.trimmed() || row.x_text.trimmed() != x.trimmed() ||
            row.y_text.trimmed() != y.trimmed())
            return std::nullopt;
    }
    while (next < rows.size() && !filled(rows[next].x_text, rows[next].y_text)) ++next;
    if (next != rows.size()) return std::nullopt;
    return project;
}

ReadResult read(const QString& path) {
    ReadResult out;
    out.format = format_of(path);
    // DXF, GeoJSON and GPX are known but not readable, so they throw here along with unknown
    // extensions.
    if (!out.format || !out.format->readable)
        throw core::FileImportError(
            QStringLiteral("La importación del formato de archivo '%1' aún no está implementada.").arg(extension_of(path)));
    switch (out.format->id) {
    case FormatId::Kml:
    case FormatId::Kmz: {
        importers::KmlImportResult r = importers::KMLImporter::import_file(path);
        out.features = std::move(r.features);
        out.crs = std::move(r.crs);
        out.warnings = std::move(r.warnings);
        // The embedded table is kept only when it parses and its fingerprint still matches the
        // features just read.
        const auto data = r.document_data.constFind(QLatin1String(core::kProjectDataName));
        if (data != r.document_data.cend()) {
            std::optional<core::ProjectData> project = core::parse_project_json(data->toUtf8());
            // Coordinates are compared as written: a billionth of a degree covers the sums' rounding.
            if (project && project->geometry.matches(core::fingerprint_of(out.features), 1e-9))
                out.project = std::move(project);
        }
        for (const QString& w : out.warnings)
            out.notes << (w.startsWith(QLatin1String("Advertencia: ")) ? w.mid(13) : w);
        break;
    }
    case FormatId::Shapefile: {
        importers::ShapefileImportResult r = importers::ShapefileImporter::import_file(path);
        out.features = std::move(r.features);
        out.crs = std::move(r.crs);
        out.warnings = std::move(r.warnings);
        out.project = shapefile_project(path);
        out.notes = out.warnings;
        break;
    }
    case FormatId::Csv: {
        // The fixed arguments read the table's own export layout; `rows` is moved into `out` first
        // because csv_project compares against it.
        importers::CsvImportResult r = importers::CSVImporter::import_file(path, 1, 2, 0, std::nullopt, 1);
        out.features = std::move(r.features);
        out.rows = std::move(r.rows);
        out.warnings = std::move(r.warnings);
        out.notes = std::move(r.refused);
        out.project = csv_project(path, out.rows);
        break;
    }
    case FormatId::Dxf:
    case FormatId::GeoJson:
    case FormatId::Gpx:
        // Unreachable in practice: the readable check above has already thrown for these.
        break;  // written only: `readable` is false for them
    }
    return out;
}

namespace {

// The writer of format `id`; `system` is what the KML, KMZ and shapefile writers take (a
// UTM zone or any reference system), `grid` the same as a reference system.
template <class System>
exporters::ShapefileExport write_with(FormatId id, const std::vector<core::Feature>& features, const System& system,
                                      const core::ReferenceSystem& grid, const QString& path,
                                      const exporters::ExportProgress& progress, const core::ProjectData* project) {
    // KML, KMZ and shapefile writers take `system`; DXF, GeoJSON and GPX take `grid`. Only the
    // shapefile writer returns a result, so the others give an empty one; CSV is never reached
    // because write_in refuses it.
    switch (id) {
    case FormatId::Kml:
        exporters::KMLExporter::export_file(features, path, system, progress, project);
        break;
    case FormatId::Kmz:
        exporters::KMZExporter::export_file(features, path, system, progress, project);
        break;
    case FormatId::Shapefile:
        return exporters::ShapefileExporter::export_file(features, path, system, progress, project);
    case FormatId::Dxf:
        exporters::write_dxf(features, grid, path);
        break;
    case FormatId::GeoJson:
        exporters::write_geojson(features, grid, path);
        break;
    case FormatId::Gpx:
        exporters::write_gpx(features, grid, path);
        break;
    case FormatId::Csv:
        break;
    }
    return {};
}

// write_with the format of `path`, keeping the warnings of the features left out.
template <class System>
exporters::ShapefileExport write_in(const std::vector<core::Feature>& features, const System& system,
                                    const core::ReferenceSystem& grid, const QString& path,
                                    const exporters::ExportProgress& progress, const core::ProjectData* project) {
    const Format* format = format_of(path);
    if (!format || !format->writable)
        throw core::FileExportError(
            QStringLiteral("La exportación al formato '%1' aún no está implementada.").arg(extension_of(path)));
    QStringList warnings;
    // Constructed before the writer runs so it spans the whole call; the list it fills becomes the
    // result's warnings, replacing any the writer returned.
    const exporters::detail::WarningCollector collector(warnings);
    exporters::ShapefileExport result = write_with(format->id, features, system, grid, path, progress, project);
    result.warnings = warnings;
    return result;
}

}  // namespace

exporters::ShapefileExport write(const std::vector<core::Feature>& features, const core::UtmZone& zone,
                                 const QString& path, const exporters::ExportProgress& progress,
                                 const core::ProjectData* project) {
    // The zone goes to the writers that take it, and its reference system to those that take a
    // grid.
    return write_in(features, zone, core::ReferenceSystem::utm(zone), path, progress, project);
}

exporters::ShapefileExport write(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid,
                                 const QString& path, const exporters::ExportProgress& progress,
                                 const core::ProjectData* project) {
    // A grid that is a UTM zone takes the zone path so the zone writers get a UtmZone; any other
    // system is passed as both `system` and `grid`.
    if (const std::optional<core::UtmZone> zone = grid.utm_zone()) return write(features, *zone, path, progress, project);
    return write_in(features, grid, grid, path, progress, project);
}

}  // namespace terravant::io
