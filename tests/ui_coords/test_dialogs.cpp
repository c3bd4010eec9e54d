// "Configuraciones" and "Ayuda", driven through their real widgets.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>

#include "config_dialog.h"
#include "constants.h"
#include "help_dialog.h"
#include "helpers.h"

using namespace coords_test;
using terravant::test::ScriptedDialogs;
using terravant::ui::ConfigDialog;
using terravant::ui::HelpDialog;

namespace {

// Runs the dialog as a user would: shown, changed by `edit`, closed with a real click.
std::function<int(QDialog&)> click(QDialogButtonBox::StandardButton which,
                                   std::function<void(ConfigDialog&)> edit = {}) {
    // dynamic_cast to a reference throws std::bad_cast when the dialog is not a ConfigDialog. The
    // real button press lets the dialog set its own result, and that result is returned the way
    // exec would return it.
    return [which, edit](QDialog& dialog) {
        auto& config = dynamic_cast<ConfigDialog&>(dialog);
        dialog.show();
        if (edit) edit(config);
        QTest::mouseClick(config.buttons->button(which), Qt::LeftButton);
        return dialog.result();
    };
}

// Collects the label-role texts of the page's QFormLayout rows in order. A page without a form
// layout gives an empty list, and rows whose label widget is not a QLabel are skipped.
QStringList form_labels(QWidget* page) {
    QStringList out;
    auto* form = qobject_cast<QFormLayout*>(page->layout());
    for (int r = 0; form && r < form->rowCount(); ++r)
        if (auto* label = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget()))
            out << label->text();
    return out;
}

// Marks the scene so a rebuild and redraw can be seen to have happened.
void mark_scene(MainWindow& w) { probe(w).scene()->addRect(0, 0, 1, 1)->setData(0, QStringLiteral("marker")); }
// Stays true while the rect added by mark_scene is still in the scene, so false shows that the
// scene was cleared and drawn again.
bool marked(MainWindow& w) {
    for (QGraphicsItem* item : probe(w).scene()->items())
        if (item->data(0).toString() == QStringLiteral("marker")) return true;
    return false;
}

// dialogs is declared before w, so the scripted dialogs exist before the window is built and
// outlive it.
class SettingsTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    MainWindow w;
};

}  // namespace

TEST_F(SettingsTest, OpensWithTheDefaultsAndCancelChangesNothing) {
    ConfigDialog* seen = nullptr;
    // Every default is checked on the dialog as it is handed over, before any edit.
    dialogs.on_exec = [&](QDialog& dialog) {
        auto& c = dynamic_cast<ConfigDialog&>(dialog);
        seen = &c;
        EXPECT_EQ(c.windowTitle(), QStringLiteral("Configuraciones"));
        EXPECT_EQ(c.tabs->count(), 2);
        EXPECT_EQ(c.tabs->tabText(0), QStringLiteral("General"));
        EXPECT_EQ(c.tabs->tabText(1), QStringLiteral("Simulación"));
        EXPECT_EQ(form_labels(c.tabs->widget(0)),
                  QStringList({"Tema oscuro:", "Decimales (precisión):", "Carpeta por defecto:"}));
        EXPECT_EQ(form_labels(c.tabs->widget(1)),
                  QStringList({"Escala de dibujo:", "Tamaño del punto:", "Tamaño de letra:"}));
        EXPECT_FALSE(c.theme_checkbox->isChecked());
        EXPECT_TRUE(c.precision_edit->text().isEmpty());
        EXPECT_EQ(c.precision_edit->placeholderText(), QStringLiteral("Ej. 2"));
        EXPECT_TRUE(c.default_dir_edit->text().isEmpty());
        EXPECT_EQ(c.default_dir_edit->placeholderText(), QStringLiteral("Ruta por defecto"));
        EXPECT_DOUBLE_EQ(c.scale_spin->value(), 0.35);
        EXPECT_EQ(c.scale_spin->decimals(), 2);
        EXPECT_EQ(c.point_size_spin->value(), 6);
        EXPECT_EQ(c.font_size_spin->value(), 8);
        // The cancelled edits change a spin box and the checkbox, and the window must take
        // neither.
        return click(QDialogButtonBox::Cancel, [](ConfigDialog& d) {
            d.point_size_spin->setValue(19);
            d.theme_checkbox->setChecked(true);
        })(dialog);
    };
    // The marker is placed before the dialog opens. If it is still present after Cancel, no redraw
    // happened.
    mark_scene(w);
    toolbar_action(w, QStringLiteral("Configuraciones"))->trigger();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(dialogs.dialog_titles, QStringList({"Configuraciones"}));
    EXPECT_EQ(probe(w).state().point_size, 6);
    EXPECT_FALSE(probe(w).state()._modo_oscuro);
    EXPECT_TRUE(marked(w));  // nothing redrawn
}

TEST_F(SettingsTest, OkAppliesValuesThemeAndRedrawsButTextsAreForgotten) {
    put_row(w, 0, QStringLiteral("500000"), QStringLiteral("4000000"));
    probe(w).chk_punto()->setChecked(true);
    // Each setting is changed through its own widget, and the dialog is then closed with OK.
    dialogs.on_exec = click(QDialogButtonBox::Ok, [](ConfigDialog& d) {
        d.theme_checkbox->setChecked(true);
        d.scale_spin->setValue(1.5);
        d.point_size_spin->setValue(12);
        d.font_size_spin->setValue(20);
        // keyClicks types the spaces too; get_values returns the precision trimmed to "3".
        QTest::keyClicks(d.precision_edit, QStringLiteral("  3 "));
        EXPECT_EQ(d.get_values().value(QStringLiteral("precision")).toString(), QStringLiteral("3"));
    });
    mark_scene(w);
    probe(w).trigger("Configuraciones");
    EXPECT_DOUBLE_EQ(probe(w).state().draw_scale, 1.5);
    EXPECT_EQ(probe(w).state().point_size, 12);
    EXPECT_EQ(probe(w).state().font_size, 20);
    EXPECT_TRUE(probe(w).state()._modo_oscuro);
    // Dark mode installs a non-empty application style sheet.
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    // After OK, the theme action stays unchecked and keeps the label "Modo oscuro" even though
    // dark mode is on.
    EXPECT_FALSE(probe(w).action_modo()->isChecked());
    EXPECT_EQ(probe(w).action_modo()->text(), QStringLiteral("Modo oscuro"));
    EXPECT_FALSE(marked(w));  // rebuilt and redrawn

    // The dialog is handed the current values, and never the two texts.
    dialogs.on_exec = [](QDialog& dialog) {
        // On the second opening, the dialog shows the applied values, but the precision text typed
        // earlier is not handed back.
        auto& c = dynamic_cast<ConfigDialog&>(dialog);
        EXPECT_TRUE(c.theme_checkbox->isChecked());
        EXPECT_DOUBLE_EQ(c.scale_spin->value(), 1.5);
        EXPECT_EQ(c.point_size_spin->value(), 12);
        EXPECT_EQ(c.font_size_spin->value(), 20);
        EXPECT_TRUE(c.precision_edit->text().isEmpty());
        return click(QDialogButtonBox::Ok)(dialog);
    };
    probe(w).trigger("Configuraciones");

    // The theme action was left unchecked: its first click keeps dark, the second goes light.
    probe(w).action_modo()->trigger();
    // The first trigger checks the action, which now agrees with dark mode, so dark stays on.
    EXPECT_TRUE(probe(w).state()._modo_oscuro);
    // The second trigger unchecks the action, turns dark off and clears the application style
    // sheet.
    probe(w).action_modo()->trigger();
    EXPECT_FALSE(probe(w).state()._modo_oscuro);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(SettingsTest, OkWithoutChangesStillReappliesAndRedraws) {
    int applied = 0;
    // Any change signal from the theme action during OK shows that the theme was applied again.
    QObject::connect(probe(w).action_modo(), &QAction::changed, [&] { ++applied; });  // icon and text reset
    dialogs.on_exec = click(QDialogButtonBox::Ok);
    mark_scene(w);
    probe(w).trigger("Configuraciones");
    EXPECT_GT(applied, 0);
    EXPECT_FALSE(marked(w));
    // Applying the unchanged defaults keeps light mode.
    EXPECT_FALSE(probe(w).state()._modo_oscuro);
}

TEST(ConfigDialogWidgets, SpinBoxesKeepTheirRangesAndSteps) {
    ConfigDialog dialog;
    dialog.show();
    struct Step {
        double start;
        Qt::Key key;
        double expected;
    };
    // Worked: 0.35 stepped up gives 0.40, so one step is 0.05. 0.05 stepped down stays at the
    // minimum of 0.05, 10.0 stepped up stays at the maximum of 10.0, and 0.10 stepped down reaches
    // 0.05.
    for (const Step& s : {Step{0.35, Qt::Key_Up, 0.40}, Step{0.05, Qt::Key_Down, 0.05},
                          Step{10.0, Qt::Key_Up, 10.0}, Step{0.10, Qt::Key_Down, 0.05}}) {
        dialog.scale_spin->setValue(s.start);
        QTest::keyClick(dialog.scale_spin, s.key);
        EXPECT_NEAR(dialog.scale_spin->value(), s.expected, 1e-9) << s.start;
    }
    // setValue clamps out-of-range values: 0.0 becomes 0.05 and 50.0 becomes 10.0.
    dialog.scale_spin->setValue(0.0);
    EXPECT_DOUBLE_EQ(dialog.scale_spin->value(), 0.05);
    dialog.scale_spin->setValue(50.0);
    EXPECT_DOUBLE_EQ(dialog.scale_spin->value(), 10.0);
    EXPECT_EQ(dialog.point_size_spin->minimum(), 1);
    EXPECT_EQ(dialog.point_size_spin->maximum(), 20);
    EXPECT_EQ(dialog.font_size_spin->minimum(), 1);
    EXPECT_EQ(dialog.font_size_spin->maximum(), 24);
}

TEST(ConfigDialogValues, LoadFillsAbsentKeysWithDefaultsAndGetGivesAllSix) {
    // Values given to the constructor are loaded at once.
    ConfigDialog dialog(nullptr, {{QStringLiteral("point_size"), 9}, {QStringLiteral("precision"), QStringLiteral("4")}});
    EXPECT_EQ(dialog.point_size_spin->value(), 9);
    EXPECT_EQ(dialog.precision_edit->text(), QStringLiteral("4"));
    // load_values replaces every key, and keys missing from the map go back to their defaults.
    // point_size therefore falls from 9 to 6 and the precision text empties.
    dialog.load_values({{QStringLiteral("font_size"), 11}});
    EXPECT_EQ(dialog.point_size_spin->value(), 6);
    EXPECT_TRUE(dialog.precision_edit->text().isEmpty());
    // The folder is read back with its leading and trailing spaces trimmed.
    dialog.default_dir_edit->setText(QStringLiteral("  /tmp/x  "));
    const QVariantMap values = dialog.get_values();
    EXPECT_EQ(values.keys().size(), 6);
    // KEYS lists all six keys, and get_values gives each one even when it is unchanged.
    for (const QString& key : ConfigDialog::KEYS) EXPECT_TRUE(values.contains(key)) << key.toStdString();
    EXPECT_EQ(values.value(QStringLiteral("font_size")).toInt(), 11);
    EXPECT_EQ(values.value(QStringLiteral("default_dir")).toString(), QStringLiteral("/tmp/x"));
    EXPECT_FALSE(values.value(QStringLiteral("dark_mode")).toBool());
}

TEST(HelpDialogPage, ExplainsEveryCommandAndLinksTheDocumentation) {
    ScriptedDialogs dialogs;
    MainWindow w;
    bool ran = false;
    dialogs.on_exec = [&](QDialog& dialog) {
        ran = true;
        auto& help = dynamic_cast<HelpDialog&>(dialog);
        EXPECT_EQ(help.windowTitle(), QStringLiteral("Ayuda"));
        EXPECT_TRUE(help.text->isReadOnly());
        const QString plain = help.text->toPlainText();
        // Each paragraph the help text must contain, in the order it must appear.
        const QStringList expected = {
            "Ayuda - SIG: Gestión de Coordenadas",
            "Bienvenido al sistema de ayuda. Aquí encontrarás información sobre cada funcionalidad:",
            "Nuevo: Vacía la tabla para empezar un proyecto en blanco; si hay cambios sin guardar, pregunta antes. "
            "El sistema de coordenadas, la zona y las demás opciones no cambian.",
            "Abrir: Abre un archivo KML, KMZ, Shapefile o CSV como proyecto: la tabla se llena como con «Importar», y "
            "el nombre, la carpeta y el formato del proyecto pasan a ser los del archivo, de modo que «Guardar» "
            "escribe de vuelta en él. Un archivo guardado por este programa vuelve tal cual: los ID, los textos "
            "escritos, el sistema, la zona, el hemisferio y las casillas de geometría (un CSV los lleva en un archivo "
            "«.terravant.json» a su lado). El historial de deshacer empieza vacío.",
            "Guardar: Almacena tu proyecto en la carpeta seleccionada (o en la del archivo abierto), con el nombre y "
            "formato indicados (KML, KMZ, Shapefile o CSV; también DXF, GeoJSON o GPX, que no se vuelven a abrir). Si "
            "ya existe un archivo con ese nombre, pregunta antes de reemplazarlo.",
            "Varias geometrías en una tabla: El ID de la fila dice a qué geometría pertenece: «2.5» es el vértice 5 de "
            "la geometría 2, y «Lote A.3» el vértice 3 del «Lote A». Un hueco (o una parte más) es otro anillo de la "
            "misma geometría: «2.2.1», «2.2.2», «2.2.3» son los vértices del anillo 2 de la geometría 2. Un anillo "
            "dentro de otro es un hueco y se resta del área. Un ID sin punto («7», «Hito 1») es una fila suelta: un "
            "punto. Si ningún ID tiene esa forma, toda la tabla es una sola geometría, como siempre. El ID se cambia "
            "con doble clic en su celda. El panel y el resumen HTML dan el área neta y el perímetro de cada polígono "
            "y el total. Una línea o un polígono leídos de un archivo conservan su tipo mientras su casilla esté "
            "marcada; sin ella se dibujan según las demás casillas.",
            "Exportar CSV: Escribe la tabla en un archivo CSV.",
            "Importar: Trae coordenadas desde un archivo externo (CSV, TXT, KML, KMZ o Shapefile) y reemplaza con "
            "ellas la tabla; si hay cambios sin guardar, pregunta antes. Se puede deshacer.",
            "Exportar: Escribe una copia del proyecto con el nombre, la carpeta y el formato que elijas, sin cambiar el "
            "nombre ni el formato del proyecto: KML, KMZ o Shapefile; DXF para CAD (en la cuadrícula UTM, capas "
            "Puntos, Lineas y Poligonos, el nombre de cada punto como texto); GeoJSON y GPX en grados WGS 84 (en GPX "
            "los puntos son waypoints y las líneas y anillos, rutas).",
            "Mostrar/Ocultar lienzo: Muestra u oculta el lienzo de dibujo, la vista de las geometrías que aparece con "
            "«Usar mapa base (OSM)» desmarcado.",
            "HTML: Genera un resumen HTML con las coordenadas, el perímetro, el área y el cuadro de datos técnicos.",
            "Cuadro técnico: Muestra debajo el cuadro de datos técnicos de cada polígono (y de cada línea): vértice, "
            "lado, distancia, azimut, rumbo, ángulo interno y coordenadas Este y Norte en la cuadrícula UTM de la zona, "
            "o las medidas sobre el elipsoide con «Medidas geodésicas»; luego perímetro y área.",
            "Editar Geometrías: Permite arrastrar los vértices en el mapa y, con «Añadir Vértice», añadirlos con un "
            "clic. «Aceptar Cambios» los deja en la tabla; «Cancelar Cambios» devuelve la tabla a como estaba.",
            "Deshacer / Rehacer: Deshace o rehace el último cambio de la tabla (celdas, filas, pegado, importación, "
            "vértices movidos o añadidos); el botón indica qué paso deshará.",
            "Abrir en Google Maps: Abre en Google Maps el centroide (posición media) de las coordenadas.",
            "Modo claro / Modo oscuro: Alterna entre tema claro y oscuro; el botón muestra el tema en uso, que se "
            "recuerda para la próxima vez.",
            "Configuraciones: Tema y dibujo del lienzo: escala, tamaño del punto y tamaño de letra. La precisión y la "
            "carpeta por defecto aún no tienen efecto.",
            "Zona UTM: La zona y el hemisferio son los que eliges. Al cambiarlos con coordenadas UTM en la tabla, "
            "«Reproyectar» deja los vértices donde están y «Solo cambiar la zona» lee los mismos números en la nueva "
            "zona. Los datos importados de otra zona preguntan cuál usar.",
            "Rangos UTM: Este de 100,000 a 900,000 m; Norte de 0 a 10,000,000 m en el hemisferio Norte y de 1,000,000 "
            "a 10,500,000 m en el Sur, para los puntos al norte del ecuador de un país en una zona Sur (Ecuador, zona "
            "17 Sur). Una celda, una línea pegada o una fila importada fuera de rango dice qué rango y qué zona.",
            "Medidas: Se calculan en la cuadrícula UTM de la zona o, con «Medidas geodésicas», sobre el elipsoide WGS "
            "84; el panel dice cuál y dónde está el centro de los datos. Una fila que no se puede leer queda fuera y el "
            "panel la nombra.",
            "Opciones recordadas: El sistema de coordenadas, la zona, el hemisferio, las unidades, el tema, el mapa "
            "base, el tamaño de la ventana y las últimas carpetas usadas se recuerdan para la próxima vez.",
            "Atajos de teclado: Ctrl+N Nuevo, Ctrl+O Abrir, Ctrl+S Guardar, Ctrl+Shift+S Exportar, Ctrl+I Importar, "
            "Ctrl+P Imprimir, F1 Ayuda, Ctrl+Z Deshacer, Ctrl+Y Rehacer; en la tabla, Ctrl+C copia, Ctrl+V pega y Supr "
            "borra las celdas elegidas; en el cuadro técnico, Ctrl+C lo copia.",
            "Para más detalles, visita: Documentación en línea."};
        // Each line is searched from where the previous one was found, so the order is checked as
        // well as the presence. A miss sets at to -1, which indexOf takes as the last character,
        // so the lines after a miss fail too.
        qsizetype at = 0;
        for (const QString& line : expected) {
            at = plain.indexOf(line, at);
            EXPECT_GE(at, 0) << line.toStdString() << "\nin:\n" << plain.toStdString();
        }
        // The raw markup is checked apart from the plain text: the heading, a list item with its
        // bold command name, and the link built from DOCUMENTATION_URL.
        const QString html = HelpDialog::help_html();
        EXPECT_TRUE(html.contains(QStringLiteral("<h2>Ayuda - SIG: Gestión de Coordenadas</h2>")));
        EXPECT_TRUE(html.contains(QStringLiteral("<li><b>Guardar:</b> Almacena tu proyecto")));
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"%1\">Documentación en línea</a>.")
                                      .arg(terravant::constants::DOCUMENTATION_URL)));
        // With this set, clicking the documentation link hands it to the system's URL handler
        // instead of loading it in the view.
        EXPECT_TRUE(help.text->openExternalLinks());
        dialog.show();
        // The box holds one button, Close, and a real click on it hides the dialog.
        auto* close = help.buttons->button(QDialogButtonBox::Close);
        EXPECT_NE(close, nullptr);
        EXPECT_EQ(help.buttons->buttons().size(), 1);
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    };
    // The dialog is opened from the toolbar action found by its text, not through
    // probe(w).trigger.
    toolbar_action(w, QStringLiteral("Ayuda"))->trigger();
    EXPECT_TRUE(ran);
    // Only the help dialog ran; no other dialog was opened.
    EXPECT_EQ(dialogs.dialog_titles, QStringList({"Ayuda"}));
}
