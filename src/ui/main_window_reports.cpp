// HTML summary and Google Maps.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>
#include <vector>

#include "app/google_maps.h"
#include "core/exceptions.h"
#include "core/geometry_check.h"
#include "core/html_summary.h"
#include "core/row_labels.h"
#include "core/table_features.h"
#include "core/zone_text.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "core/measurement_texts.h"
#include "core/utm_zone.h"
#include "core/table_model.h"
#include "utils/coordinate_systems.h"
#include "utils/logger.h"
#include "utils/number_text.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

}  // namespace

void MainWindow::_on_export_html() {
    if (!table->commit_open_editor()) return;
    // The rows as the table shows them, and the figures of the features the panel measures.
    core::SummaryReport report;
    core::UtmZone zone;
    std::vector<core::Coord> coords;
    std::vector<QString> ids;
    core::GeometryCheck check;
    const bool geodesic = chk_geodesic && chk_geodesic->isChecked();
    // A table in a national grid is measured and tabulated in that grid.
    const int grid = table_model.grid();
    try {
        zone = _feature_zone();
        const core::KeyedUtm rows = grid ? table_model.grid_coordinates(grid) : table_model.utm_coordinates(zone);
        coords = rows.coords;
        ids = rows.ids;
        report.excluded = rows.excluded;
        const std::vector<utils::RowTexts> shown = table_model.all_texts();
        for (int r : rows.rows) {
            const utils::RowTexts& texts = shown[static_cast<std::size_t>(r)];
            report.rows.push_back({table_model.row(r).id, texts.x.trimmed(), texts.y.trimmed()});
        }
        // The technical data table and the faults of shape, of the features the boxes ask for.
        const core::TableFeatures shaped =
            core::build_keyed_features(rows, false, chk_polilinea->isChecked(), chk_poligono->isChecked(), zone, nullptr,
                                       &_feature_kinds);
        report.tables =
            core::feature_technical_tables(shaped.manager.features, rows.keys, rows.ids, grid ? grid : zone.epsg(), geodesic);
        check = core::ids_are_grouped(ids)
                    ? core::check_features(shaped.manager.features, rows.keys, rows.ids)
                    : core::check_vertices(coords, ids, chk_poligono->isChecked() && coords.size() >= 3);
    } catch (const std::exception& e) {
        warning(this, QStringLiteral("Error"), QStringLiteral("No se pudo generar el resumen: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (coords.size() < 2) {
        warning(this, QStringLiteral("Geometría insuficiente"),
                QStringLiteral("Se necesitan al menos 2 puntos para calcular perímetro."));
        return;
    }
    const core::FeatureMeasurement measured = grid ? core::measure_grid_vertices(coords, grid, _units(), geodesic)
                                                   : core::measure_utm_vertices(coords, zone, _units(), geodesic);
    report.system = table_model.system();
    report.grid = grid;
    report.units = _units();
    report.zone = zone;
    if (grid) {
        report.basis = core::measurement_basis_text(grid, geodesic);
        if (const QString notice = _grid_notice(); !notice.isEmpty() && !report.basis.contains(notice))
            report.basis += QStringLiteral(" (%1)").arg(notice);
    } else {
        report.basis = core::measurement_basis_text(zone, geodesic);
        if (const QString centre = core::utm_centre_text(coords, zone.epsg()); !centre.isEmpty())
            report.basis += QStringLiteral(" · ") + centre;
    }
    if (core::ids_are_grouped(ids)) {
        const core::TableFeatures built = core::build_grouped_features(
            coords, ids, {}, false, chk_polilinea->isChecked(), chk_poligono->isChecked(), zone, 1, &_feature_kinds);
        const core::FeaturesMeasurement each =
            grid ? core::measure_grid_features(built.manager.features, grid, _units(), geodesic)
                 : core::measure_features(built.manager.features, zone, _units(), geodesic);
        report.polygons = each.polygons;
        report.area = each.area;
        report.perimeter = each.area ? each.perimeter : std::optional<double>(each.length);
    } else if (measured.figures) {
        // A polygon closes its ring; a line is measured open, as the panel's distance.
        const bool polygon = chk_poligono->isChecked() && coords.size() >= 3;
        report.perimeter = polygon && measured.figures->perimeter ? measured.figures->perimeter
                                                                  : std::optional<double>(measured.figures->length);
        if (polygon) report.area = measured.figures->area;
    }
    // A polygon whose sides cross has no area worth a figure.
    if (check.crossing) report.area.reset();
    for (core::PolygonMeasure& p : report.polygons)
        if (check.crossing_names.contains(p.name)) p.area = std::numeric_limits<double>::quiet_NaN();  // written "—"
    report.geometry = check.warnings;
    const QString html = core::build_summary_html(report);

    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Resumen de Coordenadas"));
    dialog.setMinimumSize(600, 400);
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QTextBrowser(&dialog);
    view->setReadOnly(true);
    view->setHtml(html);
    layout->addWidget(view);
    auto* copy = new QPushButton(QStringLiteral("Copiar código HTML"), &dialog);
    connect(copy, &QPushButton::clicked, &dialog,
            [html] { QGuiApplication::clipboard()->setText(html); });
    layout->addWidget(copy);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), &dialog);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    dialogs().exec(dialog);
}

void MainWindow::_on_open_google_maps() {
    if (!table->commit_open_editor()) return;
    if (table_model.row_count() == 0) {
        warning(this, QStringLiteral("Sin Coordenadas"),
                QStringLiteral("No hay coordenadas en la tabla para abrir en Google Maps."));
        return;
    }
    try {
        // A national grid's rows are placed by their positions, through its step.
        std::vector<utils::RowTexts> shown;
        QString system = cb_coord_system->currentText();
        if (table_model.grid() != 0) {
            system = utils::coordinate_system_name(utils::CoordinateSystemType::GEOGRAPHIC_DD);
            for (const core::Coord& p : table_model.positions())
                shown.push_back({utils::format_fixed(p.x, 9), utils::format_fixed(p.y, 9)});
        } else {
            shown = table_model.all_texts();
        }
        const std::optional<app::GoogleMapsTarget> target =
            app::google_maps_target(shown, system, cb_zona->currentText(), cb_hemisferio->currentText());
        if (!target) {
            warning(this, QStringLiteral("Sin Coordenadas Válidas"),
                    QStringLiteral("No se encontraron coordenadas válidas para abrir en Google Maps."));
            return;
        }
        const double lat = target->lat;
        const double lon = target->lon;
        const int count = target->count;
        const QUrl& url = target->url;
        if (!QDesktopServices::openUrl(url)) {
            // No browser took it: say so and hand over the address.
            const QString address = url.toString(QUrl::FullyEncoded);
            logger().error(QStringLiteral("Could not open Google Maps: no browser accepted %1").arg(address));
            MessageSpec box;
            box.icon = QMessageBox::Warning;
            box.title = QStringLiteral("Google Maps");
            box.text = QStringLiteral("No se pudo abrir el navegador del sistema.<br><br>"
                                      "Copie esta dirección en su navegador:<br>%1")
                           .arg(address.toHtmlEscaped());
            box.format = Qt::RichText;
            dialogs().message(this, box);
            statusBar()->showMessage(QStringLiteral("No se pudo abrir Google Maps"), 3000);
            return;
        }

        logger().info(QStringLiteral("Opened Google Maps at centroid: lat=%1, lon=%2 (from %3 points)")
                          .arg(utils::format_fixed(lat, 6), utils::format_fixed(lon, 6))
                          .arg(count));
        statusBar()->showMessage(
            QStringLiteral("Abriendo centroid en Google Maps (%1 puntos)").arg(count), 3000);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        logger().error(QStringLiteral("Error opening Google Maps: %1").arg(text));
        critical(this, QStringLiteral("Error"),
                 QStringLiteral("No se pudo abrir Google Maps.\n\nAsegúrese de que las coordenadas "
                                "sean válidas.\n\nError: %1")
                     .arg(text));
    }
}

}  // namespace terravant::ui
