#pragma once
// Draggable vertex handles on the canvas that reshape their path item and write the
// dragged position back into the coordinate table.
#include <QGraphicsEllipseItem>
#include <QList>
#include <QPointF>

class QGraphicsPathItem;
class QTableWidget;

namespace terravant::ui {

class EditableGeometry;

// A circular handle bound to one table row. Its position is in scene units, which on
// the canvas are UTM metres.
class EditablePoint : public QGraphicsEllipseItem {
public:
    EditablePoint(double x, double y, int row_index, QTableWidget* table,
                  QGraphicsItem* parent = nullptr);
    ~EditablePoint() override;

    // Writes the handle's scene position into the X and Y cells of row_index as text
    // with two decimals, with the table's signals blocked. No table: nothing happens.
    void update_table_coordinates();

    int row_index;
    QTableWidget* table;
    bool is_dragging = false;
    bool is_hovered = false;
    EditableGeometry* geometry_owner = nullptr;
    QPointF _drag_start_pos;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};

// Ties handles to the line or polygon item they shape. The handles are child items of
// the geometry item, so the scene owns them; whichever of a handle and its geometry goes
// first unlinks itself from the other.
class EditableGeometry {
public:
    struct Vertex {
        double x = 0.0;
        double y = 0.0;
        int row_index = 0;
    };

    EditableGeometry(QGraphicsPathItem* geometry_item, const QList<Vertex>& points,
                     QTableWidget* table);
    virtual ~EditableGeometry();
    EditableGeometry(const EditableGeometry&) = delete;
    EditableGeometry& operator=(const EditableGeometry&) = delete;

    void show_points();
    void hide_points();
    // Takes every handle out of its scene (and deletes it); handles in no scene are only
    // dropped from the list.
    void remove_points();
    // Rebuilds the item's path through the handles; closed when the item has a fill.
    void update_geometry_shape();

    QGraphicsPathItem* geometry_item;
    QList<EditablePoint*> control_points;
    QTableWidget* table;

private:
    friend class EditablePoint;
    void forget(EditablePoint* point) { control_points.removeAll(point); }
};

}  // namespace terravant::ui
