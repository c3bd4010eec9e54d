#include "ui/canvas_view.h"

#include <QWheelEvent>

#include "constants.h"

namespace terravant::ui {

CanvasView::CanvasView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), _zoom_factor(constants::CANVAS_ZOOM_FACTOR) {}

void CanvasView::zoom_in() { scale(_zoom_factor, _zoom_factor); }

void CanvasView::zoom_out() { scale(1.0 / _zoom_factor, 1.0 / _zoom_factor); }

void CanvasView::reset_zoom() { resetTransform(); }

void CanvasView::wheelEvent(QWheelEvent* event) {
    // A purely horizontal scroll has a zero vertical angle and zooms out.
    if (event->angleDelta().y() > 0)
        zoom_in();
    else
        zoom_out();
    event->accept();
}

}  // namespace terravant::ui
