/*
 * Gives a path item draggable circular handles, one per vertex, that reshape the item and keep its
 * table cells in step. EditableGeometry creates each handle as a child of the path item and links
 * it back through geometry_owner. Dragging a handle rebuilds the path from every handle's scene
 * position, and releasing it writes that position into the handle's table row. Each side clears
 * the other's link when it is destroyed, so neither calls into a deleted object.
 */
#include "ui/editable_geometry.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPath>
#include <QPen>
#include <QSignalBlocker>
#include <QTableWidget>

#include "utils/number_text.h"

namespace terravant::ui {

namespace {
// Hovering swaps the handle's brush from kFill to kHoverFill, and leaving swaps it back.
const QColor kFill(0x00, 0x78, 0xd4);
const QColor kHoverFill(0x10, 0x6e, 0xbe);
}  // namespace

// The ellipse rectangle is centred on the item's origin, so setPos puts the handle's centre
// exactly on (x, y), which are in the parent's coordinates when a parent is given.
EditablePoint::EditablePoint(double x, double y, int row_index, QTableWidget* table,
                             QGraphicsItem* parent)
    : QGraphicsEllipseItem(-6.0, -6.0, 12.0, 12.0, parent), row_index(row_index), table(table) {
    // Placed before the flags are set, so building a handle never writes the table.
    setPos(x, y);
    setBrush(kFill);
    setPen(QPen(QColor(0xff, 0xff, 0xff), 2));
    setFlag(ItemIsMovable);
    setFlag(ItemIsSelectable);
    // Without this flag Qt sends no position notifications, so itemChange would never see a move.
    setFlag(ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
}

EditablePoint::~EditablePoint() {
    // Removes this handle from its geometry's list, so a later update_geometry_shape never reads a
    // destroyed handle.
    if (geometry_owner) geometry_owner->forget(this);
}

void EditablePoint::update_table_coordinates() {
    if (!table) return;
    // The blocker keeps the table from emitting change signals for these writes until it goes out
    // of scope.
    const QSignalBlocker blocker(table);
    const QPointF p = scenePos();
    // Columns 1 and 2 hold X and Y; a row without one of those cells just skips it. A position of
    // 500123.456 is written with two decimals.
    if (QTableWidgetItem* x_item = table->item(row_index, 1))
        x_item->setText(utils::format_fixed(p.x(), 2));
    if (QTableWidgetItem* y_item = table->item(row_index, 2))
        y_item->setText(utils::format_fixed(p.y(), 2));
}

void EditablePoint::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    is_hovered = true;
    setBrush(kHoverFill);
    setCursor(Qt::SizeAllCursor);
    QGraphicsEllipseItem::hoverEnterEvent(event);
}

void EditablePoint::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    is_hovered = false;
    setBrush(kFill);
    unsetCursor();
    QGraphicsEllipseItem::hoverLeaveEvent(event);
}

void EditablePoint::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    is_dragging = true;
    _drag_start_pos = event->scenePos();
    QGraphicsEllipseItem::mousePressEvent(event);
}

void EditablePoint::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Clearing the flag first lets itemChange treat any later move as a non-drag one. The shape
    // and the table then catch up with the final position that the drag left one step behind.
    is_dragging = false;
    update_table_coordinates();
    if (geometry_owner) geometry_owner->update_geometry_shape();
    QGraphicsEllipseItem::mouseReleaseEvent(event);
}

QVariant EditablePoint::itemChange(GraphicsItemChange change, const QVariant& value) {
    // The handle still reports its old position here, so during a drag the shape
    // follows one step behind and catches up on release.
    if (change == ItemPositionChange && is_dragging && geometry_owner)
        geometry_owner->update_geometry_shape();
    else if (change == ItemPositionHasChanged && !is_dragging)
        update_table_coordinates();
    return QGraphicsEllipseItem::itemChange(change, value);
}

EditableGeometry::EditableGeometry(QGraphicsPathItem* geometry_item, const QList<Vertex>& points,
                                   QTableWidget* table)
    : geometry_item(geometry_item), table(table) {
    control_points.reserve(points.size());
    for (const Vertex& v : points) {
        // Parenting the handle to geometry_item makes the scene own it and keeps it moving with
        // the item.
        auto* handle = new EditablePoint(v.x, v.y, v.row_index, table, geometry_item);
        handle->geometry_owner = this;
        control_points.append(handle);
    }
}

EditableGeometry::~EditableGeometry() {
    // The handles stay in the scene; nulling their links stops their destructors and releases from
    // calling back into this object.
    for (EditablePoint* handle : control_points) handle->geometry_owner = nullptr;
}

void EditableGeometry::show_points() {
    for (EditablePoint* handle : control_points) handle->show();
}

void EditableGeometry::hide_points() {
    for (EditablePoint* handle : control_points) handle->hide();
}

void EditableGeometry::remove_points() {
    // Working on a copy with the list already cleared and every link nulled means the handles'
    // destructors find nothing to remove while the loop runs.
    const QList<EditablePoint*> handles = control_points;
    control_points.clear();
    for (EditablePoint* handle : handles) {
        handle->geometry_owner = nullptr;
        if (QGraphicsScene* s = handle->scene()) {
            // Once out of the scene nothing owns the handle any more.
            s->removeItem(handle);
            delete handle;
        }
    }
}

void EditableGeometry::update_geometry_shape() {
    if (control_points.isEmpty() || !geometry_item) return;
    // With fewer than two handles the item keeps the path it already had.
    if (control_points.size() < 2) return;
    QPainterPath path;
    bool first = true;
    for (const EditablePoint* handle : control_points) {
        // Scene positions are mapped into the path item's own coordinates, because setPath works
        // in those.
        const QPointF p = geometry_item->mapFromScene(handle->scenePos());
        if (first) {
            path.moveTo(p);
            first = false;
        } else {
            path.lineTo(p);
        }
    }
    // Only a filled item is closed. Three handles give a triangle when there is a brush, or an
    // open line of two segments when there is none.
    if (geometry_item->brush().style() != Qt::NoBrush) path.closeSubpath();
    geometry_item->setPath(path);
}

}  // namespace terravant::ui
