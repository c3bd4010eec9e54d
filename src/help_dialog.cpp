/*
 * Builds the help page and shows it. help_html turns a fixed table of term and description pairs
 * into an HTML bullet list, in table order, between a heading and a link to the online
 * documentation. The constructor puts that markup in a read-only text browser above a Close
 * button. help_html is static, so the page can be built without a dialog. Each call rebuilds the
 * string from the table.
 */
#include "help_dialog.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <utility>

#include "constants.h"

namespace terravant::ui {

// The page is rebuilt on each call. Only the table below is kept between calls.
QString HelpDialog::help_html() {
    // The order of this table is the order of the list on the page. Each entry is a bold term
    // followed by its description. Both are UTF-8 literals and are inserted as markup without
    // escaping, so a '<' or '&' meant as plain text must not appear in them.
    static const std::pair<const char*, const char*> kItems[] = {
        {"Nuevo:",
         "Vacía la tabla para empezar un proyecto en blanco; si hay cambios sin guardar, pregunta antes. El sistema "
         "de coordenadas, la zona y las demás opciones no cambian."},
        {"Abrir:",
         "Abre un archivo KML, KMZ, Shapefile o CSV como proyecto: la tabla se llena como con «Importar», y el "
         "nombre, la carpeta y el formato del proyecto pasan a ser los del archivo, de modo que «Guardar» escribe "
         "de vuelta en él. Un archivo guardado por este programa vuelve tal cual: los ID, los textos escritos, el "
         "sistema, la zona, el hemisferio y las casillas de geometría (un CSV los lleva en un archivo "
         "«.terravant.json» a su lado). El historial de deshacer empieza vacío."},
        {"Guardar:",
         "Almacena tu proyecto en la carpeta seleccionada (o en la del archivo abierto), con el nombre y formato "
         "indicados (KML, KMZ, Shapefile o CSV; también DXF, GeoJSON o GPX, que no se vuelven a abrir). Si ya "
         "existe un archivo con ese nombre, pregunta antes de reemplazarlo."},
        {"Varias geometrías en una tabla:",
         "El ID de la fila dice a qué geometría pertenece: «2.5» es el vértice 5 de la geometría 2, y «Lote A.3» el "
         "vértice 3 del «Lote A». Un hueco (o una parte más) es otro anillo de la misma geometría: «2.2.1», «2.2.2», "
         "«2.2.3» son los vértices del anillo 2 de la geometría 2. Un anillo dentro de otro es un hueco y se resta del "
         "área. Un ID sin punto («7», «Hito 1») es una fila suelta: un punto. Si ningún ID tiene esa forma, toda la "
         "tabla es una sola geometría, como siempre. El ID se cambia con doble clic en su celda. El panel y el "
         "resumen HTML dan el área neta y el perímetro de cada polígono y el total. Una línea o un polígono leídos de "
         "un archivo conservan su tipo mientras su casilla esté marcada; sin ella se dibujan según las demás casillas."},
        {"Exportar CSV:", "Escribe la tabla en un archivo CSV."},
        {"Importar:",
         "Trae coordenadas desde un archivo externo (CSV, TXT, KML, KMZ o Shapefile) y reemplaza con ellas la tabla; "
         "si hay cambios sin guardar, pregunta antes. Se puede deshacer."},
        {"Exportar:",
         "Escribe una copia del proyecto con el nombre, la carpeta y el formato que elijas, sin cambiar el nombre ni "
         "el formato del proyecto: KML, KMZ o Shapefile; DXF para CAD (en la cuadrícula UTM, capas Puntos, Lineas y "
         "Poligonos, el nombre de cada punto como texto); GeoJSON y GPX en grados WGS 84 (en GPX los puntos son "
         "waypoints y las líneas y anillos, rutas)."},
        {"Mostrar/Ocultar lienzo:",
         "Muestra u oculta el lienzo de dibujo, la vista de las geometrías que aparece con «Usar mapa base (OSM)» "
         "desmarcado."},
        {"HTML:",
         "Genera un resumen HTML con las coordenadas, el perímetro, el área y el cuadro de datos técnicos."},
        {"Cuadro técnico:",
         "Muestra debajo el cuadro de datos técnicos de cada polígono (y de cada línea): vértice, lado, distancia, "
         "azimut, rumbo, ángulo interno y coordenadas Este y Norte en la cuadrícula UTM de la zona, o las medidas "
         "sobre el elipsoide con «Medidas geodésicas»; luego perímetro y área. Sigue las casillas de geometría y "
         "las unidades. Ctrl+C lo copia para pegarlo en columnas de una hoja de cálculo. «Exportar cuadro CSV» lo "
         "guarda; «Exportar plano PDF…» escribe el plano en hoja A4 o A3 horizontal (dibujo a escala normal, norte, "
         "escala gráfica y numérica, cuadrícula, cuadro y rótulo; un cuadro largo sigue en otra hoja) e "
         "«Imprimir…» (Ctrl+P) imprime la misma hoja. Un polígono cuyos lados se cruzan se nombra y no da área; "
         "los vértices repetidos y los lados de longitud cero se señalan con su fila."},
        {"Editar Geometrías:",
         "Permite arrastrar los vértices en el mapa y, con «Añadir Vértice», añadirlos con un clic. «Aceptar "
         "Cambios» los deja en la tabla; «Cancelar Cambios» devuelve la tabla a como estaba."},
        {"Deshacer / Rehacer:",
         "Deshace o rehace el último cambio de la tabla (celdas, filas, pegado, importación, vértices movidos o "
         "añadidos); el botón indica qué paso deshará."},
        {"Abrir en Google Maps:", "Abre en Google Maps el centroide (posición media) de las coordenadas."},
        {"Modo claro / Modo oscuro:",
         "Alterna entre tema claro y oscuro; el botón muestra el tema en uso, que se recuerda para la próxima vez."},
        {"Configuraciones:",
         "Tema y dibujo del lienzo: escala, tamaño del punto y tamaño de letra. La precisión y la carpeta por "
         "defecto aún no tienen efecto."},
        {"Zona UTM:",
         "La zona y el hemisferio son los que eliges. Al cambiarlos con coordenadas UTM en la tabla, «Reproyectar» "
         "deja los vértices donde están y «Solo cambiar la zona» lee los mismos números en la nueva zona. Los datos "
         "importados de otra zona preguntan cuál usar."},
        {"Rangos UTM:",
         "Este de 100,000 a 900,000 m; Norte de 0 a 10,000,000 m en el hemisferio Norte y de 1,000,000 a 10,500,000 m "
         "en el Sur, para los puntos al norte del ecuador de un país en una zona Sur (Ecuador, zona 17 Sur). Una "
         "celda, una línea pegada o una fila importada fuera de rango dice qué rango y qué zona."},
        {"Medidas:",
         "Se calculan en la cuadrícula UTM de la zona o, con «Medidas geodésicas», sobre el elipsoide WGS 84; el "
         "panel dice cuál y dónde está el centro de los datos. Una fila que no se puede leer queda fuera y el panel "
         "la nombra."},
        {"Opciones recordadas:",
         "El sistema de coordenadas, la zona, el hemisferio, las unidades, el tema, el mapa base, el tamaño de la "
         "ventana y las últimas carpetas usadas se recuerdan para la próxima vez."},
        {"Atajos de teclado:",
         "Ctrl+N Nuevo, Ctrl+O Abrir, Ctrl+S Guardar, Ctrl+Shift+S Exportar, Ctrl+I Importar, Ctrl+P Imprimir, F1 "
         "Ayuda, Ctrl+Z Deshacer, Ctrl+Y Rehacer; en la tabla, Ctrl+C copia, Ctrl+V pega y Supr borra las celdas "
         "elegidas; en el cuadro técnico, Ctrl+C lo copia."},
    };
    // The list opened here is closed after the loop, together with the link paragraph.
    QString html = QStringLiteral(
        "<h2>Ayuda - SIG: Gestión de Coordenadas</h2>"
        "<p>Bienvenido al sistema de ayuda. Aquí encontrarás información sobre cada "
        "funcionalidad:</p><ul>");
    // Each pair becomes one list item. fromUtf8 is needed because the literals hold accented
    // letters and guillemets.
    for (const auto& [term, description] : kItems)
        html += QStringLiteral("<li><b>%1</b> %2</li>")
                    .arg(QString::fromUtf8(term), QString::fromUtf8(description));
    // The address is HTML-escaped because it sits inside a quoted href attribute: an '&' or '"' in
    // it would otherwise break the markup.
    html += QStringLiteral("</ul><p>Para más detalles, visita: <a href=\"%1\">Documentación en "
                           "línea</a>.</p>")
                .arg(constants::DOCUMENTATION_URL.toHtmlEscaped());
    return html;
}

// The dialog owns both widgets through Qt parenting, so they are deleted with it.
HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ayuda"));
    // Only the starting size. The user can still resize the window.
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    // The text and buttons pointers are public members, so code outside can reach the widgets once
    // the constructor has run.
    text = new QTextBrowser(this);
    // Read-only keeps the page from being edited in place. Links still respond to clicks.
    text->setReadOnly(true);
    // The link leads to the system browser; the help page itself never navigates.
    text->setOpenExternalLinks(true);
    // The page is set once. Nothing in the dialog changes it afterwards.
    text->setHtml(help_html());
    layout->addWidget(text);
    // The Close button has the reject role, so pressing it emits rejected.
    buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    // Closing through the button, like Escape or the window's close box, ends the dialog as
    // rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace terravant::ui
