// Draggable vertex handles on a real scene and view, driven by real mouse events.
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "ui/editable_geometry.h"

namespace terravant::test {
namespace {

using ui::EditableGeometry;
using ui::EditablePoint;

// Each test gets a fresh 3×3 table whose cells all read "old", so any write shows as changed text.
// It also gets a view showing the scene and an open three-vertex path with an EditableGeometry
// built over it. The geometry is declared last, so it is destroyed first, while the table and
// scene it points to still exist.
class EditableCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        // Column 1 takes a vertex's X and column 2 its Y. The row is the vertex's third value, so
        // row_index 1 belongs to the vertex {150, 50, 1}.
        table.setRowCount(3);
        table.setColumnCount(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) table.setItem(r, c, new QTableWidgetItem(QStringLiteral("old")));
        view.setScene(&scene);
        // A fixed scene rect keeps mapFromScene stable, so the pixel positions the mouse tests
        // compute land on the intended handles.
        view.setSceneRect(0, 0, 400, 300);
        view.resize(420, 320);
        view.show();
        // Mouse events sent by QTest only reach the viewport reliably once the window is actually
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

        QPainterPath path(QPointF(50, 50));
        path.lineTo(150, 50);
        path.lineTo(150, 150);
        line = scene.addPath(path, QPen(Qt::blue, 2));
        // Each vertex is {x, y, row}: the handle is placed at (x, y) and writes its position into
        // that table row.
        geometry = std::make_unique<EditableGeometry>(
            line, QList<EditableGeometry::Vertex>{{50, 50, 0}, {150, 50, 1}, {150, 150, 2}}, &table);
    }

    // QTest mouse calls take viewport pixels, so scene points are mapped through the view first.
    QPoint on_screen(QPointF scene_point) { return view.mapFromScene(scene_point); }

    QTableWidget table;
    QGraphicsScene scene;
    QGraphicsView view;
    QGraphicsPathItem* line = nullptr;
    std::unique_ptr<EditableGeometry> geometry;
};

TEST_F(EditableCanvas, HandlesAreBuiltOnTheirVertices) {
    ASSERT_EQ(geometry->control_points.size(), 3);
    const EditablePoint* h = geometry->control_points[1];
    EXPECT_EQ(h->scenePos(), QPointF(150, 50));
    // The 12×12 rectangle is centred on the item's origin, so the handle's position is exactly its
    // vertex.
    EXPECT_EQ(h->rect(), QRectF(-6, -6, 12, 12));
    EXPECT_EQ(h->brush().color(), QColor(0x00, 0x78, 0xd4));
    EXPECT_EQ(h->pen().color(), QColor(Qt::white));
    EXPECT_EQ(h->pen().widthF(), 2.0);
    // Handles are children of the path item, which is how they enter the scene and how
    // remove_points finds them.
    EXPECT_EQ(h->parentItem(), line);
    EXPECT_EQ(h->geometry_owner, geometry.get());
    EXPECT_EQ(h->row_index, 1);
    EXPECT_FALSE(h->is_dragging || h->is_hovered);
    EXPECT_TRUE(h->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("old")) << "building a handle writes nothing";
}

TEST_F(EditableCanvas, DraggingReshapesTheLineAndWritesTheRowOnRelease) {
    QSignalSpy changes(&table, &QTableWidget::itemChanged);
    EditablePoint* handle = geometry->control_points[1];
    QWidget* port = view.viewport();

    QTest::mouseMove(port, on_screen({150, 50}));
    EXPECT_TRUE(handle->is_hovered);
    // Hovering swaps the brush to the darker blue. Leaving restores the default blue, as the end
    // of this test checks.
    EXPECT_EQ(handle->brush().color(), QColor(0x10, 0x6e, 0xbe));

    QTest::mousePress(port, Qt::LeftButton, {}, on_screen({150, 50}));
    EXPECT_TRUE(handle->is_dragging);
    // The press point is recorded in scene coordinates as the drag's start.
    EXPECT_EQ(handle->_drag_start_pos, QPointF(150, 50));
    QTest::mouseMove(port, on_screen({180, 90}));
    QTest::mouseMove(port, on_screen({200, 100}));
    // The shape follows one step behind while dragging.
    EXPECT_EQ(QPointF(line->path().elementAt(1)), QPointF(180, 90));
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("old")) << "the table waits for the release";

    QTest::mouseRelease(port, Qt::LeftButton, {}, on_screen({200, 100}));
    EXPECT_FALSE(handle->is_dragging);
    // The end is read from the handle rather than assumed; the check on "200.00" below confirms it
    // lands on the release point.
    const QPointF end = handle->scenePos();
    EXPECT_EQ(QPointF(line->path().elementAt(1)), end);
    EXPECT_EQ(line->path().elementCount(), 3) << "a line without fill stays open";
    // Positions are written with two decimals, so x = 200 becomes "200.00" and only row 1 changes.
    EXPECT_EQ(table.item(1, 1)->text(), QString::number(end.x(), 'f', 2));
    EXPECT_EQ(table.item(1, 2)->text(), QString::number(end.y(), 'f', 2));
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("200.00"));
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("old"));
    // The row is written with the table's signals blocked, and the next check shows the blocking
    // is lifted afterwards.
    EXPECT_TRUE(changes.isEmpty()) << "the table's signals stay silent";
    EXPECT_FALSE(table.signalsBlocked());

    // Moving to (350, 250), far from every handle, ends the hover.
    QTest::mouseMove(port, on_screen({350, 250}));
    EXPECT_FALSE(handle->is_hovered);
    EXPECT_EQ(handle->brush().color(), QColor(0x00, 0x78, 0xd4));
}

TEST_F(EditableCanvas, MovingAHandleFromCodeWritesTheTableAtOnce) {
    // A move made from code writes the row at once with two-decimal rounding: 123.456 becomes
    // "123.46" and 78.9 becomes "78.90".
    geometry->control_points[2]->setPos(123.456, 78.9);
    EXPECT_EQ(table.item(2, 1)->text(), QStringLiteral("123.46"));
    EXPECT_EQ(table.item(2, 2)->text(), QStringLiteral("78.90"));

    // A row without cells, or no table, is skipped without harm.
    table.setRowCount(2);
    // Row 2 no longer exists after setRowCount(2). Next, a handle built with a null table must
    // still accept a move.
    geometry->control_points[2]->setPos(1, 1);
    EditablePoint loose(5, 5, 0, nullptr);
    loose.setPos(6, 6);
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("old"));
}

TEST_F(EditableCanvas, FilledGeometryIsClosedWhenReshaped) {
    // A brush marks the path as filled. The reshape then adds a closing element back to the first
    // vertex: three vertices plus the return make four elements.
    line->setBrush(QColor(0, 255, 0, 60));
    geometry->update_geometry_shape();
    const QPainterPath& p = line->path();
    ASSERT_EQ(p.elementCount(), 4);
    EXPECT_EQ(QPointF(p.elementAt(3)), QPointF(50, 50));
}

TEST_F(EditableCanvas, OneHandleNeverReshapes) {
    QPainterPath original(QPointF(1, 1));
    original.lineTo(2, 2);
    auto* single = scene.addPath(original);
    // With a single vertex, update_geometry_shape leaves the existing path exactly as it was.
    EditableGeometry one(single, {{10, 10, 0}}, &table);
    one.update_geometry_shape();
    EXPECT_EQ(single->path(), original);
}

TEST_F(EditableCanvas, ShowHideAndRemove) {
    geometry->hide_points();
    for (auto* h : geometry->control_points) EXPECT_FALSE(h->isVisible());
    geometry->show_points();
    for (auto* h : geometry->control_points) EXPECT_TRUE(h->isVisible());

    // Removing the handles empties the list and deletes them from the scene, leaving the path as
    // its only item.
    geometry->remove_points();
    EXPECT_TRUE(geometry->control_points.isEmpty());
    EXPECT_TRUE(line->childItems().isEmpty());
    EXPECT_EQ(scene.items().size(), 1);

    // Handles in no scene are only dropped from the list; their parent keeps them.
    QGraphicsPathItem offstage;
    EditableGeometry loose(&offstage, {{1, 1, 0}, {2, 2, 1}}, &table);
    loose.remove_points();
    EXPECT_TRUE(loose.control_points.isEmpty());
    EXPECT_EQ(offstage.childItems().size(), 2);
}

TEST_F(EditableCanvas, GeometryAndHandlesMayGoInEitherOrder) {
    // Handles deleted with the scene's items before their geometry...
    scene.clear();
    EXPECT_TRUE(geometry->control_points.isEmpty());
    geometry.reset();

    // ...or the geometry first, after which its handles still drag safely.
    QPainterPath path(QPointF(50, 50));
    path.lineTo(150, 50);
    line = scene.addPath(path);
    auto second = std::make_unique<EditableGeometry>(
        line, QList<EditableGeometry::Vertex>{{50, 50, 0}, {150, 50, 1}}, &table);
    EditablePoint* handle = second->control_points[0];
    // Destroying the geometry clears each handle's owner. A later drag of the (50, 50) handle to
    // (70, 70) still writes row 0's X as "70.00".
    second.reset();
    EXPECT_EQ(handle->geometry_owner, nullptr);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, on_screen({50, 50}));
    QTest::mouseMove(view.viewport(), on_screen({70, 70}));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, on_screen({70, 70}));
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("70.00"));
}

}  // namespace
}  // namespace terravant::test
