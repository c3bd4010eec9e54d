#pragma once
#include <QGraphicsView>

namespace terravant::ui {

// The local drawing canvas: scene coordinates are UTM metres, the wheel zooms.
class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    explicit CanvasView(QGraphicsScene* scene, QWidget* parent = nullptr);

    // One wheel step in or out, about the transformation anchor; no bounds.
    void zoom_in();
    void zoom_out();
    // Back to the identity transformation.
    void reset_zoom();

    double _zoom_factor;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace terravant::ui
