// Editing on the real map page: drags fired on Leaflet's own handle markers travel the
// real web channel into the table; undo, accept, cancel, adding vertices by clicking,
// and the measurement panel.
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWidget>
#include <cmath>

#include "core/measurement_texts.h"
#include "core/table_position.h"
#include "map_window_fixture.h"
#include "ui/measurement_panel.h"

namespace map_test {
namespace {

using terravant::core::cell_texts_for_position;

class MapEditing : public MapWindowTest {
protected:
    static std::pair<double, double> vertex(int i) {
        const QVariantList p = polygon_vertices().value(i).toList();
        return {p.value(0).toDouble(), p.value(1).toDouble()};
    }

    static int handle_count() { return layer_counts().value("handles").toInt(); }

    // The texts the table should hold for (lat, lon) in its current system.
    static std::pair<QString, QString> texts_for(double lat, double lon) {
        const auto t = cell_texts_for_position(
            lat, lon, probe(w).cb_coord_system()->currentText(),
            terravant::core::parse_utm_zone(probe(w).cb_zona()->currentText(), probe(w).cb_hemisferio()->currentText()));
        return {t.x, t.y};
    }

    static std::pair<QString, QString> row_xy(int row) { return {cell(row, 1), cell(row, 2)}; }

    // Enters edit mode and waits for the page to offer `handles` handles.
    static bool edit_with_handles(int handles) {
        probe(w).action_edit()->setChecked(true);
        return wait_until([&] { return handle_count() == handles; });
    }
};

TEST_F(MapEditing, ADragFollowsLiveInTheTableAndIsOneUndoStep) {
    select(probe(w).cb_coord_system(), kDd);
    check_geometries(true, true, true);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}, {"-99.000000", "19.500000"}});
    ASSERT_TRUE(page_shows_polygons(1));
    // One handle per row, although each vertex is drawn as a point, a line and a polygon vertex.
    ASSERT_TRUE(edit_with_handles(3));
    probe(w).update_measurements();
    ASSERT_TRUE(wait_until([] { return !measurement_panel().value(0).endsWith(QStringLiteral("--")); }));
    const QStringList panel_before = measurement_panel();

    const auto [lat, lon] = vertex(1);
    ASSERT_EQ(drag_handle(lat, lon, {{19.41, -99.01}, {19.42, -99.02}, {19.45, -99.05}}), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    EXPECT_EQ(row_xy(1), std::make_pair(QStringLiteral("-99.050000"), QStringLiteral("19.450000")));
    EXPECT_EQ(row_xy(0), std::make_pair(QStringLiteral("-99.100000"), QStringLiteral("19.400000")));
    EXPECT_EQ(row_xy(2), std::make_pair(QStringLiteral("-99.000000"), QStringLiteral("19.500000")));

    // Each live position reached the row, before the end.
    int live_writes = 0;
    for (const QString& line : logged())
        if (line.startsWith("DEBUG - Updated point rk") && line.contains(" in table row 1: ")) ++live_writes;
    EXPECT_GE(live_writes, 3);
    EXPECT_TRUE(logged().join('\n').contains(" in table row 1: (-99.020000, 19.420000) → (-99.050000, 19.450000)"));
    // The measurements followed the drag.
    const QStringList panel_after = measurement_panel();
    ASSERT_EQ(panel_after.size(), 3);
    EXPECT_TRUE(panel_after[0].startsWith(QStringLiteral("Distancia: "))) << panel_after[0].toStdString();
    EXPECT_NE(panel_after, panel_before);
    // The window's own panel shows the same figures; the page keeps its copy out of sight.
    EXPECT_EQ(probe(w).measurement_panel()->lines().mid(0, 3), panel_after);
    EXPECT_TRUE(js("document.getElementById('tv-measurements').classList.contains('tv-hidden')").toBool());

    // Undo puts the vertex back where the drag started, on the page too; redo moves it again.
    probe(w).action_undo()->trigger();
    EXPECT_EQ(row_xy(1), std::make_pair(QStringLiteral("-99.000000"), QStringLiteral("19.400000")));
    EXPECT_TRUE(wait_until([] { return std::fabs(vertex(1).second - -99.0) < 1e-9; }));
    // The panel describes the table again, not the dragged shape.
    EXPECT_TRUE(wait_until([&] { return measurement_panel() == panel_before; }));
    probe(w).action_redo()->trigger();
    EXPECT_EQ(row_xy(1), std::make_pair(QStringLiteral("-99.050000"), QStringLiteral("19.450000")));
    EXPECT_TRUE(wait_until([] { return std::fabs(vertex(1).second - -99.05) < 1e-9; }));
}

TEST_F(MapEditing, ADragThatEndsWhereItStartedPushesNothing) {
    check_geometries(false, false, true);
    fill(square());
    ASSERT_TRUE(page_shows_polygons(1));
    ASSERT_TRUE(edit_with_handles(4));
    const auto before = table_texts();
    const auto [lat, lon] = vertex(2);
    ASSERT_EQ(drag_handle(lat, lon, {}), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([&] { return logged().join('\n').contains("INFO - WebBridge: onDragEnd(rk"); }));
    js("true");
    EXPECT_EQ(probe(w).undo_stack()->count(), 0);
    EXPECT_FALSE(probe(w).state()._drag_start_pos.has_value());
}

// ---- a drag moves exactly its own row ----

struct RowCase {
    const char* name;
    void (*arrange)();
    int vertex;           // the polygon vertex dragged
    int row;              // the table row it was read from
    QStringList ids;      // the ID column before the drag
};

// IDs 1, 3, 4 after deleting the second row: the third vertex is row "4".
void deleted_row() {
    MainWindow* w = MapWindowTest::w;
    MapWindowTest::check_geometries(false, false, true);
    MapWindowTest::fill(square());
    probe(w).table()->setCurrentCell(1, 1);
    probe(w).delete_row();
}

// Imported-style labels, as a KML import writes them.
void imported_ids() {
    MainWindow* w = MapWindowTest::w;
    MapWindowTest::check_geometries(false, false, true);
    MapWindowTest::fill(square());
    QList<QStringList> rows = terravant::test::table_texts(*w);
    for (int r = 0; r < 4; ++r) rows[r][0] = QStringLiteral("1.%1").arg(r + 1);
    probe(w).load_rows(rows);
}

// A delete, then "Añadir fila": two rows hold the ID "5".
void repeated_ids() {
    deleted_row();
    MainWindow* w = MapWindowTest::w;
    probe(w).add_row();
    probe(w).table()->setCurrentCell(0, 0);  // closes the editor "Añadir fila" opened
    MainWindow::TableBatch batch(*w);
    probe(w).commit_cell(3, 1, QStringLiteral("500050"));
    probe(w).commit_cell(3, 2, QStringLiteral("2000150"));
    probe(w).commit_cell(4, 1, QStringLiteral("499950"));
    probe(w).commit_cell(4, 2, QStringLiteral("2000120"));
}

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class MapDragRows : public MapEditing, public ::testing::WithParamInterface<RowCase> {};

TEST_P(MapDragRows, MovesExactlyTheRowTheVertexCameFrom) {
    const RowCase& c = GetParam();
    c.arrange();
    probe(w).trigger("Simular");
    ASSERT_EQ(ids(), c.ids);
    const int last = static_cast<int>(c.ids.size()) - 1;
    const int vertices = last + (cell(last, 1).isEmpty() ? 0 : 1);
    ASSERT_TRUE(page_shows_polygons(1));
    ASSERT_EQ(polygon_vertices().size(), vertices);
    ASSERT_TRUE(edit_with_handles(vertices));
    const auto before = table_texts();
    probe(w).undo_stack()->clear();  // the case's own set-up is not the history looked at

    const auto [lat, lon] = vertex(c.vertex);
    const double to_lat = lat + 0.0004, to_lon = lon - 0.0003;
    ASSERT_EQ(drag_handle(lat, lon, {{to_lat, to_lon}}), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    EXPECT_EQ(probe(w).undo_stack()->text(0), QStringLiteral("Mover punto ") + c.ids[c.row]);

    auto expected = before;
    const auto [x, y] = texts_for(to_lat, to_lon);
    expected[c.row][1] = x;
    expected[c.row][2] = y;
    EXPECT_EQ(table_texts(), expected);

    // Undo gives the row back exactly what it held and touches no other row.
    probe(w).undo_stack()->undo();
    EXPECT_EQ(table_texts(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapDragRows,
    ::testing::Values(RowCase{"AfterADeletedRow", deleted_row, 2, 2, {"1", "3", "4", "5"}},
                      RowCase{"ImportedIds", imported_ids, 2, 2, {"1.1", "1.2", "1.3", "1.4", "5"}},
                      RowCase{"TwoRowsWithTheSameId", repeated_ids, 4, 4, {"1", "3", "4", "5", "5", "6"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the table's own notation ----

class MapDragSystems : public MapEditing, public ::testing::WithParamInterface<QString> {};

TEST_P(MapDragSystems, WritesTheMovedVertexInTheTablesSystem) {
    select(probe(w).cb_coord_system(), GetParam());
    check_geometries(false, true, false);
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{{19.40, -99.10}, {19.40, -99.00}, {19.50, -99.00}})
        rows.push_back(texts_for(lat, lon));
    fill(rows);
    ASSERT_TRUE(wait_until([] { return layer_counts().value("lines").toInt() == 1; }));
    ASSERT_TRUE(edit_with_handles(3));
    const QVariantList line = js("(function () { var out = null; map.eachLayer(function (l) {"
                                 " if (l instanceof L.Polyline && !(l instanceof L.Polygon)) out = l.getLatLngs()[2]; });"
                                 " return [out.lat, out.lng]; })()").toList();
    ASSERT_EQ(line.size(), 2);
    ASSERT_EQ(drag_handle(line[0].toDouble(), line[1].toDouble(), {{19.5123456, -99.0234567}}), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    EXPECT_EQ(row_xy(2), texts_for(19.5123456, -99.0234567));
    EXPECT_EQ(row_xy(0), rows[0]);
    EXPECT_EQ(row_xy(1), rows[1]);
    const QString x = cell(2, 1);
    if (GetParam() == kDd) {
        EXPECT_EQ(x, QStringLiteral("-99.023457"));
    } else if (GetParam() == kDms) {
        EXPECT_EQ(x, QStringLiteral("99°01'24.44\"W"));
    } else {
        EXPECT_EQ(x.section('.', 1).size(), 2) << x.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, MapDragSystems, ::testing::Values(kUtm, kDd, kDms, kWm),
                         [](const auto& info) {
                             QString name = info.param;
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                             return name.toStdString();
                         });

// ---- the throttle ----

TEST_F(MapEditing, LivePositionsCloserThanTheThrottleAreDropped) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}});
    probe(w).set_edit_flag(true);  // live reports count only while editing
    double t = 0.0;
    probe(w).set_clock([&t] { return t; });
    auto live = [&](double at, const char* lat) {
        t = at;
        probe(w).drag_live(QStringLiteral("1"), QString::fromLatin1(lat), QStringLiteral("-99.1"));
        return cell(0, 2);
    };
    EXPECT_EQ(live(10.0, "19.41"), QStringLiteral("19.410000"));
    EXPECT_EQ(live(10.01, "19.42"), QStringLiteral("19.410000"));  // dropped
    EXPECT_EQ(live(10.02, "19.43"), QStringLiteral("19.430000"));  // 0.02 s after the last applied
    // A failing update counts as an update too.
    EXPECT_EQ(live(20.0, "abc"), QStringLiteral("19.430000"));
    EXPECT_EQ(live(20.01, "19.44"), QStringLiteral("19.430000"));
    EXPECT_EQ(live(20.03, "19.45"), QStringLiteral("19.450000"));
}

// ---- accept and cancel ----

TEST_F(MapEditing, CancelAfterThreeDragsRestoresTheSnapshotExactly) {
    check_geometries(false, false, true);
    fill({{"500000", "2000000"}, {" 500100.5 ", "2000000"}, {"500100", "2000100"}, {"500000", "2000100"}});
    ASSERT_TRUE(page_shows_polygons(1));
    const auto snapshot = table_texts();
    probe(w).update_measurements();
    ASSERT_TRUE(wait_until([] { return !measurement_panel().value(0).endsWith(QStringLiteral("--")); }));
    const QStringList panel_before = measurement_panel();
    ASSERT_TRUE(edit_with_handles(4));
    for (int i = 0; i < 3; ++i) {
        const auto [lat, lon] = vertex(i);
        ASSERT_EQ(drag_handle(lat, lon, {{lat + 0.0002, lon + 0.0002}}), QStringLiteral("ok"));
        ASSERT_TRUE(wait_until([&] { return probe(w).undo_stack()->count() == i + 1; }));
        ASSERT_TRUE(wait_until([] { return handle_count() == 4; }));
    }
    ASSERT_NE(table_texts(), snapshot);

    dialogs->answers.enqueue(QMessageBox::Yes);
    probe(w).action_cancel()->trigger();
    ASSERT_EQ(dialogs->messages.size(), 1);
    const auto& box = dialogs->messages.first();
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, QStringLiteral("Cancelar Cambios"));
    EXPECT_EQ(box.text, QStringLiteral("¿Descartar todos los cambios realizados en modo edición?\n\n"
                                       "Esto restaurará el estado original de la tabla."));
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.default_button, QMessageBox::No);

    EXPECT_EQ(table_texts(), snapshot);
    EXPECT_TRUE(wait_until([&] { return measurement_panel() == panel_before; }));
    EXPECT_EQ(probe(w).undo_stack()->count(), 4);  // three drags and the cancel, each undoable
    EXPECT_FALSE(probe(w).state()._edit_mode);
    EXPECT_FALSE(probe(w).action_edit()->isChecked());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Cambios cancelados, estado restaurado"));
    EXPECT_TRUE(was_logged("INFO", "Restored table state: 5 rows"));
    EXPECT_TRUE(was_logged("INFO", "Changes canceled, restored original state"));
    // ID cells come back enabled only.
    EXPECT_EQ(probe(w).table_rows()->flags(probe(w).table_rows()->index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_EQ(handle_count(), 0);
}

TEST_F(MapEditing, CancelAnsweredNoAndAcceptKeepTheEdits) {
    select(probe(w).cb_coord_system(), kDd);
    check_geometries(false, false, true);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}, {"-99.000000", "19.500000"}});
    probe(w).action_edit()->setChecked(true);
    probe(w).drag_start("2", "19.4", "-99.0");
    probe(w).drag_end("2", "19.45", "-99.05");
    ASSERT_EQ(probe(w).undo_stack()->count(), 1);
    const auto edited = table_texts();

    probe(w).action_cancel()->trigger();  // the box's default is No
    EXPECT_EQ(table_texts(), edited);
    EXPECT_TRUE(probe(w).state()._edit_mode);

    dialogs->messages.clear();
    probe(w).action_accept()->trigger();  // the box's default is Yes
    ASSERT_EQ(dialogs->messages.size(), 1);
    const auto& box = dialogs->messages.first();
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.title, QStringLiteral("Aceptar Cambios"));
    EXPECT_EQ(box.text, QStringLiteral("¿Confirmar todos los cambios realizados?\n\n"
                                       "Esto saldrá del modo de edición y dejará los cambios en la tabla; para "
                                       "conservarlos en un archivo, use \"Guardar\"."));
    EXPECT_EQ(box.default_button, QMessageBox::Yes);
    EXPECT_EQ(table_texts(), edited);
    EXPECT_FALSE(probe(w).state()._edit_mode);
    EXPECT_EQ(probe(w).undo_stack()->count(), 1);  // accepted edits stay in the history
    EXPECT_FALSE(probe(w).state().has_original_table_state);
    EXPECT_FALSE(probe(w).state()._original_coord_system.has_value());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Cambios aceptados"));
    EXPECT_TRUE(was_logged("INFO", "Changes accepted, exited edit mode"));
    EXPECT_FALSE(probe(w).undo_stack()->isClean()) << "nothing was written";
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" *")));

    // Outside edit mode both do nothing.
    dialogs->messages.clear();
    probe(w).accept_changes();
    probe(w).cancel_changes();
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

// The snapshot wins even when the coordinate system was switched while editing: the
// switch back, run by the restored selector, must not leave converted or cached texts.
TEST_F(MapEditing, CancelRestoresTheSnapshotAcrossASystemSwitch) {
    check_geometries(false, false, true);
    fill(square());
    const auto snapshot = table_texts();
    probe(w).action_edit()->setChecked(true);
    select(probe(w).cb_coord_system(), kDd);
    ASSERT_TRUE(cell(0, 1).startsWith(QStringLiteral("-9")));  // converted to degrees
    probe(w).drag_start("1", cell(0, 2), cell(0, 1));
    probe(w).drag_end("1", "18.2", "-99.2");
    ASSERT_EQ(cell(0, 2), QStringLiteral("18.200000"));

    dialogs->answers.enqueue(QMessageBox::Yes);
    probe(w).cancel_changes();
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kUtm);
    EXPECT_EQ(table_texts(), snapshot);

    // A later switch converts the restored table, not what was dragged.
    select(probe(w).cb_coord_system(), kDd);
    EXPECT_NE(cell(0, 2), QStringLiteral("18.200000"));
    const auto peer = cs2cs(32614, 4326, {{500000.0, 2000000.0}});
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_EQ(cell(0, 2), QString::number(peer[0].second, 'f', 6));
}

TEST_F(MapEditing, CancelWithoutSnapshotRowsLogsAndLeavesTheTable) {
    probe(w).table_rows()->reset({}, probe(w).table_model().system(), probe(w).table_model().zone());
    probe(w).action_edit()->setChecked(true);
    // Written without a step, as a restore would.
    probe(w).load_rows({{QStringLiteral("1"), QStringLiteral("500000"), QString()}});
    dialogs->answers.enqueue(QMessageBox::Yes);
    probe(w).cancel_changes();
    EXPECT_TRUE(was_logged("WARNING", "No saved state to restore"));
    EXPECT_EQ(probe(w).table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("500000"));
    EXPECT_FALSE(probe(w).state()._edit_mode);
    EXPECT_EQ(probe(w).undo_stack()->count(), 0);
}

TEST_F(MapEditing, EditModeSwitchesTheActionsAndARestartClearsTheHistory) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}});
    probe(w).action_edit()->setChecked(true);
    EXPECT_EQ(probe(w).action_edit()->text(), QStringLiteral("Editar Geometrías (Activo)"));
    for (QAction* a : {probe(w).action_add_vertex(), probe(w).action_accept(), probe(w).action_cancel()})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // Undo and redo follow the history, not the mode: nothing to undo yet.
    EXPECT_FALSE(probe(w).action_undo()->isEnabled());
    EXPECT_FALSE(probe(w).action_redo()->isEnabled());
    EXPECT_EQ(probe(w).action_cancel()->toolTip(), QStringLiteral("Cancelar todos los cambios y restaurar estado original"));
    EXPECT_TRUE(js("window.map.getContainer().querySelectorAll('.tv-handle').length >= 0").toBool());

    probe(w).drag_start("1", "19.4", "-99.1");
    probe(w).drag_end("1", "19.41", "-99.1");
    ASSERT_EQ(probe(w).undo_stack()->count(), 1);
    EXPECT_TRUE(probe(w).action_undo()->isEnabled());

    probe(w).action_edit()->setChecked(false);
    EXPECT_EQ(probe(w).action_edit()->text(), QStringLiteral("Editar Geometrías"));
    for (QAction* a : {probe(w).action_add_vertex(), probe(w).action_accept(), probe(w).action_cancel()}) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        EXPECT_EQ(a->toolTip(), QStringLiteral("Presione el botón de edición para habilitar"));
    }
    EXPECT_EQ(probe(w).undo_stack()->count(), 1);  // still undoable, with Ctrl+Z or the button
    EXPECT_TRUE(probe(w).action_undo()->isEnabled());
    EXPECT_EQ(probe(w).action_undo()->toolTip(), QStringLiteral("Deshacer: Mover punto 1"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("19.410000"));  // the edit stays

    // Entering edit mode again keeps the history: the drag can still be undone.
    probe(w).action_edit()->setChecked(true);
    EXPECT_EQ(probe(w).undo_stack()->count(), 1);
    probe(w).undo_stack()->undo();
    EXPECT_EQ(cell(0, 2), QStringLiteral("19.400000"));
}

TEST_F(MapEditing, ALargePolygonOffersHandlesOnlyWhereTheViewIsCloseEnough) {
    check_geometries(false, false, true);
    std::vector<std::pair<QString, QString>> rows;
    const int n = 10000;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        rows.emplace_back(QString::number(500000 + 5000 * std::cos(a), 'f', 2),
                          QString::number(2000000 + 5000 * std::sin(a), 'f', 2));
    }
    fill(rows);
    ASSERT_TRUE(wait_until([] { return polygon_vertices().size() == 10000; }, 60000));
    probe(w).action_edit()->setChecked(true);
    ASSERT_TRUE(wait_until([] { return !js("document.getElementById('tv-hint').classList.contains('tv-hidden')").toBool(); }));
    EXPECT_EQ(handle_count(), 0);
    EXPECT_TRUE(js("document.getElementById('tv-hint').textContent").toString().startsWith(QStringLiteral("Acerque el mapa")));

    // Close in on one vertex: its neighbours get handles, and a drag there works.
    const auto [lat, lon] = vertex(0);
    js(QStringLiteral("map.setView([%1, %2], 19, {animate: false}); true")
           .arg(QString::number(lat, 'g', 17), QString::number(lon, 'g', 17)));
    ASSERT_TRUE(wait_until([] { return handle_count() > 0; }));
    EXPECT_LE(handle_count(), 300);
    EXPECT_TRUE(js("document.getElementById('tv-hint').classList.contains('tv-hidden')").toBool());
    ASSERT_EQ(drag_handle(lat, lon, {{lat + 0.00005, lon}}), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    EXPECT_EQ(row_xy(0), texts_for(lat + 0.00005, lon));
    EXPECT_EQ(cell(1, 1), rows[1].first);
}

// ---- adding vertices ----

// Clicks the map page with the real mouse at (lat, lng).
// Clicks the map at the pixel nearest (lat, lng); returns the position the page gives
// that pixel, which is where a vertex added by the click lands.
std::pair<double, double> click_map_at(double lat, double lng) {
    MainWindow* w = MapWindowTest::w;
    const QVariantList p = MapWindowTest::js(QStringLiteral("(function () { var p = map.latLngToContainerPoint([%1, %2]);"
                                                            " return [Math.round(p.x), Math.round(p.y)]; })()")
                                                 .arg(QString::number(lat, 'g', 17), QString::number(lng, 'g', 17)))
                               .toList();
    EXPECT_EQ(p.size(), 2);
    if (p.size() != 2) return {NAN, NAN};
    const QVariantList at_pixel =
        MapWindowTest::js(QStringLiteral("(function () { var l = map.containerPointToLatLng([%1, %2]);"
                                         " return [l.lat, l.lng]; })()")
                              .arg(p[0].toInt())
                              .arg(p[1].toInt()))
            .toList();
    QWidget* target = probe(w).web_view()->focusProxy();
    EXPECT_NE(target, nullptr);
    if (!target || at_pixel.size() != 2) return {NAN, NAN};
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(p[0].toInt(), p[1].toInt()));
    return {at_pixel[0].toDouble(), at_pixel[1].toDouble()};
}

TEST_F(MapEditing, ClicksInsertVerticesAfterTheCurrentRowAndRenumber) {
    select(probe(w).cb_coord_system(), kDd);
    check_geometries(false, false, true);
    // A table of plain numbers is one feature, numbered again by position; a table of
    // several features renumbers only the ring the vertex joins (core::ids_after_insert).
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}, {"-99.000000", "19.500000"}});
    ASSERT_TRUE(page_shows_polygons(1));
    probe(w).action_edit()->setChecked(true);
    probe(w).action_add_vertex()->trigger();
    ASSERT_TRUE(probe(w).state()._add_vertex_mode);
    EXPECT_EQ(probe(w).action_add_vertex()->toolTip(), QStringLiteral("Click para desactivar modo añadir vértice"));
    probe(w).table()->setCurrentCell(1, 1);

    const auto [lat, lng] = click_map_at(19.45, -99.05);
    ASSERT_TRUE(wait_until([] { return probe(w).table()->rowCount() == 5; }));
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3", "4", "5"}));
    // Where the click fell, to the table's 6 decimals (a pixel is about 0.002° here).
    EXPECT_NEAR(cell(2, 1).toDouble(), lng, 6e-7);
    EXPECT_NEAR(cell(2, 2).toDouble(), lat, 6e-7);
    EXPECT_NEAR(lat, 19.45, 0.01);
    EXPECT_EQ(cell(2, 1).section('.', 1).size(), 6);
    EXPECT_EQ(row_xy(3), std::make_pair(QStringLiteral("-99.000000"), QStringLiteral("19.500000")));
    EXPECT_EQ(probe(w).table()->currentRow(), 2);
    EXPECT_EQ(probe(w).table()->currentColumn(), 1);
    EXPECT_EQ(probe(w).table_rows()->flags(probe(w).table_rows()->index(3, 0)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_TRUE(logged().join('\n').contains("INFO - Added vertex at row 3: (" + cell(2, 1) + ", " + cell(2, 2) + ")"));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Vértice añadido en fila 3"));
    EXPECT_TRUE(wait_until([] { return polygon_vertices().size() == 4; }));

    // The next click goes right after the vertex just added.
    const double next_lng = click_map_at(19.47, -99.03).second;
    ASSERT_TRUE(wait_until([] { return probe(w).table()->rowCount() == 6; }));
    EXPECT_NEAR(cell(3, 1).toDouble(), next_lng, 6e-7);
    EXPECT_EQ(row_xy(4), std::make_pair(QStringLiteral("-99.000000"), QStringLiteral("19.500000")));

    // "Deshacer" removes the vertex added last; "Cancelar Cambios" the rest.
    probe(w).action_undo()->trigger();
    EXPECT_EQ(probe(w).table()->rowCount(), 5);
    probe(w).action_redo()->trigger();
    EXPECT_EQ(probe(w).table()->rowCount(), 6);
    dialogs->answers.enqueue(QMessageBox::Yes);
    probe(w).action_cancel()->trigger();
    EXPECT_EQ(probe(w).table()->rowCount(), 4);
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3", "4"}));

    // Edit mode is over: the page stops reporting clicks, and a report that still
    // arrives is refused with the warning.
    ASSERT_FALSE(probe(w).state()._add_vertex_mode);
    EXPECT_FALSE(js("map.getContainer().classList.contains('tv-adding')").toBool());
    click_map_at(19.46, -99.06);
    js("console.log('TERRAVANT:add_vertex_at:x:19.46:-99.06'); true");
    ASSERT_TRUE(wait_until([&] { return was_logged("WARNING", "Received add_vertex_at but mode is not active"); }));
    EXPECT_EQ(logged().filter(QStringLiteral("WebBridge: onAddVertex(")).size(), 2);  // the two clicks in edit mode
    EXPECT_EQ(probe(w).table()->rowCount(), 4);
}

TEST_F(MapEditing, AddingWritesDmsAndAppendsWithoutACurrentRow) {
    select(probe(w).cb_coord_system(), kDms);
    fill({{"99°06'00.00\"W", "19°24'00.00\"N"}});
    probe(w).action_edit()->setChecked(true);
    probe(w).action_add_vertex()->trigger();
    probe(w).table()->setCurrentCell(-1, -1);
    probe(w).add_vertex_at("19.4326", "-99.1332");
    ASSERT_EQ(probe(w).table()->rowCount(), 3);  // after the empty trailing row
    EXPECT_EQ(row_xy(2), std::make_pair(QStringLiteral("99°07'59.52\"W"), QStringLiteral("19°25'57.36\"N")));
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3"}));

    // A click report that is not a position: the box, and the table stays.
    probe(w).add_vertex_at("abc", "-99.1");
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_EQ(dialogs->messages.last().title, QStringLiteral("Error"));
    EXPECT_TRUE(dialogs->messages.last().text.startsWith(QStringLiteral("No se pudo añadir el vértice:\n")));
    EXPECT_TRUE(logged().join('\n').contains("ERROR - Error adding vertex from map click: "));
    EXPECT_EQ(probe(w).table()->rowCount(), 3);
}

TEST_F(MapEditing, AddVertexOutsideEditModeWarnsAndUnchecks) {
    probe(w).action_add_vertex()->setEnabled(true);
    probe(w).action_add_vertex()->trigger();
    EXPECT_FALSE(probe(w).action_add_vertex()->isChecked());
    EXPECT_FALSE(probe(w).state()._add_vertex_mode);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.first().title, QStringLiteral("Modo de edición desactivado"));
    EXPECT_EQ(dialogs->messages.first().text, QStringLiteral("Active el modo de edición para añadir vértices."));
    probe(w).action_add_vertex()->setEnabled(false);
}

// Row keys survive inserting: undoing a drag after a vertex was added before it moves
// the same row back, now one further down.
TEST_F(MapEditing, UndoAfterAnInsertedVertexStillFindsTheDraggedRow) {
    select(probe(w).cb_coord_system(), kDd);
    check_geometries(false, false, true);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}, {"-99.000000", "19.500000"}});
    ASSERT_TRUE(page_shows_polygons(1));
    ASSERT_TRUE(edit_with_handles(3));
    const auto [lat, lon] = vertex(2);
    ASSERT_EQ(drag_handle(lat, lon, {{19.55, -98.95}}), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));

    probe(w).action_add_vertex()->trigger();
    probe(w).table()->setCurrentCell(0, 1);
    probe(w).add_vertex_at("19.3", "-99.2");
    ASSERT_EQ(row_xy(3), std::make_pair(QStringLiteral("-98.950000"), QStringLiteral("19.550000")));

    // The vertex added last is undone first, then the drag.
    probe(w).action_undo()->trigger();
    EXPECT_EQ(probe(w).table()->rowCount(), 4);
    EXPECT_EQ(row_xy(2), std::make_pair(QStringLiteral("-98.950000"), QStringLiteral("19.550000")));
    probe(w).action_undo()->trigger();
    EXPECT_EQ(row_xy(2), std::make_pair(QStringLiteral("-99.000000"), QStringLiteral("19.500000")));
    // Redone, the drag finds its row by key, and the vertex goes in above it again.
    probe(w).action_redo()->trigger();
    probe(w).action_redo()->trigger();
    EXPECT_EQ(row_xy(3), std::make_pair(QStringLiteral("-98.950000"), QStringLiteral("19.550000")));
    EXPECT_EQ(row_xy(1), std::make_pair(QStringLiteral("-99.200000"), QStringLiteral("19.300000")));
}

// ---- measurements on the page ----

// The panel says which figures it shows (the UTM grid of the zone, or the ellipsoid) and
// where the data are, so a parcel in the wrong zone or hemisphere shows without a map.
TEST_F(MapEditing, ThePanelNamesGridOrEllipsoidAndWhereTheDataAre) {
    fill(square());
    probe(w).trigger("Simular");
    auto basis = [] { return js("document.querySelector('#tv-measurements .tv-basis').textContent").toString(); };
    // The square's middle, 500050 2000050 in 14 Norte, is 18.089161 -98.999527 by cs2cs.
    EXPECT_TRUE(wait_until([&] {
        return basis() == QStringLiteral("Cuadrícula UTM zona 14 Norte · centro 18°05′N 99°00′O");
    })) << basis().toStdString();
    probe(w).chk_geodesic()->setChecked(true);
    EXPECT_TRUE(wait_until([&] { return basis() == QStringLiteral("Elipsoide WGS 84 · centro 18°05′N 99°00′O"); }))
        << basis().toStdString();
    probe(w).chk_geodesic()->setChecked(false);
}


TEST_F(MapEditing, SimularAndTheUnitsBoxFillThePanel) {
    fill(square());
    probe(w).trigger("Simular");
    EXPECT_TRUE(wait_until([] {
        return measurement_panel() == QStringList{"Distancia: 300.00 m (300.00 m)", "Área: 1.00 ha (10,000.00 m²)",
                                                  "Perímetro: 400.00 m (400.00 m)"};
    })) << measurement_panel().join(" | ").toStdString();
    EXPECT_TRUE(was_logged("INFO", "Calculated area: 10000.00 m²"));
    EXPECT_TRUE(was_logged("INFO", "Measurement calculation - Coordinate system: UTM"));

    select(probe(w).cb_units(), QStringLiteral("Imperiales"));
    EXPECT_TRUE(wait_until([] {
        return measurement_panel() == QStringList{"Distancia: 0.1864 mi (300.00 m)", "Área: 2.47 acres (10,000.00 m²)",
                                                  "Perímetro: 0.2485 mi (400.00 m)"};
    })) << measurement_panel().join(" | ").toStdString();
}

TEST_F(MapEditing, ThePanelShowsQuotesAsTheyAre) {
    probe(w).run_page_script(terravant::core::measurement_script("Distancia: 'x'", "Área: a\\b", "Perímetro: --"));
    EXPECT_EQ(measurement_panel(), (QStringList{"Distancia: 'x'", "Área: a\\b", "Perímetro: --"}));
}

}  // namespace
}  // namespace map_test

namespace map_test {
namespace {

// The real mouse: press on a handle, move, release; Leaflet's own drag handler fires
// the events and the channel carries them.
TEST_F(MapEditing, ARealMouseDragMovesTheRow) {
    select(probe(w).cb_coord_system(), kDd);
    check_geometries(false, false, true);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}, {"-99.000000", "19.500000"}});
    ASSERT_TRUE(page_shows_polygons(1));
    ASSERT_TRUE(edit_with_handles(3));
    const auto [lat, lon] = vertex(2);
    const QVariantList p = js(QStringLiteral("(function () { var p = map.latLngToContainerPoint([%1, %2]); return [p.x, p.y]; })()")
                                  .arg(QString::number(lat, 'g', 17), QString::number(lon, 'g', 17)))
                               .toList();
    ASSERT_EQ(p.size(), 2);
    QWidget* target = probe(w).web_view()->focusProxy();
    ASSERT_NE(target, nullptr);
    QPoint at(qRound(p[0].toDouble()), qRound(p[1].toDouble()));
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 8; ++i) {
        at += QPoint(6, 4);
        QTest::mouseMove(target, at);
        QTest::qWait(30);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    // The vertex now sits, on the page as in the table, about where the button came up
    // (Chromium may merge the last mouse moves).
    ASSERT_TRUE(wait_until([] { return std::fabs(vertex(2).second - cell(2, 1).toDouble()) < 1e-6; }));
    const auto [new_lat, new_lon] = vertex(2);
    EXPECT_EQ(row_xy(2), texts_for(new_lat, new_lon));
    const QVariantList q = js(QStringLiteral("(function () { var p = map.latLngToContainerPoint([%1, %2]); return [p.x, p.y]; })()")
                                  .arg(QString::number(new_lat, 'g', 17), QString::number(new_lon, 'g', 17)))
                               .toList();
    EXPECT_NEAR(q.value(0).toDouble(), at.x(), 15.0);
    EXPECT_NEAR(q.value(1).toDouble(), at.y(), 15.0);
    EXPECT_GT(cell(2, 1).toDouble(), -99.0);  // moved east
    EXPECT_LT(cell(2, 2).toDouble(), 19.5);   // and south
    EXPECT_EQ(row_xy(1), std::make_pair(QStringLiteral("-99.000000"), QStringLiteral("19.400000")));
}

}  // namespace
}  // namespace map_test
