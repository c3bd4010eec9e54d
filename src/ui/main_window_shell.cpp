// Window construction, toolbar, "Nuevo", "Abrir", the close message and the themes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStackedLayout>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <iostream>

#include "constants.h"
#include "core/coordinate_manager.h"
#include "io/registry.h"
#include "ui/canvas_scene.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/technical_table_view.h"
#include "ui/measurement_panel.h"
#include "ui/validation_delegate.h"
#include "ui/web_bridge.h"
#include "ui/web_page.h"
#include "utils/logger.h"
#include "utils/resources.h"

namespace terravant::ui {

namespace {

// The logger is looked up once and kept in a function-local static reference.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

// The dark theme's application-wide style sheet. %ICONS% is replaced with the resource icons
// folder in _toggle_modo, because url() needs the real path.
const char* const kDarkStyleSheet = R"(
QWidget { background-color: #2b2b2b; color: #ffffff; }
QComboBox { background-color: #3b3b3b; color: #ffffff; border: 1px solid #555; padding: 4px; border-radius: 3px; }
QComboBox::drop-down { border: 0px; background-color: #3b3b3b; width: 18px; }
QComboBox::down-arrow { image: url(%ICONS%/arrow-down-light.svg); width: 10px; height: 10px; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #b0b0b0; border-radius: 2px; background-color: #3b3b3b; }
QCheckBox::indicator:hover { border-color: #ffffff; }
QCheckBox::indicator:checked { background-color: #5a90ce; border-color: #9cc2ee; image: url(%ICONS%/check-light.svg); }
QCheckBox::indicator:disabled { border-color: #666666; }
QComboBox QAbstractItemView { background-color: #3b3b3b; color: #ffffff; selection-background-color: #5a90ce; }
QLineEdit { background-color: #3b3b3b; color: #ffffff; border: 1px solid #555; border-radius: 3px; padding: 4px; }
QTableView { background-color: #2b2b2b; color: #ffffff; gridline-color: #444; border: 1px solid #555; }
QHeaderView::section { background-color: #3b3b3b; color: #ffffff; border: 1px solid #444; padding: 4px; }
QPushButton { background-color: #3b3b3b; color: #ffffff; border: 1px solid #555; border-radius: 3px; padding: 5px 10px; }
QPushButton:hover { background-color: #4b4b4b; }
QPushButton:pressed { background-color: #2a2a2a; }
QLabel, QCheckBox { color: #ffffff; }
QGroupBox { border: 1px solid #555; margin-top: 1.1em; color: #ffffff; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 3px; }
QScrollBar:vertical { border: none; background: #2b2b2b; width: 10px; margin: 0px; }
QScrollBar::handle:vertical { background: #555; min-height: 20px; border-radius: 5px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
)";

// Both values are HTML-escaped before they go into the markup. %1 appears twice, and arg fills
// both places, so the address is both the mailto target and the visible text.
QString close_message_html() {
    const QString email = constants::CONTACT_EMAIL.toHtmlEscaped();
    const QString facebook = constants::FACEBOOK_URL.toHtmlEscaped();
    return QStringLiteral(
               "<h3>¡Gracias por utilizar Terravant V.1.0 (Beta Tester)!</h3>"
               "<p>Tu participación en esta versión beta es muy valiosa para nosotros.</p>"
               "<p><b>Por favor, comparte tu opinión y sugerencias sobre el programa.</b></p>"
               "<hr>"
               "<p><b>Contacto:</b><br>📧 <a href=\"mailto:%1\">%1</a></p>"
               "<p><b>Síguenos en redes sociales para recibir actualizaciones:</b><br>"
               "📘 <a href=\"%2\">Facebook - Norvale Consultoría</a></p>"
               "<hr>"
               "<p style=\"color: #666;\"><i>Norvale Consultoría - Soluciones Geoespaciales</i></p>")
        .arg(email, facebook);
}

}  // namespace

// The order of steps matters here. The undo stack exists before the toolbar connects to it. The
// widgets exist before the toolbar and the theme use them. Settings are restored last, when every
// widget and handler is in place.
MainWindow::MainWindow() {
    // 1. Title and window icon.
    setWindowTitle(QStringLiteral("Norvale Consultoría - Terravant V.1.0 (Beta Tester)"));
    // The window icon is set only when the logo file exists; otherwise the default icon stays.
    const QString logo = utils::resource_dir() + QStringLiteral("/icons/norvale_logo.png");
    if (QFileInfo::exists(logo)) setWindowIcon(QIcon(logo));

    // 2. State fields (the rest have their initial values in the class).
    _prev_coord_system = QStringLiteral("UTM");
    // Parented to the window, and created before _create_toolbar, which connects the undo and redo
    // actions and their state to it.
    undo_stack = new QUndoStack(this);
    // Each step keeps only the rows it changed; a bound on the count keeps a long day's
    // history (100,000 typed cells) to a few megabytes.
    undo_stack->setUndoLimit(1000);
    // The title marks unsaved changes: anything done since the last save, export or import.
    connect(undo_stack, &QUndoStack::cleanChanged, this, [this](bool clean) {
        // cleanChanged reports whether the stack is at its clean index. The title gets " *" while
        // it is not, and loses it again after a save, or after an undo back to that index.
        const QString title = QStringLiteral("Norvale Consultoría - Terravant V.1.0 (Beta Tester)");
        setWindowTitle(clean ? title : title + QStringLiteral(" *"));
    });
    // The clock gives seconds since the epoch with millisecond precision, for example 1500 ms
    // gives 1.5.
    _clock = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };

    // Failures shown with the styled error dialog go through the same seam as every box.
    set_error_dialog_runner([](QWidget* parent, const QVariantMap& info) {
        // The styled error dialog goes through dialogs(), like every other message box.
        return dialogs().error(parent, info);
    });

    // The toolbar comes after the widgets because its handlers and the theme refer to them.
    _build_ui();
    _create_toolbar();
    // Sets the light palette and _modo_oscuro to false. Its _save_settings call writes nothing
    // yet, because _settings_restored is still false.
    _toggle_modo(false);
    // Already connected to _toggle_mapbase in _build_ui, so this runs that handler. The value is a
    // default that stored settings can override.
    chk_mapbase->setChecked(true);
    // After this, stored choices are applied, and every later change of the boxes is written.
    _restore_settings();
}

MainWindow::~MainWindow() {
    // Children still signalling while QObject deletes them (the undo stack clears itself)
    // would call into a window that is no longer one.
    if (undo_stack) undo_stack->disconnect(this);
    // The view and its model read table_model, which goes before the child widgets do.
    delete table;
    // The pointer is cleared once the view is deleted, so no later code in the window can reach it
    // through this member.
    table = nullptr;
    // The view is deleted before its row model, which reads table_model.
    delete table_rows;
    table_rows = nullptr;
}

// The left column of controls gets stretch 1 and the right views get stretch 2, so the right side
// takes about two thirds of the width.
void MainWindow::_build_ui() {
    auto* central = new QWidget(this);
    auto* main_layout = new QHBoxLayout(central);

    auto* control = new QVBoxLayout();

    auto* cs_row = new QHBoxLayout();
    cs_row->addWidget(new QLabel(QStringLiteral("Sistema de Coordenadas:"), central));
    cb_coord_system = new QComboBox(central);
    // These fixed entries come first. Their exact texts are what settings store and what choose
    // and _show_system_entry match.
    cb_coord_system->addItems({QStringLiteral("UTM"), QStringLiteral("Geographic (Decimal Degrees)"),
                               QStringLiteral("Geographic (DMS)"), QStringLiteral("Web Mercator")});
    // A country's official grid, chosen in NationalSystemDialog (main_window_national.cpp).
    cb_coord_system->addItem(national_entry_text(), kChooseNational);
    // The box with the chooser entry that was added last.
    cs_row->addWidget(cb_coord_system);
    control->addLayout(cs_row);

    hz_layout = new QHBoxLayout();
    lbl_hemisferio = new QLabel(QStringLiteral("Hemisferio:"), central);
    cb_hemisferio = new QComboBox(central);
    cb_hemisferio->addItems({QStringLiteral("Norte"), QStringLiteral("Sur")});
    lbl_zona = new QLabel(QStringLiteral("Zona UTM:"), central);
    cb_zona = new QComboBox(central);
    // Zones 1 to 60 as plain numbers; a stored zone is matched through QString::number.
    for (int zone = 1; zone <= 60; ++zone) cb_zona->addItem(QString::number(zone));
    hz_layout->addWidget(lbl_hemisferio);
    hz_layout->addWidget(cb_hemisferio);
    hz_layout->addWidget(lbl_zona);
    hz_layout->addWidget(cb_zona);
    control->addLayout(hz_layout);
    // Until the first choice: every figure depends on these two boxes, and zone 1 Norte
    // is nobody's data.
    lbl_zone_hint = new QLabel(QStringLiteral("Elija la zona UTM y el hemisferio de sus datos"), central);
    // The object name lets the label's own style sheet target it alone. That sheet, set on the
    // widget itself, keeps the warning colours under the dark application sheet too.
    lbl_zone_hint->setObjectName(QStringLiteral("zone_hint"));
    lbl_zone_hint->setWordWrap(true);
    lbl_zone_hint->setStyleSheet(QStringLiteral("QLabel#zone_hint { color: #5c4300; background-color: #fff3cd; "
                                                "border: 1px solid #d9a300; border-radius: 3px; padding: 3px 6px; }"));
    // Hidden until _update_zone_hint decides, once the stored settings are known.
    lbl_zone_hint->hide();
    control->addWidget(lbl_zone_hint);

    // table_rows adapts the window's table_model to the view. It is parented to the window, not to
    // the view.
    table_rows = new CoordTableModel(table_model, this);
    table = new CoordTable(central);
    table->setModel(table_rows);
    // Rows of one height: the view places a million rows without asking each one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The ID column fits its content, and the two coordinate columns share the rest of the width.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    // One delegate validates columns 1 and 2. It starts as UTM Norte, which matches the boxes'
    // first entries.
    coord_validator = new CoordinateValidationDelegate(table);
    coord_validator->set_coordinate_system(QStringLiteral("UTM"), QStringLiteral("Norte"));
    // Reads the model's zone on each call, so later set_zone calls reach the validator without
    // setting it again.
    coord_validator->zone_source = [this] { return table_model.zone(); };
    table->setItemDelegateForColumn(1, coord_validator);
    table->setItemDelegateForColumn(2, coord_validator);
    // Single cells, not whole rows, and extended ranges for the copy, paste and delete keys below.
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // CustomContextMenu makes the view emit customContextMenuRequested, which _show_table_menu
    // handles.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    control->addWidget(table);

    auto* heading = new QLabel(QStringLiteral("📏 Configuración Mediciones"), central);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt; margin-top: 10px;"));
    control->addWidget(heading);

    auto* units_row = new QHBoxLayout();
    units_row->addWidget(new QLabel(QStringLiteral("Unidades:"), central));
    // Unit names as they are stored in settings and matched by exact text.
    cb_units = new QComboBox(central);
    cb_units->addItems({QStringLiteral("Métricas"), QStringLiteral("Imperiales")});
    units_row->addWidget(cb_units);
    // UTM grid figures differ from the ellipsoid by the grid scale (-0.04 % to +0.17 %
    // inside a zone); a surveyor may need either.
    chk_geodesic = new QCheckBox(QStringLiteral("Medidas geodésicas"), central);
    // The tool tip says what the box switches: length, perimeter and area on the ellipsoid instead
    // of the UTM grid.
    chk_geodesic->setToolTip(QStringLiteral("Longitud, perímetro y área sobre el elipsoide WGS 84 en lugar "
                                            "de la cuadrícula UTM"));
    units_row->addWidget(chk_geodesic);
    control->addLayout(units_row);

    auto* geom_row = new QHBoxLayout();
    geom_row->addWidget(new QLabel(QStringLiteral("Geometría:"), central));
    // The three geometry kinds. Each toggle redraws through the handler connected below.
    chk_punto = new QCheckBox(QStringLiteral("Punto"), central);
    chk_polilinea = new QCheckBox(QStringLiteral("Polilínea"), central);
    chk_poligono = new QCheckBox(QStringLiteral("Polígono"), central);
    geom_row->addWidget(chk_punto);
    geom_row->addWidget(chk_polilinea);
    geom_row->addWidget(chk_poligono);
    control->addLayout(geom_row);

    // The base-map box. Its toggle switches between the canvas and the map page through
    // _toggle_mapbase.
    chk_mapbase = new QCheckBox(QStringLiteral("Usar mapa base (OSM)"), central);
    control->addWidget(chk_mapbase);

    auto* project_row = new QHBoxLayout();
    project_row->addWidget(new QLabel(QStringLiteral("Proyecto:"), central));
    le_nombre = new QLineEdit(central);
    // textEdited fires only for the user's typing, not for setText, so a name filled in by code
    // does not set _name_typed.
    connect(le_nombre, &QLineEdit::textEdited, this, [this] { _name_typed = true; });
    project_row->addWidget(le_nombre);
    project_row->addWidget(new QLabel(QStringLiteral("Formato:"), central));
    cb_format = new QComboBox(central);
    // The registry's writable formats come first, and ".csv" is appended last.
    cb_format->addItems(io::writable_extensions());
    // The table itself, as "Exportar CSV" writes it.
    cb_format->addItem(QStringLiteral(".csv"));
    project_row->addWidget(cb_format);
    control->addLayout(project_row);

    auto* save_row = new QHBoxLayout();
    save_row->addStretch();
    auto* btn_folder = new QPushButton(QStringLiteral("Seleccionar carpeta"), central);
    save_row->addWidget(btn_folder);
    control->addLayout(save_row);

    main_layout->addLayout(control, 1);

    // Right side: canvas and map page, stacked.
    auto* view_container = new QWidget(central);
    // The canvas and the map page share one place, and only the current one is shown.
    stack = new QStackedLayout(view_container);

    // The scene is created without a parent and then given the canvas as parent, so it is deleted
    // with the canvas.
    scene = new CanvasScene();
    canvas = new CanvasView(scene, view_container);
    scene->setParent(canvas);
    canvas->setRenderHint(QPainter::Antialiasing);
    canvas->setMinimumSize(400, 300);
    canvas->setStyleSheet(QStringLiteral("background-color:white; border:1px solid #ccc; padding:8px;"));
    // No scroll bars; dragging pans the view with the hand cursor.
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setDragMode(QGraphicsView::ScrollHandDrag);

    web_view = new QWebEngineView(view_container);
    // The page and the bridge are parented to the window, not to the view.
    web_page = new TerravantWebPage(this);
    web_view->setPage(web_page);
    web_bridge = new WebBridge(this);
    web_channel = new QWebChannel(this);
    // The bridge is published under the name "pyBridge". The page's script has to use that exact
    // name to reach web_bridge.
    web_channel->registerObject(QStringLiteral("pyBridge"), web_bridge);
    web_page->setWebChannel(web_channel);
    logger().info(QStringLiteral("QWebChannel configured with pyBridge"));
    // Lets the page loaded from a local file fetch remote URLs, which local content otherwise
    // can't.
    web_view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    web_view->load(QUrl::fromLocalFile(utils::resource_dir() + QStringLiteral("/map_base.html")));
    // Runs after each load of the page, including this first one.
    connect(web_view, &QWebEngineView::loadFinished, this, &MainWindow::_on_webpage_loaded);

    stack->addWidget(canvas);
    stack->addWidget(web_view);
    // The canvas is in front at start.
    stack->setCurrentWidget(canvas);
    auto* right = new QVBoxLayout();
    right->addWidget(view_container, 1);
    measurement_panel = new MeasurementPanel(central);
    right->addWidget(measurement_panel);
    main_layout->addLayout(right, 2);

    setCentralWidget(central);
    setStatusBar(new QStatusBar(this));
    // A permanent widget stays on the bar while temporary messages come and go. It stays hidden
    // until _update_system_notice has a notice to show.
    lbl_system_notice = new QLabel(this);
    lbl_system_notice->setObjectName(QStringLiteral("system_notice"));
    lbl_system_notice->setStyleSheet(QStringLiteral("color: #b35900;"));
    lbl_system_notice->hide();
    statusBar()->addPermanentWidget(lbl_system_notice);

    // Signals last, so building the widgets runs no handler.
    connect(cb_coord_system, &QComboBox::currentIndexChanged, this,
            [this](int) { _on_coord_system_changed(); });
    // Zone and hemisphere share one handler.
    connect(cb_hemisferio, &QComboBox::currentIndexChanged, this,
            [this](int) { _on_zone_hemisphere_changed(); });
    connect(cb_zona, &QComboBox::currentIndexChanged, this,
            [this](int) { _on_zone_hemisphere_changed(); });
    connect(coord_validator, &CoordinateValidationDelegate::validationChanged, this,
            &MainWindow::_on_validation_changed);
    // Redraws follow the model's cell_committed, which is emitted for a committed cell.
    connect(table_rows, &CoordTableModel::cell_committed, this, &MainWindow::_on_cell_changed);
    connect(table, &QTableView::clicked, this,
            [this](const QModelIndex& index) { _on_cell_clicked(index.row(), index.column()); });
    connect(table, &QWidget::customContextMenuRequested, this, &MainWindow::_show_table_menu);
    connect(cb_units, &QComboBox::currentIndexChanged, this, [this](int) { _on_unit_changed(); });
    connect(chk_geodesic, &QCheckBox::toggled, this, [this](bool) { _on_unit_changed(); });
    // Ticking a geometry box redraws at once, like a committed cell.
    for (QCheckBox* box : {chk_punto, chk_polilinea, chk_poligono})
        connect(box, &QCheckBox::toggled, this, [this](bool) {
            // Skipped in edit mode, where the drawn geometry is being edited.
            if (!_edit_mode) _refresh();
        });
    connect(chk_mapbase, &QCheckBox::toggled, this, &MainWindow::_toggle_mapbase);
    // "Seleccionar carpeta" runs the same save as "Guardar".
    connect(btn_folder, &QPushButton::clicked, this, [this] { _on_guardar(); });

    // The model starts as the widget does: one empty row with ID "1", in the boxes' zone.
    try {
        // The starting zone is parsed from the boxes, which show zone 1 Norte at this point. If
        // parsing throws invalid_argument, a default UtmZone is used.
        table_rows->reset({}, utils::CoordinateSystemType::UTM,
                          core::parse_utm_zone(cb_zona->currentText(), cb_hemisferio->currentText()));
    } catch (const std::invalid_argument&) {
        table_rows->reset({}, utils::CoordinateSystemType::UTM, core::UtmZone{});
    }
    // Loads an empty set of rows into the window.
    _load_rows({});

    // The keys every desktop program has. Undo and redo work anywhere in the window; a
    // cell editor or a line edit keeps its own.
    auto shortcut = [this](QWidget* owner, const QList<QKeySequence>& keys, Qt::ShortcutContext context,
                           auto slot) {
        // Each action is owned by and added to its owner widget. WindowShortcut fires anywhere in
        // the window, while WidgetShortcut fires only when the table has focus, so an open cell
        // editor or line edit keeps its own copy and paste.
        auto* action = new QAction(owner);
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        owner->addAction(action);
        connect(action, &QAction::triggered, this, slot);
    };
    shortcut(this, {QKeySequence::Undo}, Qt::WindowShortcut, [this] { _undo(); });
    // Redo answers both Ctrl+Y and Ctrl+Shift+Z.
    shortcut(this, {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
             Qt::WindowShortcut, [this] { _redo(); });
    shortcut(table, {QKeySequence::Copy}, Qt::WidgetShortcut, [this] { _copy_selection(); });
    shortcut(table, {QKeySequence::Paste}, Qt::WidgetShortcut, [this] { _paste_to_table(); });
    // Delete clears the selected cells only while the table has focus.
    shortcut(table, {QKeySequence(Qt::Key_Delete)}, Qt::WidgetShortcut, [this] { _delete_selected_cells(); });
}

void MainWindow::_create_toolbar() {
    auto* toolbar = new QToolBar(QStringLiteral("Principal"), this);
    addToolBar(Qt::TopToolBarArea, toolbar);

    // Each toolbar action is built here. A null icon_file gives a text-only action. A key also
    // adds the action to the window and puts the key in the tool tip.
    auto add = [&](const char* icon_file, const QString& text, const QString& tip,
                   const QKeySequence& key = QKeySequence()) {
        auto* action = new QAction(text, this);
        if (icon_file) {
            const QString file = QString::fromUtf8(icon_file);
            action->setIcon(_icono(file));
            // The file name kept on the action lets _update_icons retint it when the theme
            // changes.
            action->setProperty("svg_filename", file);
        }
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // A tool tip of our own hides the key Qt would otherwise never show either.
            action->setToolTip(QStringLiteral("%1 (%2)").arg(tip.isEmpty() ? text : tip,
                                                             key.toString(QKeySequence::NativeText)));
            // Also on the window: the keys keep working with the toolbar hidden.
            addAction(action);
        } else if (!tip.isEmpty()) {
            action->setToolTip(tip);
        }
        toolbar->addAction(action);
        return action;
    };
    // Tool tip for the actions that stay disabled until edit mode.
    const QString needs_edit = QStringLiteral("Presione el botón de edición para habilitar");

    // "Nuevo" runs only after _confirm_discard has let the unsaved changes go or saved them.
    connect(add("file-fill.svg", QStringLiteral("Nuevo"), {}, QKeySequence(Qt::CTRL | Qt::Key_N)), &QAction::triggered, this, [this] {
        if (_confirm_discard()) _on_new();
    });
    connect(add("folder-open-fill.svg", QStringLiteral("Abrir"), {}, QKeySequence(Qt::CTRL | Qt::Key_O)), &QAction::triggered, this,
            [this] { _on_open(); });
    connect(add("save-3-fill.svg", QStringLiteral("Guardar"),
                QStringLiteral("Guardar el proyecto en la carpeta que elija, con el nombre y el formato del panel "
                               "(Proyecto, Formato)"),
                QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this,
            [this] { _on_guardar(); });
    connect(add("file-excel-2-fill.svg", QStringLiteral("Exportar CSV"),
                QStringLiteral("Exportar tabla a CSV")),
            &QAction::triggered, this, [this] { _export_csv(); });
    connect(add("import-fill.svg", QStringLiteral("Importar"), {}, QKeySequence(Qt::CTRL | Qt::Key_I)), &QAction::triggered, this,
            [this] { _on_import(); });
    connect(add("export-fill.svg", QStringLiteral("Exportar"),
                QStringLiteral("Exportar una copia del proyecto con el nombre, la carpeta y el formato (KML, KMZ, "
                               "Shapefile, DXF, GeoJSON o GPX) que elija; el nombre y el formato del panel no cambian"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
            &QAction::triggered, this,
            [this] { _on_export(); });
    toolbar->addSeparator();

    // Checkable and checked at start, with the canvas visible.
    action_canvas = add("edit-box-fill.svg", QStringLiteral("Mostrar/Ocultar lienzo"),
                        QStringLiteral("Mostrar u ocultar el lienzo de dibujo, la vista de las geometrías sin mapa "
                                       "(con «Usar mapa base (OSM)» desmarcado)"));
    action_canvas->setCheckable(true);
    action_canvas->setChecked(true);
    connect(action_canvas, &QAction::toggled, this, [this](bool on) {
        // Hides or shows the canvas widget itself. A message is shown only when the map page is in
        // front.
        canvas->setVisible(on);
        // With the map in front the canvas is out of sight: a click would seem to do nothing.
        if (stack->currentWidget() != canvas)
            statusBar()->showMessage(on ? QStringLiteral("Lienzo visible al desmarcar «Usar mapa base (OSM)»")
                                        : QStringLiteral("Lienzo oculto"),
                                     4000);
    });
    connect(add("code-box-fill.svg", QStringLiteral("HTML"),
                QStringLiteral("Generar resumen HTML con coordenadas, perímetro y área")),
            &QAction::triggered, this, [this] { _on_export_html(); });
    // The dock brings its own toggle action. It is added directly, so it gets no svg_filename from
    // add.
    technical_dock = new TechnicalTableDock(this);
    toolbar->addAction(technical_dock->toggle_action);
    // Text-only actions, with no icon to retint.
    connect(add(nullptr, QStringLiteral("Simular"), QStringLiteral("Recargar vista de geometrías")),
            &QAction::triggered, this, [this] { _on_simular(); });
    connect(add(nullptr, QStringLiteral("Zoom +"), {}), &QAction::triggered, this,
            [this] { _on_zoom_in(); });
    connect(add(nullptr, QStringLiteral("Zoom -"), {}), &QAction::triggered, this,
            [this] { _on_zoom_out(); });
    toolbar->addSeparator();

    action_edit = add("edit-2-fill.svg", QStringLiteral("Editar Geometrías"),
                      QStringLiteral("Activar/desactivar modo de edición de geometrías"));
    action_edit->setCheckable(true);
    // Edit mode is entered and left through this toggle.
    connect(action_edit, &QAction::toggled, this, &MainWindow::_toggle_edit_mode);
    // Undo and redo belong to the whole table, as Ctrl+Z and Ctrl+Y do, not to edit mode.
    action_undo = add("undo.svg", QStringLiteral("Deshacer"), {});
    // Undo and redo go straight to the stack and do not depend on edit mode.
    connect(action_undo, &QAction::triggered, undo_stack, &QUndoStack::undo);
    action_redo = add("redo.svg", QStringLiteral("Rehacer"), {});
    connect(action_redo, &QAction::triggered, undo_stack, &QUndoStack::redo);
    // Both signals refresh the enabled state and the tool tips. The direct call below sets them
    // for the empty stack at start.
    connect(undo_stack, &QUndoStack::indexChanged, this, &MainWindow::_update_undo_actions);
    connect(undo_stack, &QUndoStack::cleanChanged, this, &MainWindow::_update_undo_actions);
    _update_undo_actions();
    // Add vertex, accept and cancel start disabled; their tool tip says edit mode enables them.
    action_add_vertex = add("geo-fill.svg", QStringLiteral("Añadir Vértice"), needs_edit);
    action_add_vertex->setCheckable(true);
    action_add_vertex->setEnabled(false);
    connect(action_add_vertex, &QAction::triggered, this, &MainWindow::_on_add_vertex);
    action_accept = add("check-square.svg", QStringLiteral("Aceptar Cambios"), needs_edit);
    action_accept->setEnabled(false);
    connect(action_accept, &QAction::triggered, this, [this] { _on_accept_changes(); });
    action_cancel = add("cross-square.svg", QStringLiteral("Cancelar Cambios"), needs_edit);
    action_cancel->setEnabled(false);
    connect(action_cancel, &QAction::triggered, this, [this] { _on_cancel_changes(); });
    toolbar->addSeparator();

    action_google_maps = add("map-location.svg", QStringLiteral("Abrir en Google Maps"),
                             QStringLiteral("Abrir en Google Maps el centroide (posición media) de las coordenadas"));
    connect(action_google_maps, &QAction::triggered, this, [this] { _on_open_google_maps(); });
    toolbar->addSeparator();

    // The theme action follows the theme itself, so it records no file name.
    action_modo = new QAction(_icono(QStringLiteral("sun-fill.svg")), QStringLiteral("Modo claro"), this);
    // Built without add, so it has no svg_filename, and _update_icons leaves the sun or moon that
    // _toggle_modo chooses.
    action_modo->setCheckable(true);
    toolbar->addAction(action_modo);
    // Also runs when _apply_stored_settings sets the stored theme with setChecked.
    connect(action_modo, &QAction::toggled, this, &MainWindow::_toggle_modo);
    toolbar->addSeparator();

    connect(add("settings-2-fill.svg", QStringLiteral("Configuraciones"), {}), &QAction::triggered,
            this, [this] { _on_settings(); });
    connect(add("question-fill.svg", QStringLiteral("Ayuda"), {}, QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [this] { _on_help(); });
}

// Acts only the first time. It sets the flag, hides the hint and writes the flag to settings.
void MainWindow::_mark_zone_chosen() {
    if (_zone_chosen) return;
    _zone_chosen = true;
    _update_zone_hint();
    _save_settings();
}

void MainWindow::_update_zone_hint() {
    // The boxes are hidden outside UTM; the hint waits for them.
    const bool show = !_zone_chosen && !cb_zona->isHidden();
    lbl_zone_hint->setVisible(show);
    const QString frame = show ? QStringLiteral("QComboBox { border: 2px solid #d9a300; border-radius: 3px; "
                                                "padding: 2px 6px; }")
                               : QString();
    // An empty string clears the frame from both boxes.
    cb_zona->setStyleSheet(frame);
    cb_hemisferio->setStyleSheet(frame);
}

void MainWindow::_update_undo_actions() {
    const bool can_undo = undo_stack->canUndo();
    const bool can_redo = undo_stack->canRedo();
    const QString undo_text = undo_stack->undoText();
    const QString redo_text = undo_stack->redoText();
    action_undo->setEnabled(can_undo);
    // The tool tip names the command, as in "Deshacer: <text>", only when there is one with text.
    action_undo->setToolTip(can_undo && !undo_text.isEmpty() ? QStringLiteral("Deshacer: ") + undo_text
                                                             : QStringLiteral("Deshacer"));
    action_redo->setEnabled(can_redo);
    action_redo->setToolTip(can_redo && !redo_text.isEmpty() ? QStringLiteral("Rehacer: ") + redo_text
                                                             : QStringLiteral("Rehacer"));
}

// Resets the table, the history, the drawing, the geometry boxes, the name, the folder and the
// import state. The coordinate system and zone boxes stay as they are.
void MainWindow::_on_new() {
    _load_rows({});
    // A new project starts a new history.
    undo_stack->clear();
    scene->clear();
    chk_punto->setChecked(false);
    chk_polilinea->setChecked(false);
    chk_poligono->setChecked(false);
    le_nombre->clear();
    _name_typed = false;
    _project_folder.clear();
    _import_zone.reset();
    _import_hemisphere.reset();
    _has_imported_data = false;
    _feature_kinds.clear();
}

// Returns true when it is fine to go on. It returns false if the editor can't commit, if the user
// cancels or closes the box, or if a save leaves the stack unclean. A clean stack returns true
// without asking.
bool MainWindow::_confirm_discard() {
    if (!table->commit_open_editor()) return false;
    if (undo_stack->isClean()) return true;
    const auto answer = dialogs().message(
        this, {QMessageBox::Warning, QStringLiteral("Cambios sin guardar"),
               QStringLiteral("La tabla tiene cambios que no se han guardado ni exportado.\n\n"
                              "¿Desea guardarlos antes de continuar?"),
               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save, Qt::PlainText});
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    _on_guardar();
    // A save that failed or was cancelled leaves the changes unsaved: stay.
    return undo_stack->isClean();
}

// Closing stops here when the user keeps the changes. Otherwise the closing message is shown
// before the window goes.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!_confirm_discard()) {
        event->ignore();
        return;
    }
    dialogs().message(this, {QMessageBox::Information, QStringLiteral("Gracias por usar Terravant"),
                             close_message_html(), QMessageBox::Ok, QMessageBox::Ok, Qt::RichText});
    // Saved while the window is still visible, so the geometry is written too.
    _save_settings();
    event->accept();
}

// ---- themes and icons ----

void MainWindow::_toggle_modo(bool activado) {
    // Stored first, so _icono and _save_settings below see the new theme.
    _modo_oscuro = activado;
    QPalette palette = QApplication::palette();
    // Picks the light or the dark colour for a role, depending on activado.
    auto set = [&](QPalette::ColorRole role, const char* light, const char* dark) {
        palette.setColor(role, QColor(QString::fromLatin1(activado ? dark : light)));
    };
    set(QPalette::Window, "#ffffff", "#2b2b2b");
    set(QPalette::Base, "#ffffff", "#2b2b2b");
    set(QPalette::WindowText, "#000000", "#ffffff");
    set(QPalette::Text, "#000000", "#ffffff");
    set(QPalette::ButtonText, "#000000", "#ffffff");
    set(QPalette::Button, "#f0f0f0", "#3b3b3b");
    set(QPalette::Highlight, "#308cc6", "#5a90ce");
    set(QPalette::HighlightedText, "#ffffff", "#ffffff");
    // Links (help, messages) readable on either background.
    set(QPalette::Link, "#0b57d0", "#8ab4f8");
    set(QPalette::LinkVisited, "#6a3ab2", "#c58af9");
    // The palette is set on the whole application, so dialogs follow it too.
    QApplication::setPalette(palette);

    if (activado) {
        // Without their own arrow and indicator the combo boxes lose their arrows and
        // unchecked boxes vanish against the dark background.
        qApp->setStyleSheet(QString::fromLatin1(kDarkStyleSheet)
                                .replace(QStringLiteral("%ICONS%"), utils::resource_dir() + QStringLiteral("/icons")));
        // The action's icon and text name the theme now active.
        action_modo->setIcon(_icono(QStringLiteral("moon-fill.svg")));
        action_modo->setText(QStringLiteral("Modo oscuro"));
    } else {
        // An empty application sheet removes every dark rule.
        qApp->setStyleSheet(QString());
        action_modo->setIcon(_icono(QStringLiteral("sun-fill.svg")));
        action_modo->setText(QStringLiteral("Modo claro"));
    }
    // Retints each toolbar icon with the colour for the new theme.
    _update_icons();
    // The delegate is checked for null before it is told the theme.
    if (coord_validator) coord_validator->set_dark_mode(activado);
    // Writes nothing until settings have been restored.
    _save_settings();
}

// Draws the SVG on a transparent pixmap of the given size. It then fills a rectangle with the
// tint, and DestinationIn keeps the tint only where the SVG is opaque, so the icon comes out in
// one colour. A missing file gives a null icon and a warning, and an invalid SVG gives a fully
// transparent icon.
QIcon MainWindow::_icono(const QString& nombre, const QSize& size) const {
    const QString ruta = utils::resource_dir() + QStringLiteral("/icons/") + nombre;
    if (!QFileInfo::exists(ruta)) {
        logger().warning(QStringLiteral("Icon not found: %1").arg(ruta));
        return QIcon();
    }
    QPixmap rendered(size);
    rendered.fill(Qt::transparent);
    {
        QSvgRenderer renderer(ruta);
        if (renderer.isValid()) {
            QPainter painter(&rendered);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
    }
    // White in dark mode. Otherwise the palette's text colour, which _toggle_modo has just set to
    // black.
    const QColor tint = _modo_oscuro ? QColor(QStringLiteral("#ffffff"))
                                     : QApplication::palette().color(QPalette::Text);
    QPixmap tinted(size);
    tinted.fill(Qt::transparent);
    {
        QPainter painter(&tinted);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRect(QRect(QPoint(0, 0), size));
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawPixmap(0, 0, rendered);
    }
    return QIcon(tinted);
}

void MainWindow::_update_icons() {
    // Only the window's direct child actions that carry an svg_filename are re-rendered.
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString file = action->property("svg_filename").toString();
        if (!file.isEmpty()) action->setIcon(_icono(file));
    }
}

// ---- batch guard ----

MainWindow::TableBatch::TableBatch(MainWindow& window) : window_(window) {
    // TableBatch counts nesting levels: each guard adds one on creation and removes one when
    // destroyed.
    ++window_._batch_depth;
}

MainWindow::TableBatch::~TableBatch() {
    // Only the outermost guard acts, and only when a rebuild was asked for during the batch. The
    // flag is cleared before the edit-mode check, so in edit mode the pending rebuild is dropped.
    if (--window_._batch_depth > 0 || !window_._batch_rebuild_pending) return;
    window_._batch_rebuild_pending = false;
    if (window_._edit_mode) return;
    window_._rebuild_and_redraw("Error al construir features para preview: ");
}

// Runs the script only when the view and its page exist; any result is ignored.
void MainWindow::run_page_script(const QString& script) {
    if (web_view && web_view->page()) web_view->page()->runJavaScript(script);
}

}  // namespace terravant::ui
