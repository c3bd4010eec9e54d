#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace terravant::ui {

class MainWindow;

// The object the map page calls through the web channel, as "pyBridge".
//
// Arguments arrive as variants rather than numbers: the channel carries JSON, where a
// NaN or Infinity from the page turns into null, which a double parameter would read as
// 0 and so move a vertex to the equator. Numbers are passed on as their shortest text,
// texts unchanged, anything else as the empty text, which the handlers refuse.
class WebBridge : public QObject {
    Q_OBJECT
public:
    explicit WebBridge(MainWindow* main_window);
    MainWindow* main_window;

    // The text a page value is handed on as.
    static QString number_text(const QVariant& value);
    static QString id_text(const QVariant& value);

public slots:
    void onDragStart(const QVariant& point_id, const QVariant& lat, const QVariant& lon);
    void onDrag(const QVariant& point_id, const QVariant& lat, const QVariant& lon);
    void onDragEnd(const QVariant& point_id, const QVariant& lat, const QVariant& lon);
    void onAddVertex(const QVariant& lat, const QVariant& lon);
    // The page's view after it moved: {seq, south, west, north, east, zoom, width, height}.
    void onViewChanged(const QVariantMap& view);
};

}  // namespace terravant::ui
