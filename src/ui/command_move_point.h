#pragma once
#include <QString>
#include <QUndoCommand>

namespace terravant::ui {

class MainWindow;

// One completed drag of a vertex on the map. Redo writes the end position into the
// vertex's row, undo the start position; both then redraw the canvas and the map.
class CommandMovePoint : public QUndoCommand {
public:
    CommandMovePoint(MainWindow* main_window, const QString& point_id, double old_lat, double old_lon,
                     double new_lat, double new_lon);

    void undo() override;
    void redo() override;

    MainWindow* main_window;
    QString point_id;  // a row key or an ID text, as the page reported it
    double old_lat;
    double old_lon;
    double new_lat;
    double new_lon;

private:
    void apply(double lat, double lon);
};

}  // namespace terravant::ui
