#pragma once
// A rectangle of a scene rendered into a white square image, for comparing drawings
// pixel by pixel.
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

namespace terravant::test {

inline QImage scene_image(QGraphicsScene& scene, const QRectF& source, int side = 400) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, side, side), source, Qt::IgnoreAspectRatio);
    return image;
}

}  // namespace terravant::test
