// Features from the table drawn on the canvas, zooming, "Simular", and the rebuild's
// reading of the window (system, zone, hemisphere, conversion flag, log record).
#include <QAction>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QWheelEvent>
#include <cmath>

#include "core/coordinate_manager.h"
#include "table_window.h"
#include "core/measurement_texts.h"
#include "ui/measurement_panel.h"
#include "utils/logger.h"

namespace terravant::test {
namespace {

using Canvas = TableWindowTest;

// A triangle with a 100 m base along northing 4000000 and its apex 50 m east and 80 m north of the
// first vertex.
const QList<std::pair<QString, QString>> kTriangle = {{QStringLiteral("500000"), QStringLiteral("4000000")},
                                                      {QStringLiteral("500100"), QStringLiteral("4000000")},
                                                      {QStringLiteral("500050"), QStringLiteral("4000080")}};

// The manager lives only for this call and redraw gets it by pointer; it is rebuilt from the
// current table rows and window boxes.
void redraw(ui::MainWindow& w) {
    const core::CoordinateManager m = probe(w).build_features();
    probe(w).redraw(&m);
}

// The scene holds (easting, -northing): north up on screen, labels upright below right.
TEST_F(Canvas, PointsAreRedDotsWithLabelsAndThePolygonAGreenClosedOutline) {
    set_rows(kTriangle);
    probe(win()).chk_punto()->setChecked(true);
    probe(win()).chk_poligono()->setChecked(true);
    redraw(win());

    const auto dots = scene_items<QGraphicsEllipseItem>();
    const auto labels = scene_items<QGraphicsSimpleTextItem>();
    const auto paths = scene_items<QGraphicsPathItem>();
    ASSERT_EQ(dots.size(), 3);
    ASSERT_EQ(labels.size(), 3);
    ASSERT_EQ(paths.size(), 1);

    QStringList texts;
    for (int i = 0; i < 3; ++i) {
        // The scene y is the negated northing: vertex 0 sits at (500000, -4000000).
        const double x = kTriangle[i].first.toDouble(), y = -kTriangle[i].second.toDouble();
        const QGraphicsEllipseItem* dot = nullptr;
        for (auto* d : dots)
            if (d->rect().center() == QPointF(x, y)) dot = d;
        ASSERT_NE(dot, nullptr) << "no dot at vertex " << i;
        // Diameter 2.1 is draw scale 0.35 × point size 6 from SetUp's set_drawing; the left edge
        // is the centre minus the radius 1.05.
        EXPECT_NEAR(dot->rect().width(), 2.1, 1e-9);
        EXPECT_NEAR(dot->rect().left(), x - 1.05, 1e-9);
        EXPECT_EQ(dot->brush().color(), QColor(Qt::red));
        EXPECT_EQ(dot->pen().color(), QColor(Qt::red));
        EXPECT_EQ(dot->zValue(), 1);
        for (auto* l : labels)
            if (l->pos() == QPointF(x + 1.05 + 1, y + 1.05 + 1)) texts << l->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // 0.35 × font size 8 = 2.8.
    EXPECT_NEAR(labels[0]->font().pointSizeF(), 2.8, 1e-9);
    EXPECT_EQ(labels[0]->brush().color(), QColor(Qt::darkBlue));
    EXPECT_EQ(labels[0]->zValue(), 1);

    const QGraphicsPathItem* outline = paths[0];
    EXPECT_EQ(outline->pen().color(), QColor(Qt::green));
    EXPECT_EQ(outline->pen().widthF(), 1.0);
    EXPECT_EQ(outline->brush().style(), Qt::NoBrush);
    // The outline sits below the dots and labels at z 1.
    EXPECT_EQ(outline->zValue(), 0);
    const QPainterPath& p = outline->path();
    // Four elements for the closed triangle: the start, two lines, and a line back to the start.
    ASSERT_EQ(p.elementCount(), 4);
    EXPECT_EQ(QPointF(p.elementAt(3)), QPointF(p.elementAt(0))) << "the outline returns to its start";
    // Element 1 is the second vertex with its northing negated.
    EXPECT_EQ(QPointF(p.elementAt(1)), QPointF(500100, -4000000));
}

TEST_F(Canvas, PolylineIsBlueAndOpen) {
    set_rows(kTriangle);
    probe(win()).chk_polilinea()->setChecked(true);
    redraw(win());
    const auto paths = scene_items<QGraphicsPathItem>();
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0]->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(paths[0]->pen().widthF(), 2.0);
    // Three elements, one per vertex, with no closing line back; no dots, since the point box is
    // off.
    EXPECT_EQ(paths[0]->path().elementCount(), 3);
    EXPECT_TRUE(scene_items<QGraphicsEllipseItem>().isEmpty());
}

// Outlines are kept between redraws and reshaped: each edit moves them, and the bounds
// the view scrolls and repaints by follow.
TEST_F(Canvas, OutlinesFollowEditsAndTheBoxes) {
    set_rows(kTriangle);
    probe(win()).chk_polilinea()->setChecked(true);
    probe(win()).chk_poligono()->setChecked(true);
    // Unlike set_rows, commit_cell runs the change handling, so the paths are redrawn; row 2,
    // column 1 is the apex's X, moved from 500050 to 503000.
    probe(win()).commit_cell(2, 1, QStringLiteral("503000"));
    auto paths = scene_items<QGraphicsPathItem>();
    ASSERT_EQ(paths.size(), 2);
    for (const QGraphicsPathItem* path : paths) {
        // Element 2 is the apex in both the open polyline and the closed polygon.
        EXPECT_EQ(QPointF(path->path().elementAt(2)), QPointF(503000, -4000080));
        EXPECT_TRUE(path->sceneBoundingRect().contains(503000, -4000080));
        // The bounds stop at the new apex: 503100 lies beyond it, so they were reshaped rather
        // than grown.
        EXPECT_FALSE(path->sceneBoundingRect().contains(503100, -4000080));
    }
    EXPECT_GE(probe(win()).scene()->itemsBoundingRect().right(), 503000.0);

    // Unchecking a box redraws at once: only the polygon remains, green with its four elements.
    probe(win()).chk_polilinea()->setChecked(false);
    paths = scene_items<QGraphicsPathItem>();
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0]->pen().color(), QColor(Qt::green));
    EXPECT_EQ(paths[0]->path().elementCount(), 4);
}

TEST_F(Canvas, DrawScaleSizesDotsAndLabelsAndCheckBoxesRedrawAtOnce) {
    set_rows(kTriangle);
    probe(win()).chk_punto()->setChecked(true);
    // Only the scale changes: dots become 0.7 × 6 = 4.2 wide and labels 0.7 × 8 = 5.6 points.
    probe(win()).set_drawing(0.7, probe(win()).state().point_size, probe(win()).state().font_size);
    redraw(win());
    EXPECT_NEAR(scene_items<QGraphicsEllipseItem>()[0]->rect().width(), 4.2, 1e-9);
    EXPECT_NEAR(scene_items<QGraphicsSimpleTextItem>()[0]->font().pointSizeF(), 5.6, 1e-9);

    probe(win()).chk_punto()->setChecked(false);
    EXPECT_TRUE(scene_items<QGraphicsEllipseItem>().isEmpty()) << "a check box redraws at once";

    // A manager built with points but drawn after the box went off shows no dots.
    probe(win()).chk_punto()->setChecked(true);
    // Built while the point box is on, so the manager holds point features.
    const core::CoordinateManager m = probe(win()).build_features();
    probe(win()).chk_punto()->setChecked(false);
    // Turning the box off before the draw leaves an empty scene: the boxes are read again when
    // drawing, not only when building.
    probe(win()).redraw(&m);
    EXPECT_TRUE(probe(win()).scene()->items().isEmpty());
}

TEST_F(Canvas, RedrawWithoutAManagerEmptiesTheScene) {
    probe(win()).scene()->addRect(0, 0, 1, 1);
    // A null manager clears the whole scene, including items the window never drew.
    probe(win()).redraw(nullptr);
    EXPECT_TRUE(probe(win()).scene()->items().isEmpty());
}

TEST_F(Canvas, NonFiniteVerticesNeverReachTheScene) {
    // A manager from elsewhere (an import) may carry values the table never produces.
    core::CoordinateManager m(QStringLiteral("Norte"), 14);
    // An infinite X: this point is dropped, so point 2 gives the only dot.
    m.add_feature(1, QStringLiteral("Punto"), core::CoordList{{INFINITY, 4000000}});
    m.add_feature(2, QStringLiteral("Punto"), core::CoordList{{500000, 4000000}});
    // The NaN vertex is left out, leaving three finite vertices whose closed path has four
    // elements.
    m.add_feature(3, QStringLiteral("Polígono"), core::CoordList{{500000, 4000000}, {NAN, 1}, {500100, 4000000}, {500050, 4000080}});
    probe(win()).chk_punto()->setChecked(true);
    probe(win()).redraw(&m);
    ASSERT_EQ(scene_items<QGraphicsEllipseItem>().size(), 1);
    const auto paths = scene_items<QGraphicsPathItem>();
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0]->path().elementCount(), 4);
    const QRectF bounds = probe(win()).scene()->itemsBoundingRect();
    // The finite vertices span 100 m east and 80 m north, so bounds under 200 show that no
    // infinite or NaN vertex reached the scene.
    EXPECT_TRUE(std::isfinite(bounds.width()) && bounds.width() < 200);
}

void wheel(ui::CanvasView& view, QPoint angle) {
    const QPointF at = view.viewport()->rect().center();
    // Angle delta only, with an empty pixel delta, at the viewport centre.
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

TEST_F(Canvas, WheelAndToolbarZoom) {
    ui::CanvasView& view = *probe(win()).canvas();
    // One notch of 120 up scales both axes by 1.15, and one notch down undoes it.
    wheel(view, QPoint(0, 120));
    EXPECT_NEAR(view.transform().m11(), 1.15, 1e-12);
    EXPECT_NEAR(view.transform().m22(), 1.15, 1e-12);
    wheel(view, QPoint(0, -120));
    EXPECT_NEAR(view.transform().m11(), 1.0, 1e-12);
    // A horizontal delta also zooms, outward by the same factor.
    wheel(view, QPoint(120, 0));  // horizontal: zooms out
    EXPECT_NEAR(view.transform().m11(), 1 / 1.15, 1e-12);
    view.reset_zoom();
    EXPECT_TRUE(view.transform().isIdentity());
    // zoom_in followed by zoom_out returns to scale 1.0.
    view.zoom_in();
    view.zoom_out();
    EXPECT_NEAR(view.transform().m11(), 1.0, 1e-12);

    view.reset_zoom();
    // Triggers the first window action whose text matches exactly, and records a failure if none
    // does.
    auto trigger = [&](const QString& text) {
        for (QAction* a : win().findChildren<QAction*>())
            if (a->text() == text) return a->trigger();
        ADD_FAILURE() << "no action " << text.toStdString();
    };
    trigger(QStringLiteral("Zoom +"));
    EXPECT_NEAR(view.transform().m11(), 1.2, 1e-12);
    trigger(QStringLiteral("Zoom -"));
    // The toolbar steps do not undo each other: 1.2 × 0.8 = 0.96.
    EXPECT_NEAR(view.transform().m22(), 0.96, 1e-12);
}

TEST_F(Canvas, SimularFitsTheDrawingAndShowsTheMapPage) {
    // Empty table: the map page comes to the front and the view is left alone.
    probe(win()).trigger("Simular");
    EXPECT_EQ(probe(win()).stack()->currentWidget(), probe(win()).web_view());
    EXPECT_TRUE(probe(win()).canvas()->transform().isIdentity());

    set_rows(kTriangle);
    probe(win()).chk_poligono()->setChecked(true);
    probe(win()).trigger("Simular");
    EXPECT_EQ(probe(win()).stack()->currentWidget(), probe(win()).web_view());
    const QRectF drawn = probe(win()).canvas()->mapFromScene(probe(win()).scene()->itemsBoundingRect()).boundingRect();
    const QRectF port = probe(win()).canvas()->viewport()->rect();
    // One pixel of slack for rounding; the fitted drawing must also fill over 80% of the width or
    // the height.
    EXPECT_TRUE(port.adjusted(-1, -1, 1, 1).contains(drawn));
    EXPECT_TRUE(drawn.width() > 0.8 * port.width() || drawn.height() > 0.8 * port.height())
        << "the drawing does not fill the view";
}

// The drawing in sight without "Simular": survey data lie hundreds of kilometres from
// where the canvas first looks.
TEST_F(Canvas, ADrawingArrivingOrOutOfSightIsBroughtIntoView) {
    ui::CanvasView& view = *probe(win()).canvas();
    // The drawing is in sight when its scene bounds, mapped to viewport pixels, lie inside the
    // viewport with one pixel of slack.
    const auto in_sight = [&] {
        const QRectF drawn = view.mapFromScene(probe(win()).scene()->itemsBoundingRect()).boundingRect();
        return QRectF(view.viewport()->rect()).adjusted(-1, -1, 1, 1).contains(drawn);
    };
    probe(win()).chk_poligono()->setChecked(true);
    set_rows(kTriangle);
    redraw(win());
    EXPECT_TRUE(in_sight()) << "a drawing on an empty canvas is fitted";

    // A redraw where the user looks keeps the user's zoom.
    view.scale(3, 3);
    const QTransform zoomed = view.transform();
    set_rows({kTriangle[0], kTriangle[1], {QStringLiteral("500050"), QStringLiteral("4000090")}});
    redraw(win());
    EXPECT_EQ(view.transform(), zoomed);

    // Another file's data, far from what was in view, are fitted.
    set_rows({{QStringLiteral("300000"), QStringLiteral("9000000")},
              {QStringLiteral("300400"), QStringLiteral("9000000")},
              {QStringLiteral("300200"), QStringLiteral("9000300")}});
    // These vertices lie about 5,000 km north of the earlier ones, so the view is fitted again and
    // the transform changes.
    redraw(win());
    EXPECT_TRUE(in_sight());
    EXPECT_NE(view.transform(), zoomed);

    // A parcel typed vertex by vertex: the lone first vertex is centred without zooming
    // onto a dot, and the second one, 100 m away, is brought into sight with it.
    probe(win()).chk_poligono()->setChecked(false);
    probe(win()).chk_punto()->setChecked(true);
    set_rows({});
    redraw(win());
    set_rows({kTriangle[0]});
    redraw(win());
    EXPECT_TRUE(in_sight());
    // A lone vertex has no extent; the scale stays below a tenth of the viewport width per metre
    // instead of blowing up.
    EXPECT_LT(view.transform().m11(), view.viewport()->width() / 10.0) << "zoomed onto a dot";
    set_rows({kTriangle[0], kTriangle[1]});
    redraw(win());
    EXPECT_TRUE(in_sight());
}

TEST_F(Canvas, SimularReportsAFailedBuild) {
    {
        // With signals blocked the invalid zone "x" is selected without a redraw, so the failure
        // shows first in Simular's build.
        const QSignalBlocker blocker(probe(win()).cb_zona());
        probe(win()).cb_zona()->addItem(QStringLiteral("x"));
        probe(win()).cb_zona()->setCurrentText(QStringLiteral("x"));
    }
    probe(win()).trigger("Simular");
    {
        const QSignalBlocker blocker(probe(win()).cb_zona());
        // The added item is removed, because SetUp only sets the zone text and the window is
        // shared by later tests.
        probe(win()).cb_zona()->removeItem(probe(win()).cb_zona()->count() - 1);
    }
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("No se pudo simular: ")));
    // The warning is the only message, and the map page is not shown after the failed build.
    EXPECT_NE(probe(win()).stack()->currentWidget(), probe(win()).web_view()) << "the steps after the failure are skipped";
}

// ---- reading the window ----

TEST_F(Canvas, ZoneAndHemisphereComeFromTheBoxes) {
    {
        // Signals are blocked so changing system, zone and hemisphere does not redraw before the
        // rows are set.
        const QSignalBlocker a(probe(win()).cb_coord_system()), b(probe(win()).cb_zona()), c(probe(win()).cb_hemisferio());
        probe(win()).cb_coord_system()->setCurrentText(QStringLiteral("Geographic (Decimal Degrees)"));
        probe(win()).cb_zona()->setCurrentText(QStringLiteral("18"));
        probe(win()).cb_hemisferio()->setCurrentText(QStringLiteral("Sur"));
    }
    // Longitude -75 is zone 18's central meridian (6 × 18 − 183 = −75), so the easting is exactly
    // the 500000 false easting, and the south northing includes the 10,000,000 false northing.
    set_rows({{QStringLiteral("-75.0"), QStringLiteral("-10.0")}});
    probe(win()).chk_punto()->setChecked(true);
    const core::CoordinateManager m = probe(win()).build_features();
    EXPECT_EQ(m.zone, 18);
    EXPECT_EQ(m.hemisphere, QStringLiteral("Sur"));
    ASSERT_EQ(m.features.size(), 1u);
    EXPECT_NEAR(m.features[0].points()[0].x, 500000.0, 1e-6);  // on zone 18's central meridian
    EXPECT_NEAR(m.features[0].points()[0].y, 8894587.508699, 1e-3);
}

TEST_F(Canvas, WhileConvertingTheManagerIsEmpty) {
    set_rows(kTriangle);
    probe(win()).chk_punto()->setChecked(true);
    probe(win()).chk_poligono()->setChecked(true);
    // While the conversion flag is set, the build gives no features but still reads zone 14, and
    // raises no error dialog.
    probe(win()).set_converting(true);
    const core::CoordinateManager m = probe(win()).build_features();
    probe(win()).set_converting(false);
    EXPECT_TRUE(m.features.empty());
    EXPECT_EQ(m.zone, 14);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(Canvas, RowsThatAllFailGiveNothingAndNoDialog) {
    // No X parses: "nan", a value overflowing to infinity, comma-decimal text, a 10,000-character
    // string, and a digit followed by a NUL.
    set_rows({{QStringLiteral("nan"), QStringLiteral("1")},
              {QStringLiteral("1e999"), QStringLiteral("4000000")},
              {QStringLiteral("500.000,5"), QStringLiteral("4000000")},
              {QString(10000, QLatin1Char('x')), QStringLiteral("4000000")},
              {QStringLiteral("5") + QChar(0), QStringLiteral("4000000")}});
    for (QCheckBox* box : {probe(win()).chk_punto(), probe(win()).chk_polilinea(), probe(win()).chk_poligono()}) box->setChecked(true);
    // The base map is on too, so the features would also go to the page; even so there is no error
    // dialog and Simular shows no message.
    probe(win()).chk_mapbase()->setChecked(true);
    redraw(win());
    EXPECT_TRUE(probe(win()).scene()->items().isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    probe(win()).trigger("Simular");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Canvas, UnparsableRowIsLoggedAndLeftOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Logs go to a temporary folder, and logging is shut down before the file is read.
    utils::setup_logging(dir.path());
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")},
              {QStringLiteral("abc"), QStringLiteral("4000000")},
              {QStringLiteral("500100"), QStringLiteral("4000000")}});
    probe(win()).chk_punto()->setChecked(true);
    const core::CoordinateManager m = probe(win()).build_features();
    utils::shutdown_logging();
    // The "abc" row is left out and the other two rows give one point feature each.
    EXPECT_EQ(m.features.size(), 2u);
    QFile log(dir.filePath(QStringLiteral("terravant.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The row in the record is counted from zero: "abc" is the second row.
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral(" - ui.main_window - WARNING - Error parsing coordinate at row 1: "
                                             "no es un número: 'abc'\n")));
}

}  // namespace
}  // namespace terravant::test

namespace terravant::test {
namespace {

// A committed cell touches only what changed: the other rows' dots stay the very items
// they were, the edited row's dot moves, a deleted row's dot goes.
TEST_F(Canvas, AnEditRedrawsOnlyWhatChanged) {
    set_rows(kTriangle);
    probe(win()).chk_punto()->setChecked(true);
    // refresh draws the dots once, so there are items to compare after the edit.
    probe(win()).refresh();
    auto dot_at = [&](double x, double y) -> QGraphicsEllipseItem* {
        for (auto* d : scene_items<QGraphicsEllipseItem>())
            if (d->rect().center() == QPointF(x, -y)) return d;
        return nullptr;
    };
    // The pointer to row 1's dot is kept; after row 0 is edited the very same item must still be
    // in the scene.
    QGraphicsEllipseItem* kept = dot_at(500100, 4000000);
    ASSERT_NE(kept, nullptr);
    // Row 0's X changes from 500000 to 500010: its dot moves, and the count stays at three.
    type_cell(0, 1, QStringLiteral("500010"));
    EXPECT_EQ(dot_at(500100, 4000000), kept) << "an untouched row's dot was drawn again";
    EXPECT_NE(dot_at(500010, 4000000), nullptr);
    EXPECT_EQ(dot_at(500000, 4000000), nullptr);
    EXPECT_EQ(scene_items<QGraphicsEllipseItem>().size(), 3);

    table().setCurrentCell(1, 1);
    // delete_row removes the current row 1, taking its dot and its label with it.
    probe(win()).delete_row();
    EXPECT_EQ(dot_at(500100, 4000000), nullptr);
    EXPECT_EQ(scene_items<QGraphicsEllipseItem>().size(), 2);
    EXPECT_EQ(scene_items<QGraphicsSimpleTextItem>().size(), 2);

    // Whoever clears the scene, the next change draws everything again.
    probe(win()).scene()->clear();
    type_cell(0, 2, QStringLiteral("4000001"));
    EXPECT_EQ(scene_items<QGraphicsEllipseItem>().size(), 2);
}

// With the base map off the figures are still in sight, under the canvas.
TEST_F(Canvas, TheMeasurementPanelShowsTheFiguresWithTheCanvasInFront) {
    set_rows(kTriangle);
    probe(win()).chk_poligono()->setChecked(true);
    // SetUp leaves the base map off, so the canvas is the page in front.
    ASSERT_FALSE(probe(win()).chk_mapbase()->isChecked());
    EXPECT_TRUE(probe(win()).canvas()->isVisible());
    EXPECT_TRUE(probe(win()).measurement_panel()->isVisible());
    const QStringList lines = probe(win()).measurement_panel()->lines();
    // A triangle of base 100 m and height 80 m: 4,000 m² (0.4 ha); sides 100 + 2 × √(50² + 80²).
    const core::CoordList triangle = {{500000, 4000000}, {500100, 4000000}, {500050, 4000080}};
    // Expected texts come from the same measurement for zone 14 north in metric units, so the
    // panel is compared without copying its formatting.
    const core::FeatureMeasurement expected =
        core::measure_utm_vertices(triangle, core::UtmZone{14, false}, core::Units::Metric, false, {});
    EXPECT_EQ(lines[1], expected.texts.area);
    EXPECT_EQ(lines[2], expected.texts.perimeter);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("ha"))) << lines[1].toStdString();
    ASSERT_TRUE(expected.figures && expected.figures->area);
    // 100 × 80 / 2 = 4000 m².
    EXPECT_NEAR(*expected.figures->area, 4000.0, 1e-6);
    // lines[4] holds the basis, which names zone 14.
    EXPECT_TRUE(lines[4].contains(QStringLiteral("14"))) << "the basis names the zone: " << lines[4].toStdString();

    // A row that is half filled is named, as the page names it.
    probe(win()).commit_cell(3, 1, QStringLiteral("500000"));
    EXPECT_TRUE(probe(win()).measurement_panel()->lines()[3].contains(QStringLiteral("fila 4")))
        << probe(win()).measurement_panel()->lines()[3].toStdString();
}

}  // namespace
}  // namespace terravant::test
