// Importing files into the table.
//
// Everything is read and laid out before the table is touched; the rows then replace the
// table as one undoable step, so a failure or a cancel leaves the table as it was and
// one undo takes a whole import back.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QUndoStack>

#include <exception>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "app/import_plan.h"
#include "core/exceptions.h"
#include "core/zone_text.h"
#include "importers/import_layout.h"
#include "importers/shapefile_importer.h"
#include "io/registry.h"
#include "ui/command_zone_change.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "core/table_model.h"
#include "core/system_conversion.h"
#include "core/utm_zone.h"
#include "utils/coordinate_systems.h"
#include "utils/error_handler.h"
#include "utils/error_messages.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

using utils::CoordinateSystemType;

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

const QString kUserMessage = QStringLiteral("Error durante la importación");

struct ImportCancelled {};

}  // namespace

// Steps of the import and open commands; they reach the window's fields.
struct MainWindow::ImportSteps {
// A cancellable progress dialog that appears only when the import lasts longer than the
// window's delay. The readers report no progress, so it moves between steps and a cancel
// is noticed there.
class ImportProgress {
public:
    ImportProgress(MainWindow& window, const QString& label)
        : dialog_(label, QStringLiteral("Cancelar"), 0, kSteps, &window) {
        prepare_progress_dialog(dialog_, window._progress_delay_ms);
    }

    // Marks a step done; throws ImportCancelled when the user cancelled.
    void step(int done) {
        if (done < kSteps) dialog_.setValue(done);
        if (dialog_.isVisible()) QCoreApplication::processEvents();
        if (dialog_.wasCanceled()) throw ImportCancelled{};
    }

    // The question box must not sit under a modal progress dialog.
    // reset() also stops the timer that would show the dialog again later, over a message.
    void hide() {
        dialog_.reset();
        dialog_.hide();
    }

private:
    static constexpr int kSteps = 4;
    QProgressDialog dialog_;
};

// The failure's text, naming the file when the text does not already.
static QString with_file(const QString& text, const QString& path) {
    if (text.contains(path) || text.contains(QFileInfo(path).fileName())) return text;
    return text + QStringLiteral("\nArchivo: ") + path;
}

// The file through the registry's reader. Failures outside the program's family become
// import failures, so the user sees the import entry of the catalogue rather than the
// generic one.
static io::ReadResult read_file(const QString& path) {
    try {
        return io::read(path);
    } catch (const core::TerravantError&) {
        throw;
    } catch (const std::exception& e) {
        throw core::FileImportError(QStringLiteral("No se pudo importar el archivo"),
                                    with_file(QString::fromUtf8(e.what()), path));
    }
}

using ImportPlan = app::ImportPlan;

// What the boxes and rows say, for the plans.
static app::TableState table_state(MainWindow& w, CoordinateSystemType system, const core::UtmZone& boxes) {
    return {system, boxes, app::has_filled_rows(w.table_model.rows()), w.table_model.grid()};
}

// The zone question, asked from above the progress dialog.
static app::AskZone zone_question(MainWindow& w, ImportProgress& progress) {
    return [&w, &progress](const core::UtmZone& data, const core::UtmZone& boxes) {
        progress.hide();
        return w._ask_zone_question(data, boxes);
    };
}

static std::optional<ImportPlan> plan_csv(MainWindow& w, const QString& path, CoordinateSystemType system,
                                   ImportProgress& progress) {
    const io::ReadResult read = read_file(path);
    progress.step(1);
    return app::plan_csv(read, path, system, w.table_model.zone());
}

static std::optional<ImportPlan> plan_kml(MainWindow& w, const QString& path, CoordinateSystemType system,
                                   ImportProgress& progress) {
    const QString zone_text = w.cb_zona->currentText();
    if (zone_text.isEmpty()) {
        progress.hide();
        warning(&w, QStringLiteral("Zona no seleccionada"),
                QStringLiteral("Por favor, seleccione una zona UTM antes de importar KML."));
        return std::nullopt;
    }
    core::UtmZone boxes;
    try {
        boxes = core::parse_utm_zone(zone_text, w.cb_hemisferio->currentText());
    } catch (const std::exception& e) {
        throw core::ZoneHemisphereError(QStringLiteral("Zona UTM no válida"), QString::fromUtf8(e.what()));
    }
    const io::ReadResult read = read_file(path);
    progress.step(1);
    if (read.features.empty()) {
        progress.hide();
        information(&w, QStringLiteral("Importación KML"),
                    QStringLiteral("No se importaron geometrías válidas desde el archivo KML."));
        return std::nullopt;
    }
    std::optional<ImportPlan> plan =
        app::plan_kml(read, path, table_state(w, system, boxes), zone_question(w, progress));
    if (plan && plan->layout.removed_duplicates > 0)
        std::cout << "Removed " << plan->layout.removed_duplicates
                  << " duplicate points that coincided with polygon vertices." << std::endl;
    return plan;
}

static app::CrsAnswer ask_about_crs(MainWindow& w, const QString& crs, const QString& current) {
    switch (ask_choice(&w, QStringLiteral("Sistema de Coordenadas Diferente"),
                       QStringLiteral("El shapefile usa %1.\n\nSu sistema actual es: %2").arg(crs, current),
                       QStringLiteral("¿Qué desea hacer?"),
                       {{QStringLiteral("Convertir al sistema actual")},
                        {QStringLiteral("Cambiar al sistema del shapefile"), QMessageBox::RejectRole},
                        {QStringLiteral("Cancelar"), QMessageBox::RejectRole}})) {
    case 0: return app::CrsAnswer::Convert;
    case 1: return app::CrsAnswer::Switch;
    default: return app::CrsAnswer::Cancel;  // closing the box cancels too
    }
}

static std::optional<ImportPlan> plan_shapefile(MainWindow& w, const QString& path, CoordinateSystemType system,
                                         ImportProgress& progress) {
    logger().info(QStringLiteral("Importing shapefile: %1").arg(path));
    const io::ReadResult read = read_file(path);
    progress.step(1);
    if (read.features.empty()) {
        progress.hide();
        information(&w, QStringLiteral("Importación Shapefile"),
                    QStringLiteral("No se importaron geometrías válidas desde el shapefile."));
        return std::nullopt;
    }
    const QString current = w.cb_coord_system->currentText();
    // An empty zone box means zone 14, as features are built.
    const core::UtmZone boxes = core::parse_utm_zone(w.cb_zona->currentText(), w.cb_hemisferio->currentText());
    const app::AskCrs ask_crs = [&](const QString& crs) {
        progress.hide();
        return ask_about_crs(w, crs, current);
    };
    return app::plan_shapefile(read, path, table_state(w, system, boxes), current, ask_crs,
                               zone_question(w, progress));
}

// The kinds of the file's features, in the same undo step as its rows. The step's
// table change draws the first time; undoing or redoing draws again.
class CommandFeatureKinds : public QUndoCommand {
public:
    CommandFeatureKinds(MainWindow& w, core::FeatureKinds from, core::FeatureKinds to)
        : window_(w), from_(std::move(from)), to_(std::move(to)) {}
    void redo() override { apply(to_); }
    void undo() override { apply(from_); }

private:
    void apply(const core::FeatureKinds& kinds) {
        window_._feature_kinds = kinds;
        if (drawn_) window_._refresh();
        drawn_ = true;
    }
    MainWindow& window_;
    core::FeatureKinds from_, to_;
    bool drawn_ = false;
};

// Replaces the whole table with the plan's rows (plus the empty row typing would add) as
// one undoable step, then sets the boxes and the import fields.
static void write_plan(MainWindow& w, const ImportPlan& plan, const QString& path) {
    if (plan.switch_to_grid) {
        if (!w._switch_to_grid(*plan.switch_to_grid)) return;
    } else if (plan.switch_to) {
        const int index = w.cb_coord_system->findText(utils::coordinate_system_name(*plan.switch_to));
        if (index >= 0) w.cb_coord_system->setCurrentIndex(index);  // runs the switch of system
    }
    // The zone taken from the data and the rows are one step: undoing the import puts
    // back the rows and the zone they were typed in.
    const QString step = QStringLiteral("Importar %1").arg(QFileInfo(path).fileName());
    w.undo_stack->beginMacro(step);
    if (plan.zone_boxes) {
        core::UtmZone shown = w.table_model.zone();
        try {
            shown = core::parse_utm_zone(w.cb_zona->currentText(), w.cb_hemisferio->currentText());
        } catch (const std::invalid_argument&) {
        }
        if (!(*plan.zone_boxes == shown))
            w.undo_stack->push(
                new CommandZoneChange(&w, shown, *plan.zone_boxes, /*reproject=*/true, /*redraw_first=*/false));
    }
    // UTM texts are read in the zone the boxes show.
    try {
        w.table_model.set_zone(core::parse_utm_zone(w.cb_zona->currentText(), w.cb_hemisferio->currentText()));
    } catch (const std::invalid_argument&) {
    }
    app::RowSplice rows = app::replaced_table(w.table_model, plan.layout.rows);
    // Degrees kept as degrees in a table shown in a national grid.
    if (plan.rows_system)
        for (std::size_t i = 0; i < plan.layout.rows.size() && i < rows.after.size(); ++i)
            rows.after[i].source = core::RowSource{*plan.rows_system, plan.layout.rows[i].x, plan.layout.rows[i].y,
                                                   w.table_model.zone(), 0};

    {
        // The boxes describe the rows about to be written: the step's own refresh draws
        // them, not a refresh of the old table per box.
        const QSignalBlocker a(w.chk_punto), b(w.chk_polilinea), c(w.chk_poligono);
        w.chk_punto->setChecked(plan.layout.checks.punto);
        w.chk_polilinea->setChecked(plan.layout.checks.polilinea);
        w.chk_poligono->setChecked(plan.layout.checks.poligono);
    }
    w._import_zone = plan.import_zone;
    w._import_hemisphere = plan.import_hemisphere;
    w._has_imported_data = true;
    // The data are the file's now; a name the user typed since "Nuevo" is theirs to keep.
    if (const auto name = app::name_after_import(path, w._name_typed, w.le_nombre->text())) {
        w.le_nombre->setText(*name);
        w._name_typed = false;
    }

    if (plan.layout.kinds != w._feature_kinds)
        w.undo_stack->push(new CommandFeatureKinds(w, w._feature_kinds, plan.layout.kinds));
    std::vector<MainWindow::RowSplice> splices;
    splices.push_back(std::move(rows));
    w._push_table_change(step, std::move(splices));
    w.undo_stack->endMacro();
}

static void import_file(MainWindow& w) {
    const QString path = dialogs().open_file(&w, QStringLiteral("Importar Coordenadas o Geometrías"),
                                             w._last_folder(QStringLiteral("import")), io::open_filter());
    if (path.isEmpty()) return;
    w._remember_folder(QStringLiteral("import"), path);

    const io::Format* format = io::format_of(path);
    if (!format || !format->readable) {
        warning(&w, QStringLiteral("Formato no Soportado"),
                QStringLiteral("La importación del formato de archivo '%1' aún no está implementada.")
                    .arg(io::extension_of(path)));
        return;
    }
    using Planner = std::optional<ImportPlan> (*)(MainWindow&, const QString&, CoordinateSystemType, ImportProgress&);
    Planner planner = nullptr;
    switch (format->id) {
    case io::FormatId::Csv: planner = plan_csv; break;
    case io::FormatId::Kml:
    case io::FormatId::Kmz: planner = plan_kml; break;
    case io::FormatId::Shapefile: planner = plan_shapefile; break;
    case io::FormatId::Dxf:
    case io::FormatId::GeoJson:
    case io::FormatId::Gpx: return;  // written only: not `readable`
    }
    auto system = utils::coordinate_system_from_name(w.cb_coord_system->currentText());
    // A table in a national grid reads a CSV's numbers in its grid and a KML's degrees as degrees.
    const int grid = w.table_model.grid();
    if (grid != 0)
        system = format->id == io::FormatId::Csv ? CoordinateSystemType::WEB_MERCATOR
                                                 : CoordinateSystemType::GEOGRAPHIC_DD;
    if (!system)
        throw core::InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no válido"),
                                                 w.cb_coord_system->currentText());

    try {
        ImportProgress progress(w, QStringLiteral("Importando %1…").arg(QFileInfo(path).fileName()));
        std::optional<ImportPlan> plan = planner(w, path, *system, progress);
        if (plan && grid != 0 && format->id != io::FormatId::Csv && format->id != io::FormatId::Shapefile)
            plan->rows_system = CoordinateSystemType::GEOGRAPHIC_DD;
        if (!plan) return;
        progress.step(2);
        for (const QString& line : plan->layout.warnings) logger().warning(line);
        progress.step(3);
        write_plan(w, *plan, path);
        progress.hide();
        if (plan->zone_of_the_data)
            w.statusBar()->showMessage(QStringLiteral("Zona UTM %1 %2, la de los datos importados.")
                                           .arg(plan->zone_boxes->zone)
                                           .arg(plan->zone_boxes->hemisphere()),
                                       10000);
        information(&w, plan->success_title,
                    plan->success_text +
                        notes_paragraph(plan->notes, QStringLiteral("Avisos al leer %1:").arg(QFileInfo(path).fileName())));
    } catch (const ImportCancelled&) {
        logger().info(QStringLiteral("Import of %1 cancelled by the user").arg(path));
        w.statusBar()->showMessage(QStringLiteral("Importación cancelada: la tabla no cambió."), 5000);
    }
}

static void open_project(MainWindow& w) {
    const QString path = dialogs().open_file(&w, QStringLiteral("Abrir Proyecto"), w._last_folder(QStringLiteral("import")),
                                             io::open_filter());
    if (path.isEmpty()) return;
    w._remember_folder(QStringLiteral("import"), path);
    const io::Format* format = io::format_of(path);
    if (!format || !format->readable) {
        warning(&w, QStringLiteral("Formato no Soportado"),
                QStringLiteral("La apertura del formato de archivo '%1' no está disponible.").arg(io::extension_of(path)));
        return;
    }
    auto current = utils::coordinate_system_from_name(w.cb_coord_system->currentText());
    if (!current && w.table_model.grid() != 0) current = CoordinateSystemType::WEB_MERCATOR;
    if (!current)
        throw core::InvalidCoordinateSystemError(QStringLiteral("Sistema de coordenadas no válido"),
                                                 w.cb_coord_system->currentText());
    try {
        ImportProgress progress(w, QStringLiteral("Abriendo %1…").arg(QFileInfo(path).fileName()));
        std::optional<ImportPlan> plan;
        const io::ReadResult read = read_file(path);
        if (read.project) {
            plan = app::plan_from_project(*read.project, path);
        } else {
            // A file another program wrote opens as "Importar" reads it, into a new project.
            switch (format->id) {
            case io::FormatId::Csv: {
                const CoordinateSystemType system = app::csv_system(read.rows, *current);
                plan = plan_csv(w, path, system, progress);
                if (plan && system != *current) plan->switch_to = system;
                break;
            }
            case io::FormatId::Kml:
            case io::FormatId::Kmz:
                // A table in a national grid keeps the file's degrees as they are and shows them in its grid.
                plan = plan_kml(w, path, w.table_model.grid() ? CoordinateSystemType::GEOGRAPHIC_DD : *current, progress);
                if (plan && w.table_model.grid()) plan->rows_system = CoordinateSystemType::GEOGRAPHIC_DD;
                break;
            case io::FormatId::Shapefile: plan = plan_shapefile(w, path, *current, progress); break;
            case io::FormatId::Dxf:
            case io::FormatId::GeoJson:
            case io::FormatId::Gpx: break;  // written only: refused as unreadable above
            }
        }
        if (!plan) return;
        progress.step(2);
        for (const QString& line : plan->layout.warnings) logger().warning(line);
        w._on_new();
        write_plan(w, *plan, path);
        // The file is the project now: its name, folder and format; nothing to undo.
        w.le_nombre->setText(app::name_of_opened(path, format->id));
        w._name_typed = false;
        w._project_folder = QFileInfo(path).absolutePath();
        const int format_index = w.cb_format->findText(format->extensions.front());
        if (format_index >= 0) w.cb_format->setCurrentIndex(format_index);
        w.undo_stack->clear();
        w.undo_stack->setClean();
        progress.hide();
        w.statusBar()->showMessage(plan->success_text, 10000);
    } catch (const ImportCancelled&) {
        logger().info(QStringLiteral("Opening %1 cancelled by the user").arg(path));
        w.statusBar()->showMessage(QStringLiteral("Apertura cancelada: la tabla no cambió."), 5000);
    }
}

};

void MainWindow::_on_open() {
    if (!_confirm_discard()) return;
    auto command = utils::handle_errors(QStringLiteral("_on_open"), [this] { ImportSteps::open_project(*this); },
                                        {.user_message = QStringLiteral("Error al abrir el proyecto"), .reraise = true});
    try {
        command();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        QVariantMap info = utils::get_error_message(failure);
        info.insert(QStringLiteral("message"), QStringLiteral("Error al abrir el proyecto"));
        const QString details = utils::exception_text(failure);
        if (!details.isEmpty()) info.insert(QStringLiteral("details"), details);
        show_error_dialog(this, failure, info);
    }
}

void MainWindow::_on_import() {
    // An import replaces the table: unsaved work is offered a save first.
    if (!_confirm_discard()) return;
    auto command = utils::handle_errors(QStringLiteral("_on_import"), [this] { ImportSteps::import_file(*this); },
                                        {.user_message = kUserMessage, .reraise = true});
    try {
        command();
    } catch (...) {
        // Logged with its trace by handle_errors; the user sees the catalogue entry of its
        // kind with the failure's text as details.
        const std::exception_ptr failure = std::current_exception();
        QVariantMap info = utils::get_error_message(failure);
        info.insert(QStringLiteral("message"), kUserMessage);
        const QString details = utils::exception_text(failure);
        if (!details.isEmpty()) info.insert(QStringLiteral("details"), details);
        show_error_dialog(this, failure, info);
    }
}

}  // namespace terravant::ui
