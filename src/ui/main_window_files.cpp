// Saving the project and exporting the table.
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QStatusBar>
#include <QUndoStack>

#include <exception>
#include <utility>
#include <vector>

#include "app/save_target.h"
#include "core/coordinate_manager.h"
#include "core/exceptions.h"
#include "core/zone_text.h"
#include "exporters/atomic_file.h"
#include "exporters/csv_writer.h"
#include "exporters/export_progress.h"
#include "exporters/shapefile_exporter.h"
#include "io/registry.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "utils/error_handler.h"
#include "utils/error_messages.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

}  // namespace

// Steps of the file commands; they reach the window's fields.
struct MainWindow::FileSteps {
// The table's texts for the CSV file, row by row as the table shows them.
static std::vector<exporters::CsvRow> table_texts_for_csv(MainWindow& window) {
    core::TableModel& table = window.table_model;
    const std::vector<utils::RowTexts> shown = table.all_texts();
    std::vector<exporters::CsvRow> rows(shown.size());
    for (std::size_t r = 0; r < shown.size(); ++r) rows[r] = {table.row(static_cast<int>(r)).id, shown[r].x, shown[r].y};
    // The empty rows at the end are where the next vertex would be typed, not data.
    while (!rows.empty() && rows.back().x.trimmed().isEmpty() && rows.back().y.trimmed().isEmpty()) rows.pop_back();
    return rows;
}

// Progress of one write, as a callback the writers call.
class WriteProgress {
public:
    WriteProgress(MainWindow& window, const QString& label)
        : dialog_(label, QStringLiteral("Cancelar"), 0, kSteps, &window) {
        prepare_progress_dialog(dialog_, window._progress_delay_ms);
    }

    exporters::ExportProgress callback() {
        return [this](std::size_t done, std::size_t total) {
            const int value = total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kSteps)
                                    : kSteps;
            if (value != dialog_.value() && value < kSteps) dialog_.setValue(value);
            if (dialog_.isVisible()) QCoreApplication::processEvents();
            return !dialog_.wasCanceled();
        };
    }

private:
    static constexpr int kSteps = 1000;
    QProgressDialog dialog_;
};

// Calls `visit` with the failure and then each failure nested inside it, each as a
// std::exception (nullptr for one that is none: it ends the chain) and as thrown.
template <class Visit>
static void walk_nested(const std::exception_ptr& failure, Visit&& visit) {
    std::exception_ptr current = failure;
    while (current) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            visit(&e, current);
            current = nullptr;
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                current = std::current_exception();
            }
        } catch (...) {
            visit(nullptr, current);
            current = nullptr;
        }
    }
}

// The failure's text and, on the following lines, the failures nested inside it.
static QString failure_details(const std::exception_ptr& failure) {
    QStringList lines;
    walk_nested(failure, [&](const std::exception* e, const std::exception_ptr& thrown) {
        lines << (e ? QString::fromUtf8(e->what()) : utils::exception_text(thrown));
    });
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

// The innermost I/O failure's text (it names the file and the reason), or "" when the
// failure is of another kind.
static QString io_failure_cause(const std::exception_ptr& failure) {
    QString cause;
    walk_nested(failure, [&](const std::exception* e, const std::exception_ptr&) {
        if (dynamic_cast<const core::RuntimeError*>(e)) cause = QString::fromUtf8(e->what());
    });
    return cause;
}

// Runs a file command under handle_errors, which logs an escaping failure with its
// trace; the user then sees it in the error dialog: the catalogue entry of its kind,
// the command's own message and the failure's text as details.
template <class F>
static void run_file_command(MainWindow& window, const char* name, const QString& user_message, F&& body) {
    auto command = utils::handle_errors(QString::fromLatin1(name), std::forward<F>(body),
                                        {.user_message = user_message, .reraise = true});
    try {
        command();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A file the system would not write is a failed export, whatever the writer
        // threw: it is named with the reason in the message itself, not only behind
        // "details".
        const QString cause = io_failure_cause(failure);
        QVariantMap info = cause.isEmpty() ? utils::get_error_message(failure)
                                           : utils::get_error_message(core::FileExportError(cause));
        info.insert(QStringLiteral("message"), cause.isEmpty() ? user_message : user_message + QStringLiteral(":\n") + cause);
        const QString details = failure_details(failure);
        if (!details.isEmpty()) info.insert(QStringLiteral("details"), details);
        show_error_dialog(&window, failure, info);
    }
}

static void cancelled(MainWindow& window, const QString& what) {
    logger().info(what + QStringLiteral(" cancelled by the user"));
    window.statusBar()->showMessage(QStringLiteral("Operación cancelada: no se escribió ningún archivo."), 5000);
}

// Some shapefile sets written and others not is no success: the user must know which
// files still hold the earlier version.
static void refuse_partial(const exporters::ShapefileExport& result) {
    if (result.failed.isEmpty()) return;
    QStringList lines;
    for (const auto& [file, reason] : result.failed) lines << QStringLiteral("%1: %2").arg(file, reason);
    throw core::FileExportError(
        QStringLiteral("El proyecto se guardó solo en parte. Se guardó: %1. No se pudo guardar:\n%2")
            .arg(result.written.join(QStringLiteral(", ")), lines.join(QLatin1Char('\n'))));
}

// Asks before replacing files the user did not name in this command; true to go on.
static bool confirm_replace(MainWindow& w, const QStringList& existing, bool shapefile) {
    if (existing.isEmpty()) return true;
    QString text;
    if (existing.size() == 1 && !shapefile)
        text = QStringLiteral("El archivo «%1» ya existe.\n\n¿Desea reemplazarlo?").arg(existing.first());
    else if (existing.size() == 1)
        text = QStringLiteral("El shapefile «%1» ya existe (con sus archivos .shx, .dbf y .prj).\n\n"
                              "¿Desea reemplazarlo?")
                   .arg(existing.first());
    else
        text = QStringLiteral("Estos shapefiles ya existen (con sus archivos .shx, .dbf y .prj):\n%1\n\n"
                              "¿Desea reemplazarlos?")
                   .arg(existing.join(QLatin1Char('\n')));
    const auto answer = question(&w, QStringLiteral("Reemplazar archivo"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No, QMessageBox::Warning);
    return answer == QMessageBox::Yes;
}

// The table as a saved file carries it, for "Abrir" to give it back: the boxes as they
// stand (the zone the features were built in when the boxes hold no zone).
static core::ProjectData project_data_of(MainWindow& w, const core::UtmZone& built_in,
                                         const std::vector<exporters::CsvRow>& rows) {
    core::ProjectData data;
    data.system = w.cb_coord_system->currentText();
    core::UtmZone zone = built_in;
    try {
        zone = core::parse_utm_zone(w.cb_zona->currentText(), w.cb_hemisferio->currentText());
    } catch (const std::invalid_argument&) {
    }
    data.zone = zone.zone;
    data.hemisphere = zone.hemisphere();
    data.punto = w.chk_punto->isChecked();
    data.polilinea = w.chk_polilinea->isChecked();
    data.poligono = w.chk_poligono->isChecked();
    data.kinds = w._feature_kinds;
    data.rows.reserve(rows.size());
    for (const exporters::CsvRow& row : rows) data.rows.push_back({row.id, row.x, row.y});
    return data;
}

// The table as CSV at `output`, asking first when it would replace a file the user did
// not name in this command.
static void write_table_csv(MainWindow& w, const QString& output, bool named) {
    if (!named && (QFileInfo(output).exists() || QFileInfo(output).isSymLink()) && !confirm_replace(w, {output}, false)) {
        w.statusBar()->showMessage(QStringLiteral("Guardado cancelado: no se reemplazó ningún archivo."), 5000);
        return;
    }
    try {
        WriteProgress progress(w, QStringLiteral("Guardando %1…").arg(QFileInfo(output).fileName()));
        const std::vector<exporters::CsvRow> rows = table_texts_for_csv(w);
        exporters::write_csv(output, rows, progress.callback(), nullptr, w.table_model.grid());
        // The boxes and the kinds have no place in a CSV: they go beside it.
        exporters::write_bytes_atomically(io::csv_project_path(output),
                                          core::project_json(project_data_of(w, w.table_model.zone(), rows)));
    } catch (const exporters::ExportCancelled&) {
        cancelled(w, QStringLiteral("Saving ") + output);
        return;
    }
    w.undo_stack->setClean();
    information(&w, QStringLiteral("Éxito"), QStringLiteral("Archivo guardado en:\n") + output);
}

// Writes the table's features to `output` in the format of its extension. `named` says
// the user chose that very file in this command's file dialog, which has already asked
// about replacing it.
static void write_project(MainWindow& w, const QString& output, bool named) {
    if (app::writer_for(output) == app::Writer::TableCsv) {
        write_table_csv(w, output, named);
        return;
    }
    std::optional<core::CoordinateManager> manager;
    const int grid = w.table_model.grid();
    try {
        if (grid != 0) {
            // The table's national grid: the features hold its values and go out in it
            // (the shapefile's .prj, DXF), or in WGS 84 through its step.
            const core::KeyedUtm rows = w.table_model.grid_coordinates(grid);
            manager.emplace(w._features_from_rows(rows, w.table_model.zone()));
        } else {
            manager.emplace(w._build_manager_from_table());
        }
    } catch (const std::invalid_argument& e) {  // value and type errors
        critical(&w, QStringLiteral("Error en datos de tabla"),
                 QStringLiteral("No se pueden generar las geometrías para exportar: ") + QString::fromUtf8(e.what()));
        return;
    }
    const std::vector<core::Feature>& features = manager->get_features();
    if (features.empty()) {
        warning(&w, QStringLiteral("Nada para exportar"), QStringLiteral("No hay geometrías definidas para exportar."));
        return;
    }
    const bool shapefile = io::is_format(output, io::FormatId::Shapefile);
    QStringList existing;
    if (shapefile) {
        // The set's files carry names of their own, which the user never typed.
        for (const QString& set : exporters::ShapefileExporter::set_paths(features, output))
            if (exporters::ShapefileExporter::set_exists(set)) existing << set;
    } else if (!named && (QFileInfo(output).exists() || QFileInfo(output).isSymLink())) {
        existing << output;
    }
    if (!confirm_replace(w, existing, shapefile)) {
        w.statusBar()->showMessage(QStringLiteral("Guardado cancelado: no se reemplazó ningún archivo."), 5000);
        return;
    }

    const QString file_name = QFileInfo(output).fileName();
    try {
        WriteProgress progress(w, QStringLiteral("Guardando %1…").arg(file_name));
        // In the zone the features were built in.
        const core::ProjectData project = project_data_of(w, manager->utm_zone(), table_texts_for_csv(w));
        // A table in a national grid goes out in it (the shapefile's .prj, DXF).
        const exporters::ShapefileExport written =
            grid != 0 ? io::write(features, core::ReferenceSystem::epsg(grid), output, progress.callback(), &project)
                      : io::write(features, manager->utm_zone(), output, progress.callback(), &project);
        for (const QString& line : written.warnings) logger().warning(QStringLiteral("Saving %1: %2").arg(output, line));
        refuse_partial(written);
    } catch (const exporters::ExportCancelled&) {
        cancelled(w, QStringLiteral("Saving ") + output);
        return;
    }
    w.undo_stack->setClean();
    information(&w, QStringLiteral("Éxito"), QStringLiteral("Archivo guardado en:\n") + output);
}

static void save_project(MainWindow& w) {
    if (!w.table->commit_open_editor()) return;
    // A project opened from a file is saved back beside it.
    QString folder = app::save_folder(w._project_folder);
    if (folder.isEmpty()) {
        folder = dialogs().existing_directory(&w, QStringLiteral("Seleccionar carpeta de proyecto"),
                                              w._last_folder(QStringLiteral("save")));
        if (folder.isEmpty()) return;
    }
    w._remember_folder(QStringLiteral("save"), folder);

    const app::SaveTarget target = app::save_target(folder, w.le_nombre->text(), w.cb_format->currentText());
    if (!target.problem.isEmpty()) {
        warning(&w, QStringLiteral("Nombre de proyecto no válido"), target.problem);
        return;
    }
    write_project(w, target.path, target.named);
}

// A copy under a name, folder and format chosen in the file dialog; the panel's name and
// format stay as they are.
static void export_project(MainWindow& w) {
    if (!w.table->commit_open_editor()) return;
    const QString path = dialogs().save_file(&w, QStringLiteral("Exportar proyecto"),
                                             w._last_folder(QStringLiteral("save")), io::save_filter());
    if (path.isEmpty()) return;
    w._remember_folder(QStringLiteral("save"), path);
    const app::SaveTarget target = app::export_target(path, w.cb_format->currentText());
    write_project(w, target.path, target.named);
}

static void export_table_csv(MainWindow& w) {
    if (!w.table->commit_open_editor()) return;
    const QString chosen = dialogs().save_file(&w, QStringLiteral("Exportar tabla a CSV"),
                                               w._last_folder(QStringLiteral("csv")), QStringLiteral("Archivos CSV (*.csv)"));
    if (chosen.isEmpty()) return;
    w._remember_folder(QStringLiteral("csv"), chosen);
    const app::SaveTarget target = app::csv_export_target(chosen);
    const QString& path = target.path;
    if (!target.named) {
        // The dialog asked about the name typed, not about this one.
        if ((QFileInfo(path).exists() || QFileInfo(path).isSymLink()) && !confirm_replace(w, {path}, false)) {
            w.statusBar()->showMessage(QStringLiteral("Exportación cancelada: no se reemplazó ningún archivo."), 5000);
            return;
        }
    }

    QStringList notes;
    try {
        WriteProgress progress(w, QStringLiteral("Exportando CSV…"));
        // A national grid is named in the header, as the command line writes it.
        exporters::write_csv(path, table_texts_for_csv(w), progress.callback(), &notes, w.table_model.grid());
    } catch (const exporters::ExportCancelled&) {
        cancelled(w, QStringLiteral("CSV export to ") + path);
        return;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        logger().error(QStringLiteral("CSV export to %1 failed: %2").arg(path, text));
        critical(&w, QStringLiteral("Error al exportar CSV"), QStringLiteral("No se pudo escribir el archivo:\n") + text);
        return;
    }
    w.undo_stack->setClean();
    for (const QString& note : notes) logger().warning(QStringLiteral("CSV export to %1: %2").arg(path, note));
    information(&w, QStringLiteral("Exportar CSV"),
                QStringLiteral("CSV guardado correctamente:\n") + path + notes_paragraph(notes));
}

};

void MainWindow::_on_guardar() {
    FileSteps::run_file_command(*this, "_on_guardar", QStringLiteral("Error al guardar el proyecto"), [this] { FileSteps::save_project(*this); });
}

void MainWindow::_export_csv() {
    FileSteps::run_file_command(*this, "_export_csv", QStringLiteral("Error al exportar CSV"), [this] { FileSteps::export_table_csv(*this); });
}

void MainWindow::_on_export() {
    FileSteps::run_file_command(*this, "_on_export", QStringLiteral("Error al exportar el proyecto"), [this] { FileSteps::export_project(*this); });
}

}  // namespace terravant::ui
