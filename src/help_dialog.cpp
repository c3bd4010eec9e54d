#include "help_dialog.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <utility>

#include "constants.h"

namespace terravant::ui {

QString HelpDialog::help_html() {
    static const std::pair<const char*, const char*> kItems[] = {
        {"Nuevo:", "Inicia un proyecto en blanco."},
        {"Abrir:", "Carga un proyecto o coordenadas existentes (KML, KMZ, SHP, CSV, TXT)."},
        {"Guardar:",
         "Almacena tu proyecto en la carpeta seleccionada, con el nombre y formato indicados. Si ya existe un archivo "
         "con ese nombre, pregunta antes de reemplazarlo."},
        {"Exportar:",
         "Escribe una copia del proyecto con el nombre, la carpeta y el formato (KML, KMZ o Shapefile) que elijas, "
         "sin cambiar el nombre ni el formato del proyecto."},
        {"Importar:", "Trae coordenadas desde un archivo externo (CSV, TXT, KML)."},
        {"Deshacer / Rehacer:", "Navega por el historial de cambios en tu tabla y lienzo."},
        {"Mostrar/Ocultar lienzo:", "Activa o desactiva la vista gráfica."},
        {"Modo oscuro:", "Alterna entre tema claro y oscuro."},
        {"Configuraciones:", "Ajustes de precisión, tema y rutas por defecto."},
    };
    QString html = QStringLiteral(
        "<h2>Ayuda - SIG: Gestión de Coordenadas</h2>"
        "<p>Bienvenido al sistema de ayuda. Aquí encontrarás información sobre cada "
        "funcionalidad:</p><ul>");
    for (const auto& [term, description] : kItems)
        html += QStringLiteral("<li><b>%1</b> %2</li>")
                    .arg(QString::fromUtf8(term), QString::fromUtf8(description));
    html += QStringLiteral("</ul><p>Para más detalles, visita: <a href=\"%1\">Documentación en "
                           "línea</a>.</p>")
                .arg(constants::DOCUMENTATION_URL.toHtmlEscaped());
    return html;
}

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ayuda"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    text = new QTextBrowser(this);
    text->setReadOnly(true);
    // The link leads to the system browser; the help page itself never navigates.
    text->setOpenExternalLinks(true);
    text->setHtml(help_html());
    layout->addWidget(text);
    buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace terravant::ui
