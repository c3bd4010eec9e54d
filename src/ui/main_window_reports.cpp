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
#include <vector>

#include "app/google_maps.h"
#include "app/summary_report.h"
#include "core/exceptions.h"
#include "core/html_summary.h"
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

// The logger is looked up once, on first use, and the reference is kept in a function-local
// static.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

}  // namespace

// When the open editor can't commit, nothing is built. Any exception while the report is built
// becomes a warning, and a report of nullopt means there is too little geometry for a perimeter.
void MainWindow::_on_export_html() {
    if (!table->commit_open_editor()) return;
    std::optional<core::SummaryReport> report;
    try {
        app::SummaryChoices choices;
        choices.zone = _feature_zone();
        choices.units = _units();
        // The geodesic box is checked for null before it is read.
        choices.geodesic = chk_geodesic && chk_geodesic->isChecked();
        choices.polyline = chk_polilinea->isChecked();
        choices.polygon = chk_poligono->isChecked();
        choices.grid_notice = _grid_notice();
        // The rows are summarised with the feature kinds kept by the window, and the choices are
        // read from the widgets at this moment.
        report = app::summary_report(table_model, choices, _feature_kinds);
    } catch (const std::exception& e) {
        warning(this, QStringLiteral("Error"), QStringLiteral("No se pudo generar el resumen: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!report) {
        warning(this, QStringLiteral("Geometría insuficiente"),
                QStringLiteral("Se necesitan al menos 2 puntos para calcular perímetro."));
        return;
    }
    // The HTML is built once: the same string is shown in the view and copied by the button.
    const QString html = core::build_summary_html(*report);

    // A modal dialog on the stack. The layout, the view and both buttons are its children and go
    // with it when the method returns.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Resumen de Coordenadas"));
    dialog.setMinimumSize(600, 400);
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QTextBrowser(&dialog);
    view->setReadOnly(true);
    view->setHtml(html);
    layout->addWidget(view);
    auto* copy = new QPushButton(QStringLiteral("Copiar código HTML"), &dialog);
    // The lambda holds its own copy of the HTML, and with &dialog as context the connection ends
    // when the dialog does.
    connect(copy, &QPushButton::clicked, &dialog,
            [html] { QGuiApplication::clipboard()->setText(html); });
    layout->addWidget(copy);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), &dialog);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    dialogs().exec(dialog);
}

// An empty table gets a warning before anything is converted or opened.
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
        // With no grid, the rows are read as text in the system the box shows.
        QString system = cb_coord_system->currentText();
        // Under a national grid, the table's texts are grid values, so the model's positions are
        // sent instead. They are formatted with 9 decimals and labelled as geographic decimal
        // degrees.
        if (table_model.grid() != 0) {
            system = utils::coordinate_system_name(utils::CoordinateSystemType::GEOGRAPHIC_DD);
            for (const core::Coord& p : table_model.positions())
                shown.push_back({utils::format_fixed(p.x, 9), utils::format_fixed(p.y, 9)});
        } else {
            shown = table_model.all_texts();
        }
        // The zone and hemisphere texts are passed along in every case, together with the rows and
        // the system name.
        const std::optional<app::GoogleMapsTarget> target =
            app::google_maps_target(shown, system, cb_zona->currentText(), cb_hemisferio->currentText());
        // nullopt means no row gave a usable coordinate.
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

        // Logs the centroid to six decimals and the number of points it was taken from.
        logger().info(QStringLiteral("Opened Google Maps at centroid: lat=%1, lon=%2 (from %3 points)")
                          .arg(utils::format_fixed(lat, 6), utils::format_fixed(lon, 6))
                          .arg(count));
        statusBar()->showMessage(
            QStringLiteral("Abriendo centroid en Google Maps (%1 puntos)").arg(count), 3000);
    } catch (const std::exception& e) {
        // Any exception from reading the rows or building the target ends in this error box with
        // the exception's text.
        const QString text = QString::fromUtf8(e.what());
        logger().error(QStringLiteral("Error opening Google Maps: %1").arg(text));
        critical(this, QStringLiteral("Error"),
                 QStringLiteral("No se pudo abrir Google Maps.\n\nAsegúrese de que las coordenadas "
                                "sean válidas.\n\nError: %1")
                     .arg(text));
    }
}

}  // namespace terravant::ui
