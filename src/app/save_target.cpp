/*
 * Chooses the file a save or export writes and whether the user already approved that exact name
 * in a dialog. Only csv_export_target, and export_target for a writable format, return named as
 * true.
 */
#include "app/save_target.h"

#include <QDir>
#include <QFileInfo>

#include "exporters/project_name.h"
#include "io/registry.h"

namespace terravant::app {

Writer writer_for(const QString& path) {
    return io::extension_of(path) == QLatin1String(".csv") ? Writer::TableCsv : Writer::Features;
}

SaveTarget save_target(const QString& folder, const QString& name, const QString& extension) {
    QString stem = name.trimmed();
    if (stem.isEmpty()) stem = QStringLiteral("proyecto");
    // A refused name returns an empty path and the reason, for the caller to show.
    if (const auto problem = exporters::project_name_problem(stem)) return {{}, *problem, false};
    return {QDir(folder).filePath(stem + extension), {}, false};
}

QString save_folder(const QString& project_folder) {
    if (project_folder.isEmpty() || !QFileInfo(project_folder).isDir()) return {};
    return project_folder;
}

SaveTarget export_target(const QString& chosen, const QString& extension) {
    const io::Format* format = io::format_of(chosen);
    // An unknown or unwritable extension gets the format box's extension appended. For example,
    // "plano" becomes "plano.kml", which the dialog never asked about.
    if (!format || !format->writable) return {chosen + extension, {}, false};
    return {chosen, {}, true};
}

SaveTarget csv_export_target(const QString& chosen) {
    // The ".csv" check ignores case, so "Tabla.CSV" is kept as chosen.
    if (chosen.toLower().endsWith(QLatin1String(".csv"))) return {chosen, {}, true};
    return {chosen + QStringLiteral(".csv"), {}, false};
}

}  // namespace terravant::app
