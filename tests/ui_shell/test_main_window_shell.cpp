// The window as it opens, its toolbar, "Nuevo", "Abrir", the close message and the themes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "scripted_dialogs.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "io/registry.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "ui/validation_delegate.h"
#include "utils/logger.h"
#include "utils/resources.h"

using terravant::test::ScriptedDialogs;
using terravant::ui::MainWindow;

namespace {

// An unopenable file gives an empty string, so a log that was never written makes the contains()
// checks fail instead of aborting the test.
QString read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Fraction of opaque pixels of an icon, and their mean colour.
struct IconInk {
    double opaque_share = 0;
    QColor mean;
};

// Renders at 24×24 and converts to ARGB32 so alpha reads the same for any source format; pixels
// with alpha under 250 are skipped so antialiased edges do not pull the mean towards transparent
// black. Example: 150 opaque of 576 pixels gives a share of about 0.26.
IconInk ink_of(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    long opaque = 0;
    long r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 250) continue;
            ++opaque;
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    IconInk ink;
    // A null pixmap gives a 0×0 image, and then the share stays 0 rather than dividing by zero.
    const long total = long(image.width()) * image.height();
    ink.opaque_share = total ? double(opaque) / total : 0;
    // Each channel is truncated by integer division; with no opaque pixel the mean stays an
    // invalid QColor, which equals neither black nor white.
    if (opaque) ink.mean = QColor(int(r / opaque), int(g / opaque), int(b / opaque));
    return ink;
}

// Returns the first QToolBar child, or nullptr if the window has none.
QToolBar* toolbar_of(MainWindow& w) { return w.findChild<QToolBar*>(); }

// Compares the action text exactly; separators have empty text, so they never match a command
// name.
QAction* action_named(MainWindow& w, const QString& text) {
    for (QAction* a : toolbar_of(w)->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Members are built in declaration order and destroyed in reverse, so the scripted dialogs exist
// for the whole life of each test's fresh window, including its construction and close.
class ShellTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(ShellTest, OpensInTheDocumentedState) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Norvale Consultoría - Terravant V.1.0 (Beta Tester)"));
    EXPECT_FALSE(window.windowIcon().isNull());

    EXPECT_EQ(probe(window).cb_coord_system()->currentText(), QStringLiteral("UTM"));
    EXPECT_EQ(probe(window).cb_coord_system()->count(), 5);
    EXPECT_EQ(probe(window).cb_coord_system()->itemText(3), QStringLiteral("Web Mercator"));
    EXPECT_EQ(probe(window).cb_coord_system()->itemText(4), QStringLiteral("Sistema nacional (EPSG)…"));
    EXPECT_EQ(probe(window).cb_hemisferio()->currentText(), QStringLiteral("Norte"));
    EXPECT_EQ(probe(window).cb_zona()->currentText(), QStringLiteral("1"));
    // One item per UTM zone, 1 to 60, with index 59 holding "60".
    EXPECT_EQ(probe(window).cb_zona()->count(), 60);
    EXPECT_EQ(probe(window).cb_zona()->itemText(59), QStringLiteral("60"));
    EXPECT_EQ(probe(window).cb_units()->currentText(), QStringLiteral("Métricas"));
    EXPECT_EQ(probe(window).cb_format()->currentText(), QStringLiteral(".kml"));
    EXPECT_EQ(probe(window).cb_format()->count(), 7);  // KML, KMZ, SHP, DXF, GeoJSON, GPX, and the table as CSV
    EXPECT_EQ(probe(window).cb_format()->itemText(6), QStringLiteral(".csv"));

    ASSERT_EQ(probe(window).table()->rowCount(), 1);
    ASSERT_EQ(probe(window).table()->columnCount(), 3);
    const QStringList headers = {QStringLiteral("ID"), QStringLiteral("X (Este)"), QStringLiteral("Y (Norte)")};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(probe(window).table_rows()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(probe(window).cell_text(0, 0), QStringLiteral("1"));
    // The ID column is editable like the others, but without the selectable flag.
    EXPECT_EQ(probe(window).table_rows()->flags(probe(window).table_rows()->index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_FALSE(probe(window).table()->verticalHeader()->isVisible());
    // Only the X and Y columns share the coordinate validator delegate, and the ID column does
    // not.
    EXPECT_EQ(probe(window).table()->itemDelegateForColumn(1), probe(window).coord_validator());
    EXPECT_EQ(probe(window).table()->itemDelegateForColumn(2), probe(window).coord_validator());
    EXPECT_NE(probe(window).table()->itemDelegateForColumn(0), probe(window).coord_validator());

    EXPECT_FALSE(probe(window).chk_punto()->isChecked());
    EXPECT_FALSE(probe(window).chk_polilinea()->isChecked());
    EXPECT_FALSE(probe(window).chk_poligono()->isChecked());
    EXPECT_TRUE(probe(window).chk_mapbase()->isChecked());
    EXPECT_TRUE(probe(window).le_nombre()->text().isEmpty());

    // The canvas sits at index 0 and the map view at 1; the map is in front because the base map
    // box starts checked.
    EXPECT_EQ(probe(window).stack()->widget(0), probe(window).canvas());
    EXPECT_EQ(probe(window).stack()->widget(1), probe(window).web_view());
    EXPECT_EQ(probe(window).stack()->currentWidget(), probe(window).web_view());
    EXPECT_EQ(probe(window).canvas()->styleSheet(),
              QStringLiteral("background-color:white; border:1px solid #ccc; padding:8px;"));
    EXPECT_EQ(probe(window).canvas()->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_EQ(probe(window).canvas()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    EXPECT_FALSE(probe(window).state()._edit_mode);
    EXPECT_FALSE(probe(window).state()._has_imported_data);
    EXPECT_FALSE(probe(window).state()._import_zone.has_value());
    EXPECT_EQ(probe(window).state()._prev_coord_system, QStringLiteral("UTM"));
    EXPECT_DOUBLE_EQ(probe(window).state().draw_scale, 0.35);
    EXPECT_EQ(probe(window).state().point_size, 6);
    EXPECT_EQ(probe(window).state().font_size, 8);
    EXPECT_EQ(probe(window).undo_stack()->count(), 0);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A row with null text stands for a separator. key defaults to empty so rows without a shortcut
// can leave it out.
struct ToolbarRow {
    const char* text;
    const char* icon;   // recorded svg_filename; "" for none
    const char* tip;    // "" when the tool tip is the text itself
    bool checkable;
    bool checked;
    bool enabled;
    const char* key = "";  // shortcut, also named at the end of the tool tip
};

TEST_F(ShellTest, ToolbarMatchesItsTable) {
    const QString needs_edit = QStringLiteral("Presione el botón de edición para habilitar");
    // Rows are compared with toolbar->actions() index by index, separators included, so this order
    // is the toolbar's order. A tip of "@" stands for the edit-mode hint in needs_edit.
    const std::vector<ToolbarRow> rows = {
        {"Nuevo", "file-fill.svg", "", false, false, true, "Ctrl+N"},
        {"Abrir", "folder-open-fill.svg", "", false, false, true, "Ctrl+O"},
        {"Guardar", "save-3-fill.svg",
         "Guardar el proyecto en la carpeta que elija, con el nombre y el formato del panel (Proyecto, Formato)",
         false, false, true, "Ctrl+S"},
        {"Exportar CSV", "file-excel-2-fill.svg", "Exportar tabla a CSV", false, false, true},
        {"Importar", "import-fill.svg", "", false, false, true, "Ctrl+I"},
        {"Exportar", "export-fill.svg",
         "Exportar una copia del proyecto con el nombre, la carpeta y el formato (KML, KMZ, Shapefile, DXF, GeoJSON o "
         "GPX) que elija; el nombre y el formato del panel no cambian",
         false, false, true, "Ctrl+Shift+S"},
        {nullptr, nullptr, nullptr, false, false, false},
        {"Mostrar/Ocultar lienzo", "edit-box-fill.svg",
         "Mostrar u ocultar el lienzo de dibujo, la vista de las geometrías sin mapa (con «Usar mapa base (OSM)» "
         "desmarcado)",
         true, true, true},
        {"HTML", "code-box-fill.svg", "Generar resumen HTML con coordenadas, perímetro y área", false, false, true},
        {"Cuadro técnico", "",
         "Mostrar u ocultar el cuadro de datos técnicos: lados, distancias, azimuts, rumbos, ángulos internos y "
         "coordenadas",
         true, false, true},
        {"Simular", "", "Recargar vista de geometrías", false, false, true},
        {"Zoom +", "", "", false, false, true},
        {"Zoom -", "", "", false, false, true},
        {nullptr, nullptr, nullptr, false, false, false},
        {"Editar Geometrías", "edit-2-fill.svg", "Activar/desactivar modo de edición de geometrías", true, false, true},
        // Nothing to undo or redo yet.
        {"Deshacer", "undo.svg", "", false, false, false},
        {"Rehacer", "redo.svg", "", false, false, false},
        {"Añadir Vértice", "geo-fill.svg", "@", true, false, false},
        {"Aceptar Cambios", "check-square.svg", "@", false, false, false},
        {"Cancelar Cambios", "cross-square.svg", "@", false, false, false},
        {nullptr, nullptr, nullptr, false, false, false},
        {"Abrir en Google Maps", "map-location.svg",
         "Abrir en Google Maps el centroide (posición media) de las coordenadas", false, false, true},
        {nullptr, nullptr, nullptr, false, false, false},
        {"Modo claro", "", "", true, false, true},
        {nullptr, nullptr, nullptr, false, false, false},
        {"Configuraciones", "settings-2-fill.svg", "", false, false, true},
        {"Ayuda", "question-fill.svg", "", false, false, true, "F1"},
    };
    QToolBar* toolbar = toolbar_of(window);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("Principal"));
    EXPECT_EQ(window.toolBarArea(toolbar), Qt::TopToolBarArea);
    const QList<QAction*> actions = toolbar->actions();
    // The size is checked first so that the indexed loop never reads past the end of actions.
    ASSERT_EQ(actions.size(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        QAction* a = actions[int(i)];
        SCOPED_TRACE(i);
        if (!rows[i].text) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        const QString text = QString::fromUtf8(rows[i].text);
        EXPECT_EQ(a->text(), text);
        EXPECT_EQ(a->property("svg_filename").toString(), QString::fromUtf8(rows[i].icon));
        const QString tip = QString::fromUtf8(rows[i].tip);
        const QString key = QString::fromUtf8(rows[i].key);
        // Worked cases: "Nuevo" has an empty tip and key Ctrl+N, so it expects "Nuevo (Ctrl+N)";
        // "Añadir Vértice" has "@" and no key, so it expects needs_edit alone.
        QString expected_tip = tip == QStringLiteral("@") ? needs_edit : tip.isEmpty() ? text : tip;
        if (!key.isEmpty()) expected_tip += QStringLiteral(" (%1)").arg(key);
        EXPECT_EQ(a->toolTip(), expected_tip);
        EXPECT_EQ(a->isCheckable(), rows[i].checkable);
        EXPECT_EQ(a->isChecked(), rows[i].checked);
        EXPECT_EQ(a->isEnabled(), rows[i].enabled);
        // PortableText gives the same spelling on every platform; an empty key expects an empty
        // shortcut.
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), key);
        EXPECT_EQ(a->parent(), &window);
        // "Modo claro" records no svg file yet must still have an icon, the sun or moon drawn for
        // the theme; every other action has an icon exactly when a file is named.
        const bool has_icon = QString::fromUtf8(rows[i].icon).size() > 0 || text == QStringLiteral("Modo claro");
        EXPECT_EQ(!a->icon().isNull(), has_icon);
    }
    EXPECT_EQ(probe(window).action_edit()->text(), QStringLiteral("Editar Geometrías"));
    EXPECT_EQ(probe(window).action_modo()->text(), QStringLiteral("Modo claro"));
    EXPECT_EQ(probe(window).action_google_maps()->text(), QStringLiteral("Abrir en Google Maps"));
    EXPECT_EQ(probe(window).action_add_vertex()->text(), QStringLiteral("Añadir Vértice"));
}

// The buttons follow the history wherever it was made, as Ctrl+Z and Ctrl+Y do.
TEST_F(ShellTest, UndoAndRedoButtonsFollowTheHistoryAndNameTheStep) {
    // With the base map off, the canvas rather than the web view is in front when the window is
    // shown.
    probe(window).chk_mapbase()->setChecked(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolBar* toolbar = toolbar_of(window);
    // Clicks the toolbar's own button widget instead of triggering the action, so the user's path
    // is exercised; this needs the window exposed first.
    auto click = [&](QAction* action) { QTest::mouseClick(toolbar->widgetForAction(action), Qt::LeftButton); };
    // A button should be enabled exactly when its tip names a step: the bare "Deshacer" or
    // "Rehacer" means that side of the history is empty.
    auto expect_buttons = [&](const char* undo_tip, const char* redo_tip) {
        EXPECT_EQ(probe(window).action_undo()->toolTip(), QString::fromUtf8(undo_tip));
        EXPECT_EQ(probe(window).action_undo()->isEnabled(), QString::fromUtf8(undo_tip) != QStringLiteral("Deshacer"));
        EXPECT_EQ(probe(window).action_redo()->toolTip(), QString::fromUtf8(redo_tip));
        EXPECT_EQ(probe(window).action_redo()->isEnabled(), QString::fromUtf8(redo_tip) != QStringLiteral("Rehacer"));
    };
    ASSERT_FALSE(probe(window).state()._edit_mode);
    expect_buttons("Deshacer", "Rehacer");

    // commit_cell pushes a step named "Editar celda" onto the undo stack.
    probe(window).commit_cell(0, 1, QStringLiteral("500000"));
    expect_buttons("Deshacer: Editar celda", "Rehacer");
    const int rows_typed = probe(window).table()->rowCount();
    // add_row may leave an editor open on the new current cell; Escape closes it without
    // committing, so no further cell edit lands above "Añadir fila".
    probe(window).add_row();
    if (QWidget* editor = probe(window).table()->indexWidget(probe(window).table()->currentIndex()))
        QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(probe(window).table()->rowCount(), rows_typed + 1);
    expect_buttons("Deshacer: Añadir fila", "Rehacer");

    // The first undo takes back the added row and the second takes back the cell edit; the redo
    // then reapplies only the edit, leaving "Añadir fila" as the next redo.
    click(probe(window).action_undo());
    EXPECT_EQ(probe(window).table()->rowCount(), rows_typed);
    expect_buttons("Deshacer: Editar celda", "Rehacer: Añadir fila");
    click(probe(window).action_undo());
    EXPECT_EQ(probe(window).cell_text(0, 1), QString());
    expect_buttons("Deshacer", "Rehacer: Editar celda");
    click(probe(window).action_redo());
    EXPECT_EQ(probe(window).cell_text(0, 1), QStringLiteral("500000"));
    expect_buttons("Deshacer: Editar celda", "Rehacer: Añadir fila");

    // Edit mode coming and going leaves them to the history.
    probe(window).action_edit()->setChecked(true);
    expect_buttons("Deshacer: Editar celda", "Rehacer: Añadir fila");
    probe(window).action_edit()->setChecked(false);
    expect_buttons("Deshacer: Editar celda", "Rehacer: Añadir fila");

    // A new project starts a new history.
    probe(window).new_project();
    // new_project empties the history, so both buttons return to their bare names and are
    // disabled.
    expect_buttons("Deshacer", "Rehacer");
    window.hide();
}

// Each key runs its toolbar command; the scripted dialogs record what it opened.
TEST_F(ShellTest, ShortcutsRunTheirCommands) {
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* opened;  // title of the dialog or box the command shows first
    };
    // Ctrl+N comes last because it needs unsaved typing, and its Discard answer clears the table
    // that the final check reads.
    const Key keys[] = {
        {Qt::Key_O, Qt::ControlModifier, "Abrir Proyecto"},
        {Qt::Key_S, Qt::ControlModifier, "Seleccionar carpeta de proyecto"},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Exportar proyecto"},
        {Qt::Key_I, Qt::ControlModifier, "Importar Coordenadas o Geometrías"},
        {Qt::Key_F1, Qt::NoModifier, "Ayuda"},
        {Qt::Key_N, Qt::ControlModifier, "Cambios sin guardar"},
    };
    probe(window).chk_mapbase()->setChecked(false);
    window.show();
    window.activateWindow();
    // Shortcuts only fire in the active window; focusing the table sends the key press to a widget
    // inside it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    probe(window).table()->setFocus();

    // Gathers every title the scripted dialogs recorded: file dialogs, other dialogs and message
    // boxes. Comparing counts before and after each key shows what that key opened.
    auto opened = [&] {
        QStringList out;
        for (const auto& request : dialogs.file_requests) out << request.title;
        out << dialogs.dialog_titles << dialogs.titles();
        return out;
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.opened);
        const QStringList before = opened();
        if (k.key == Qt::Key_N) {
            // Unsaved typing, so "Nuevo" has something to ask about.
            probe(window).commit_cell(0, 1, QStringLiteral("500000"));
            dialogs.answers.enqueue(QMessageBox::Discard);
        } else {
            // Marking the history as saved lets each command go straight to its own dialog without
            // asking about unsaved changes first.
            probe(window).undo_stack()->setClean();  // nothing to ask about first
        }
        QTest::keyClick(&window, k.key, k.modifiers);
        const QStringList after = opened();
        // That one thing, and nothing else.
        ASSERT_EQ(after.size(), before.size() + 1) << after.join(QStringLiteral(" | ")).toStdString();
        // The new entry must be this key's title and not some other dialog that happened to open.
        EXPECT_EQ(after.count(QString::fromUtf8(k.opened)), before.count(QString::fromUtf8(k.opened)) + 1)
            << after.join(QStringLiteral(" | ")).toStdString();
    }
    // "Descartar" let "Nuevo" go on.
    EXPECT_EQ(probe(window).cell_text(0, 1), QString());
    window.hide();
}

TEST_F(ShellTest, CanvasActionShowsAndHidesTheCanvas) {
    probe(window).chk_mapbase()->setChecked(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(probe(window).canvas()->isVisible());
    probe(window).action_canvas()->trigger();
    EXPECT_FALSE(probe(window).canvas()->isVisible());
    probe(window).action_canvas()->trigger();
    EXPECT_TRUE(probe(window).canvas()->isVisible());
    window.hide();
}

TEST_F(ShellTest, NuevoResetsTheTableButKeepsTheChoices) {
    // Web Mercator relabels the coordinate headers; these labels are captured so the test can show
    // that new_project keeps them.
    probe(window).cb_coord_system()->setCurrentText(QStringLiteral("Web Mercator"));
    const QStringList headers_before = {probe(window).table_rows()->headerData(1, Qt::Horizontal).toString(),
                                        probe(window).table_rows()->headerData(2, Qt::Horizontal).toString()};
    probe(window).cb_zona()->setCurrentText(QStringLiteral("18"));
    // Rows with gaps and more than one line, so the reset to a single empty row is visible.
    probe(window).load_rows({{QStringLiteral("1"), QStringLiteral("500000"), QString()},
                       {QStringLiteral("2"), QString(), QString()},
                       {QStringLiteral("3"), QString(), QStringLiteral("4000000")}});
    probe(window).scene()->addEllipse(0, 0, 5, 5);
    probe(window).chk_punto()->setChecked(true);
    probe(window).chk_poligono()->setChecked(true);
    probe(window).le_nombre()->setText(QStringLiteral("parcela"));
    // Sets the import zone, hemisphere and imported-data flag, all of which new_project must
    // clear.
    probe(window).set_import_state(14, QStringLiteral("Norte"), true);

    probe(window).new_project();

    ASSERT_EQ(probe(window).table()->rowCount(), 1);
    EXPECT_EQ(probe(window).cell_text(0, 0), QStringLiteral("1"));
    EXPECT_EQ(probe(window).table_rows()->flags(probe(window).table_rows()->index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_EQ(probe(window).cell_text(0, 1), QString());
    EXPECT_TRUE(probe(window).scene()->items().isEmpty());
    EXPECT_FALSE(probe(window).chk_punto()->isChecked());
    EXPECT_FALSE(probe(window).chk_poligono()->isChecked());
    EXPECT_TRUE(probe(window).le_nombre()->text().isEmpty());
    EXPECT_FALSE(probe(window).state()._import_zone.has_value());
    EXPECT_FALSE(probe(window).state()._import_hemisphere.has_value());
    EXPECT_FALSE(probe(window).state()._has_imported_data);
    EXPECT_EQ(probe(window).cb_coord_system()->currentText(), QStringLiteral("Web Mercator"));
    EXPECT_EQ(probe(window).cb_zona()->currentText(), QStringLiteral("18"));
    EXPECT_EQ(probe(window).table_rows()->headerData(1, Qt::Horizontal).toString(), headers_before[0]);
    EXPECT_EQ(probe(window).table_rows()->headerData(2, Qt::Horizontal).toString(), headers_before[1]);
    EXPECT_TRUE(probe(window).chk_mapbase()->isChecked());
}

TEST_F(ShellTest, AbrirAsksForAFileOfAReadableFormatAndNamesOneItCannotRead) {
    probe(window).load_rows({{QStringLiteral("1"), QStringLiteral("500000"), QString()}});

    // The path does not exist, so reading fails and the error details must name it.
    dialogs.file_answers.enqueue(QStringLiteral("/tmp/no-existe-proyecto.kml"));
    action_named(window, QStringLiteral("Abrir"))->trigger();

    ASSERT_EQ(dialogs.file_requests.size(), 1);
    EXPECT_EQ(dialogs.file_requests[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs.file_requests[0].title, QStringLiteral("Abrir Proyecto"));
    EXPECT_EQ(dialogs.file_requests[0].filter, terravant::io::open_filter());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("message")).toString(), QStringLiteral("Error al abrir el proyecto"));
    EXPECT_TRUE(dialogs.errors[0].value(QStringLiteral("details")).toString().contains(QStringLiteral("/tmp/no-existe-proyecto.kml")));
    // A file that cannot be read leaves the table as it was.
    EXPECT_EQ(probe(window).cell_text(0, 1), QStringLiteral("500000"));

    // Cancelling the file dialog shows nothing.
    action_named(window, QStringLiteral("Abrir"))->trigger();
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(ShellTest, ClosingAlwaysThanksFirst) {
    window.show();
    EXPECT_TRUE(window.close());
    ASSERT_EQ(dialogs.messages.size(), 1);
    const auto& box = dialogs.messages[0];
    EXPECT_EQ(box.title, QStringLiteral("Gracias por usar Terravant"));
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.default_button, QMessageBox::Ok);
    EXPECT_EQ(box.format, Qt::RichText);
    const QStringList blocks = {
        QStringLiteral("<h3>¡Gracias por utilizar Terravant V.1.0 (Beta Tester)!</h3>"),
        QStringLiteral("<p>Tu participación en esta versión beta es muy valiosa para nosotros.</p>"),
        QStringLiteral("<p><b>Por favor, comparte tu opinión y sugerencias sobre el programa.</b></p>"),
        QStringLiteral("<hr>"),
        QStringLiteral("<b>Contacto:</b><br>📧 <a href=\"mailto:"),
        QStringLiteral("<b>Síguenos en redes sociales para recibir actualizaciones:</b><br>📘 <a href=\""),
        QStringLiteral(">Facebook - Norvale Consultoría</a>"),
        QStringLiteral("color: #666"),
        QStringLiteral("<i>Norvale Consultoría - Soluciones Geoespaciales</i>"),
    };
    // Each block is searched from where the previous one was found, so the blocks must appear in
    // this order. A block not found gives -1, which fails the check and leaves from unchanged, so
    // later blocks are still checked.
    int from = 0;
    for (const QString& block : blocks) {
        const int at = box.text.indexOf(block, from);
        EXPECT_GE(at, from) << block.toStdString();
        if (at >= 0) from = at;
    }
    // Exactly two horizontal rules separate the sections of the message.
    EXPECT_EQ(box.text.count(QStringLiteral("<hr>")), 2);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ShellTest, ThemesSwitchPaletteStyleSheetAndIconTint) {
    struct Role {
        QPalette::ColorRole role;
        const char* light;
        const char* dark;
    };
    // Expected hex colours of each palette role, light and then dark, compared through
    // QColor::name().
    const std::vector<Role> roles = {
        {QPalette::Window, "#ffffff", "#2b2b2b"},     {QPalette::Base, "#ffffff", "#2b2b2b"},
        {QPalette::WindowText, "#000000", "#ffffff"}, {QPalette::Text, "#000000", "#ffffff"},
        {QPalette::ButtonText, "#000000", "#ffffff"}, {QPalette::Button, "#f0f0f0", "#3b3b3b"},
        {QPalette::Highlight, "#308cc6", "#5a90ce"},  {QPalette::HighlightedText, "#ffffff", "#ffffff"},
    };
    QAction* nuevo = action_named(window, QStringLiteral("Nuevo"));
    // Checks one theme everywhere it shows: the application palette, the state flag, the
    // validator's flag, the action text, the icon tint, and the canvas style sheet, which stays
    // white in both themes.
    auto check = [&](bool dark) {
        const QPalette palette = QApplication::palette();
        for (const Role& r : roles)
            EXPECT_EQ(palette.color(r.role).name(), QString::fromLatin1(dark ? r.dark : r.light)) << r.role;
        EXPECT_EQ(probe(window).state()._modo_oscuro, dark);
        EXPECT_EQ(probe(window).coord_validator()->is_dark_mode, dark);
        EXPECT_EQ(probe(window).action_modo()->text(), dark ? QStringLiteral("Modo oscuro") : QStringLiteral("Modo claro"));
        const IconInk ink = ink_of(nuevo->icon());
        // More than 20% of 576 pixels, about 116, must be opaque so the icon really drew
        // something; a mean of black or white means the opaque ink was tinted to that one colour.
        EXPECT_GT(ink.opaque_share, 0.2);
        EXPECT_EQ(ink.mean, dark ? QColor(Qt::white) : QColor(Qt::black));
        const IconInk mode_ink = ink_of(probe(window).action_modo()->icon());
        EXPECT_GT(mode_ink.opaque_share, 0.1);
        EXPECT_EQ(mode_ink.mean, dark ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(probe(window).canvas()->styleSheet(),
                  QStringLiteral("background-color:white; border:1px solid #ccc; padding:8px;"));
    };

    check(false);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // The sun's coverage is kept so it can be compared with the dark theme's icon.
    const IconInk sun = ink_of(probe(window).action_modo()->icon());

    probe(window).action_modo()->setChecked(true);
    check(true);
    const QString sheet = qApp->styleSheet();
    for (const char* rule : {"QWidget { background-color: #2b2b2b; color: #ffffff; }",
                             "QPushButton:pressed { background-color: #2a2a2a; }",
                             "QScrollBar::handle:vertical { background: #555; min-height: 20px; border-radius: 5px; }",
                             "QHeaderView::section { background-color: #3b3b3b; color: #ffffff; border: 1px solid #444; padding: 4px; }"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(rule))) << rule;
    // The moon replaces the sun: a different silhouette.
    EXPECT_NE(std::abs(ink_of(probe(window).action_modo()->icon()).opaque_share - sun.opaque_share), 0.0);

    probe(window).action_modo()->setChecked(false);
    check(false);
    // Leaving dark mode must clear the application-wide style sheet, not just swap the palette.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

// Every control keeps a visible outline and state in both themes: the box of an
// unchecked check box and the arrow of a combo box stand out from what is behind them,
// and a checked box looks different from an unchecked one.
TEST_F(ShellTest, ControlsKeepTheirOutlineAndStateInBothThemes) {
    // The greatest lightness difference from the corner pixel within the left or right
    // `width` pixels of the widget's picture.
    auto contrast = [](QWidget* w, int width, bool right) {
        // The background is sampled at the top corner opposite the measured strip, so the
        // control's own outline is not taken as the background.
        const QImage image = w->grab().toImage();
        const int background = QColor(image.pixel(right ? 0 : image.width() - 1, 0)).lightness();
        int most = 0;
        // The right strip starts width pixels from the right edge; the inner bound keeps x inside
        // a widget narrower than width.
        const int x0 = right ? image.width() - width : 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x0 + width && x < image.width(); ++x)
                most = std::max(most, std::abs(QColor(image.pixel(x, y)).lightness() - background));
        return most;
    };
    // The left 18 pixels of the check box hold its indicator; QImage equality compares the pixels.
    auto indicator = [](QCheckBox* box) { return box->grab().toImage().copy(0, 0, 18, box->height()); };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        probe(window).apply_theme(dark);
        QCheckBox* box = probe(window).chk_punto();
        box->setChecked(false);
        // Lightness runs from 0 to 255, and the outline must differ from the background by at
        // least 45.
        EXPECT_GE(contrast(box, 18, false), 45) << "the unchecked box's outline";
        const QImage unchecked = indicator(box);
        box->setChecked(true);
        EXPECT_NE(indicator(box), unchecked) << "checked looks like unchecked";
        box->setChecked(false);
        EXPECT_GE(contrast(probe(window).cb_zona(), 22, true), 45) << "the combo box's arrow";
        // Reads as: link lightness is above 128 exactly in the dark theme, so links stay readable
        // on either background.
        EXPECT_NE(QApplication::palette().color(QPalette::Link).lightness() > 128, !dark) << "links readable";
    }
    // Palette and style sheet belong to the application and outlive this window, so light is
    // restored for the tests that follow.
    probe(window).apply_theme(false);
}

TEST_F(ShellTest, ThemeCallDoesNotTouchTheActionCheckState) {
    // apply_theme changes the look and the state flag but leaves the toolbar action unchecked; the
    // theme is reset afterwards because it is application-wide.
    probe(window).apply_theme(true);
    EXPECT_FALSE(probe(window).action_modo()->isChecked());
    EXPECT_TRUE(probe(window).state()._modo_oscuro);
    probe(window).apply_theme(false);
}

class IconFolderTest : public ::testing::Test {
protected:
    // Logging goes to a temporary folder whose terravant.log the tests read. Every icon is copied
    // into a second temporary folder, and the resource directory is pointed at it, so a test can
    // delete or break one file without touching the real resources.
    void SetUp() override {
        ASSERT_TRUE(logs.isValid());
        terravant::utils::setup_logging(logs.path());
        const QString real = terravant::utils::resource_dir();
        ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/icons")));
        for (const QString& name : QDir(real + QStringLiteral("/icons")).entryList(QDir::Files))
            QFile::copy(real + QStringLiteral("/icons/") + name, folder.path() + QStringLiteral("/icons/") + name);
        terravant::utils::set_resource_dir_override(folder.path());
    }
    // Clearing the override sends later tests back to the real resource directory.
    void TearDown() override { terravant::utils::set_resource_dir_override(QString()); }

    QTemporaryDir logs;
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
};

TEST_F(IconFolderTest, MissingIconIsLoggedAndOnlyThatActionLosesItsIcon) {
    // The file is removed before the window is built, so the window loads its icons from the
    // altered folder.
    ASSERT_TRUE(QFile::remove(folder.path() + QStringLiteral("/icons/undo.svg")));
    MainWindow window;
    EXPECT_TRUE(probe(window).action_undo()->icon().isNull());
    EXPECT_FALSE(probe(window).action_redo()->icon().isNull());
    const QString log = read_file(logs.path() + QStringLiteral("/terravant.log"));
    // The log line reads " - logger - LEVEL - message" and carries the full path of the icon file.
    EXPECT_TRUE(log.contains(QStringLiteral(" - ui.main_window - WARNING - Icon not found: ") + folder.path() +
                             QStringLiteral("/icons/undo.svg")));
}

TEST_F(IconFolderTest, BrokenSvgGivesATransparentIcon) {
    QFile broken(folder.path() + QStringLiteral("/icons/redo.svg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("<svg this is not svg");
    broken.close();
    MainWindow window;
    // An unparsable svg still gives an icon, but it draws no opaque pixel, while its neighbour
    // draws normally.
    EXPECT_EQ(ink_of(probe(window).action_redo()->icon()).opaque_share, 0.0);
    EXPECT_GT(ink_of(probe(window).action_undo()->icon()).opaque_share, 0.1);
}

// Only icons were copied into the override folder, so the map page is absent and loadFinished
// reports false; the spy waits up to 20 seconds for it.
TEST_F(IconFolderTest, MissingMapPageIsLoggedAndTheCanvasStaysUsable) {
    MainWindow window;
    QSignalSpy loaded(probe(window).web_view(), &QWebEngineView::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_FALSE(loaded.first().at(0).toBool());
    // QTRY_VERIFY polls, because the log line may be written after the signal arrives.
    QTRY_VERIFY(read_file(logs.path() + QStringLiteral("/terravant.log"))
                    .contains(QStringLiteral(" - ui.main_window - ERROR - Failed to load web page")));
    // Turning the base map off still brings the canvas to the front, and its scene accepts new
    // items.
    probe(window).chk_mapbase()->setChecked(false);
    EXPECT_EQ(probe(window).stack()->currentWidget(), probe(window).canvas());
    probe(window).scene()->addEllipse(0, 0, 10, 10);
    EXPECT_EQ(probe(window).scene()->items().size(), 1);
}

}  // namespace
