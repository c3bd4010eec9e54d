#pragma once
// The file formats the program reads and writes, chosen by the extension of a path.
// Every caller that asks "which format is this file", "which formats can be opened or
// saved" or "read/write this file" asks here, so a format is added in one table.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/project_data.h"
#include "exporters/export_progress.h"
#include "exporters/shapefile_exporter.h"
#include "importers/csv_importer.h"

namespace terravant::io {

enum class FormatId { Kml, Kmz, Shapefile, Csv, Dxf, GeoJson, Gpx };

struct Format {
    FormatId id;
    QString name;            // as the command-line tool reports it: "KML", "ESRI Shapefile"
    QStringList extensions;  // lower case with the point; the first is the one written
    QString open_label;      // its group in the open dialog's filter ("Archivos KML/KMZ")
    QString save_label;      // its entry in the save dialog's filter; empty when not written
    bool readable = false;
    bool writable = false;   // from features (the table's CSV has its own writer)
};

// Every format, in the order the dialogs list them.
const std::vector<Format>& formats();
std::vector<const Format*> readable_formats();
std::vector<const Format*> writable_formats();
// The written extension of each writable format: ".kml", ".kmz", ".shp".
QStringList writable_extensions();

// The extension of the path's file name, lower case with its point (".kml"); empty when
// there is none. Leading points do not start one: ".kml" alone has no extension.
QString extension_of(const QString& path);
// The format of `path` by its extension, any case; null for one the program does not know.
const Format* format_of(const QString& path);
// True when `path` names a file of format `id`.
bool is_format(const QString& path, FormatId id);

// "Archivos KML/KMZ (*.kml *.kmz);;...;;Todos los archivos (*)": the readable formats,
// those sharing an open_label grouped.
QString open_filter();
// "Archivos KML (*.kml);;...": one entry per writable format.
QString save_filter();

// A file as its reader gives it back.
struct ReadResult {
    const Format* format = nullptr;
    std::vector<core::Feature> features;  // in the file's own reference system
    // No value for CSV (the rows say nothing of their system: the caller knows it) nor
    // for a shapefile without a .prj.
    std::optional<core::ReferenceSystem> crs;
    QStringList warnings;                 // the reader's, in order
    // What the user is told about the reading, in Spanish: features, rows or values left
    // out or not kept (for a CSV only the records left out of `rows`; the layout of the
    // rows has its own).
    QStringList notes;
    std::vector<importers::CsvRow> rows;  // CSV only: the ID, X, Y texts of each data record
    // The table a file saved by this program carries, when its geometry is still the one
    // written with it (core/project_data.h).
    std::optional<core::ProjectData> project;
};

// The suffixes of the sets a shapefile save writes, one per geometry kind.
inline constexpr const char* kShapefileSetSuffixes[] = {"_points", "_linestrings", "_polygons"};

// The name a shapefile set was saved under: "datos/lote_polygons.shp" -> "datos/lote".
QString shapefile_set_stem(const QString& path);

// The table saved beside the sets of `shp_path`, when every set of that save still holds
// the geometry written with it.
std::optional<core::ProjectData> shapefile_project(const QString& shp_path);

// The text beside a CSV saved as a project: "lote.csv" -> "lote.csv.terravant.json".
QString csv_project_path(const QString& csv_path);

// The table saved beside a CSV, when the CSV's rows are still the ones written with it:
// the same ID, X and Y texts, in order, of every row with coordinates.
std::optional<core::ProjectData> csv_project(const QString& csv_path, const std::vector<importers::CsvRow>& rows);

// Reads `path` with the reader of its format. A CSV is read in the layout of the table's
// export: ID, X, Y, one header record. Throws whatever that reader throws, and
// core::FileImportError "La importación del formato de archivo '{ext}' aún no está
// implementada." for a format that is not read.
ReadResult read(const QString& path);

// Writes `features` (UTM metres of `zone`, as the writers take them) to
// `path` with the writer of its format. A shapefile path stands for the sets written
// beside it; the result names those written and those that failed (empty for other
// formats), and for every format the warnings of features left out (which the writers
// also print on standard output). Throws what the writer throws, and core::FileExportError "La exportación al
// formato '{ext}' aún no está implementada." for a format that is not written.
// With `project`, a KML or KMZ document and a shapefile save carry the table (the CSV is
// the table itself).
exporters::ShapefileExport write(const std::vector<core::Feature>& features, const core::UtmZone& zone,
                                 const QString& path, const exporters::ExportProgress& progress = {},
                                 const core::ProjectData* project = nullptr);

// The same for features in the grid of any reference system (a national grid): a
// shapefile carries that system as its .prj, DXF keeps the grid's values, KML, KMZ,
// GeoJSON and GPX are written in WGS 84 through the system's step.
exporters::ShapefileExport write(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid,
                                 const QString& path, const exporters::ExportProgress& progress = {},
                                 const core::ProjectData* project = nullptr);

}  // namespace terravant::io
