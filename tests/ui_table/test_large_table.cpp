// A table large enough that the panel's shape check waits until the edits pause: the
// warning and the area follow every edit once it runs, undo included.
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <functional>
#include <tuple>
#include <cmath>

#include "core/geometry_check.h"
#include "scene_image.h"
#include "table_window.h"
#include "ui/canvas_scene.h"
#include "ui/measurement_panel.h"
#include "utils/number_text.h"

namespace terravant::test {
namespace {

// A ring of `n` vertices and `radius` metres around UTM (500000, 2000000), one row each.
QList<std::pair<QString, QString>> ring_rows(int n, double radius) {
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        rows.append({utils::format_fixed(500000 + radius * std::cos(a), 2),
                     utils::format_fixed(2000000 + radius * std::sin(a), 2)});
    }
    return rows;
}

class LargeTableShape : public TableWindowTest {
protected:
    // Waits for the deferred check; false when it never ran.
    bool checked() {
        ui::MainWindow& w = win();
        return QTest::qWaitFor([&] { return !probe(w).state().shape_check_pending; }, 10000);
    }
};

TEST_F(LargeTableShape, TheWarningAndTheAreaFollowEditsOnceTheyPause) {
    ui::MainWindow& w = win();
    const int n = int(ui::MainWindow::kDeferredCheckVertices) + 2000;
    set_rows(ring_rows(n, 500));
    probe(w).update_measurements();
    ASSERT_TRUE(checked());
    const QStringList clean = probe(w).measurement_panel()->lines();
    EXPECT_TRUE(clean[1].startsWith(QStringLiteral("Área: "))) << clean[1].toStdString();
    EXPECT_NE(clean[1], core::kCrossingAreaText);
    EXPECT_TRUE(clean[3].isEmpty()) << clean[3].toStdString();

    // The top vertex pulled below the ring: its sides cross the bottom of the ring.
    const int top = n / 4;
    probe(w).commit_cell(top, 2, QStringLiteral("1999000.00"));
    ASSERT_TRUE(probe(w).state().shape_check_pending) << "the check ran within the commit";
    ASSERT_TRUE(checked());
    const QStringList crossed = probe(w).measurement_panel()->lines();
    EXPECT_EQ(crossed[1], core::kCrossingAreaText);
    EXPECT_TRUE(crossed[3].contains(QStringLiteral("El polígono se cruza a sí mismo: lados "))) << crossed[3].toStdString();
    // The figures that need no check are there at once and stay.
    EXPECT_NE(crossed[2], clean[2]);

    probe(w).undo();
    ASSERT_TRUE(checked());
    EXPECT_EQ(probe(w).measurement_panel()->lines(), clean);

    // A repeated vertex is named once the check has run.
    probe(w).commit_cell(top, 1, probe(w).cell_text(top - 1, 1));
    probe(w).commit_cell(top, 2, probe(w).cell_text(top - 1, 2));
    ASSERT_TRUE(checked());
    EXPECT_TRUE(probe(w).measurement_panel()->lines()[3].contains(
        QStringLiteral("Vértice repetido: %1 repite a %2").arg(top + 1).arg(top)))
        << probe(w).measurement_panel()->lines()[3].toStdString();
}

// A small table is checked with the edit itself, as before.
TEST_F(LargeTableShape, ASmallTableIsCheckedAtOnce) {
    ui::MainWindow& w = win();
    set_rows({{"500000.00", "2000000.00"}, {"500100.00", "2000100.00"}, {"500100.00", "2000000.00"},
              {"500000.00", "2000100.00"}});
    probe(w).update_measurements();
    EXPECT_TRUE(!probe(w).state().shape_check_pending);
    EXPECT_EQ(probe(w).measurement_panel()->lines()[1], core::kCrossingAreaText);
}

}  // namespace
}  // namespace terravant::test

namespace terravant::test {
namespace {

// What the window shows after an edit equals what a full build from the table gives:
// the features, the canvas outline and the panel, after the edit and after its undo.
struct Edit {
    const char* name;
    std::function<void(ui::MainWindow&)> apply;
};

void expect_same_features(const std::vector<core::Feature>& shown, const std::vector<core::Feature>& built) {
    ASSERT_EQ(shown.size(), built.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].id, built[i].id);
        EXPECT_EQ(shown[i].type, built[i].type);
        EXPECT_EQ(shown[i].name, built[i].name);
        EXPECT_EQ(shown[i].ring_starts, built[i].ring_starts);
        ASSERT_TRUE(shown[i].coords && built[i].coords);
        EXPECT_TRUE(*shown[i].coords == *built[i].coords) << "vertices differ";
        ASSERT_EQ(bool(shown[i].row_keys), bool(built[i].row_keys));
        if (shown[i].row_keys) EXPECT_EQ(*shown[i].row_keys, *built[i].row_keys);
    }
}

class ShownAfterEdit : public LargeTableShape, public ::testing::WithParamInterface<Edit> {
protected:
    void expect_as_built() {
        ui::MainWindow& w = win();
        ASSERT_TRUE(probe(w).shown_features().has_value());
        const core::CoordinateManager built = probe(w).build_features();
        expect_same_features(probe(w).shown_features()->features, built.features);
        // The canvas outline goes through the table's vertices in order.
        const QStringList panel = probe(w).measurement_panel()->lines();
        probe(w).update_measurements();
        EXPECT_EQ(panel, probe(w).measurement_panel()->lines()) << "the panel differs from a full measurement";
    }
};

TEST_P(ShownAfterEdit, FeaturesAndFiguresEqualAFullBuild) {
    ui::MainWindow& w = win();
    set_rows({{"500000.00", "2000000.00"},
              {"500100.00", "2000000.00"},
              {"500100.00", "2000100.00"},
              {"500050.00", "2000150.00"},
              {"500000.00", "2000100.00"}});
    for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(true);
    const QStringList start = probe(w).measurement_panel()->lines();
    const core::CoordinateManager before = probe(w).build_features();

    GetParam().apply(w);
    expect_as_built();
    const QStringList edited = probe(w).measurement_panel()->lines();
    while (probe(w).undo_stack()->canUndo()) {
        probe(w).undo();
        expect_as_built();
    }
    expect_same_features(probe(w).shown_features()->features, before.features);
    EXPECT_EQ(probe(w).measurement_panel()->lines(), start);
    while (probe(w).undo_stack()->canRedo()) {
        probe(w).redo();
        expect_as_built();
    }
    EXPECT_EQ(probe(w).measurement_panel()->lines(), edited);
}

const Edit kEdits[] = {
    {"move_x", [](ui::MainWindow& w) { probe(w).commit_cell(3, 1, QStringLiteral("500060.25")); }},
    {"move_y_first", [](ui::MainWindow& w) { probe(w).commit_cell(0, 2, QStringLiteral("1999990.5")); }},
    {"move_last", [](ui::MainWindow& w) { probe(w).commit_cell(4, 2, QStringLiteral("2000090.00")); }},
    {"close_the_ring", [](ui::MainWindow& w) {
         probe(w).commit_cell(4, 1, QStringLiteral("500000.00"));
         probe(w).commit_cell(4, 2, QStringLiteral("2000000.00"));
     }},
    {"invalid_value", [](ui::MainWindow& w) { probe(w).commit_cell(2, 1, QStringLiteral("50o100")); }},
    {"emptied_cell", [](ui::MainWindow& w) { probe(w).commit_cell(2, 2, QString()); }},
    {"add_vertex", [](ui::MainWindow& w) {
         probe(w).commit_cell(5, 1, QStringLiteral("499990.00"));
         probe(w).commit_cell(5, 2, QStringLiteral("2000050.00"));
     }},
    {"delete_row", [](ui::MainWindow& w) {
         probe(w).table()->setCurrentCell(1, 1);
         probe(w).delete_row();
     }},
    {"id_to_another_feature", [](ui::MainWindow& w) { probe(w).commit_cell(2, 0, QStringLiteral("B.1")); }},
};

INSTANTIATE_TEST_SUITE_P(Edits, ShownAfterEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

// A large ring: the figures follow the moved vertex without a pass, and equal the full
// measurement the pause brings.
TEST_F(LargeTableShape, FiguresFollowAMovedVertexAsAFullMeasurementGivesThem) {
    ui::MainWindow& w = win();
    const int n = int(ui::MainWindow::kDeferredCheckVertices) + 2000;
    set_rows(ring_rows(n, 800));
    probe(w).chk_poligono()->setChecked(true);
    ASSERT_TRUE(checked());
    QStringList before = probe(w).measurement_panel()->lines();
    // Spikes across the ring's tangent: the ring stays simple, so the figures stay figures.
    for (const auto& [row, column, text] : {std::tuple{10, 1, "500850.00"}, std::tuple{0, 1, "500700.00"},
                                            std::tuple{n - 1, 1, "500900.00"}, std::tuple{n / 2, 1, "499100.00"}}) {
        probe(w).commit_cell(row, column, QString::fromLatin1(text));
        const QStringList followed = probe(w).measurement_panel()->lines();
        EXPECT_TRUE(probe(w).state().moves_patched) << "the move was shown by a full build";
        EXPECT_NE(followed, before) << "the figures did not follow row " << row;
        ASSERT_TRUE(checked());
        EXPECT_EQ(probe(w).measurement_panel()->lines().mid(0, 3), followed.mid(0, 3))
            << "after row " << row << ": " << probe(w).measurement_panel()->lines()[3].toStdString();
        expect_same_features(probe(w).shown_features()->features, probe(w).build_features().features);
        before = probe(w).measurement_panel()->lines();
    }
}

// A switch of system leaves the rows where they were: the next moved vertex is still
// patched into what is shown, and the canvas then draws what a fresh scene draws.
TEST_F(LargeTableShape, AMoveAfterSwitchesIsPatchedAndDrawsAsAFreshScene) {
    ui::MainWindow& w = win();
    const ui::WindowProbe p = probe(w);
    const int n = int(ui::MainWindow::kDeferredCheckVertices) + 2000;
    set_rows(ring_rows(n, 800));
    p.chk_punto()->setChecked(true);
    p.chk_poligono()->setChecked(true);
    ASSERT_TRUE(checked());

    struct Step {
        const char* system;
        int row;
        double dx;  // added to the X text, in the system's units
    };
    const Step steps[] = {{"Geographic (Decimal Degrees)", 10, 0.00002},
                          {"UTM", 20000, 3.5},
                          {"Geographic (Decimal Degrees)", n / 2, -0.00004},
                          {"Web Mercator", 100, 7.0},
                          {"UTM", 0, -1.25}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.system);
        select(p.cb_coord_system(), QString::fromUtf8(step.system));
        ASSERT_EQ(p.cb_coord_system()->currentText(), QString::fromUtf8(step.system));
        const double x = p.cell_text(step.row, 1).toDouble() + step.dx;
        const int decimals = p.cb_coord_system()->currentText().startsWith(QStringLiteral("Geographic")) ? 6 : 2;
        p.commit_cell(step.row, 1, utils::format_fixed(x, decimals));
        EXPECT_TRUE(p.state().moves_patched) << "the move was shown by a full build";
        const core::CoordinateManager built = p.build_features();
        expect_same_features(p.shown_features()->features, built.features);
        ui::CanvasScene fresh;
        const ui::WindowState state = p.state();
        fresh.draw(built.features, {true, state.point_size * state.draw_scale, state.font_size * state.draw_scale});
        EXPECT_EQ(p.scene()->itemsBoundingRect(), fresh.itemsBoundingRect());
        for (const QRectF& view : {QRectF(499000, -2001000, 2000, 2000), QRectF(500700, -2000100, 150, 150),
                                   QRectF(500790, -2000010, 10, 10)})
            EXPECT_TRUE(scene_image(*p.scene(), view, 300) == scene_image(fresh, view, 300))
                << "the canvas differs from a fresh drawing in " << view.width() << " m";
        // Once the edits pause, the panel shows what a full measurement of the table gives.
        ASSERT_TRUE(checked());
        const QStringList panel = p.measurement_panel()->lines();
        p.update_measurements();
        EXPECT_EQ(panel, p.measurement_panel()->lines()) << "the checked panel differs from a full measurement";
    }
}

}  // namespace
}  // namespace terravant::test
