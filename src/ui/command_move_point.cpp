#include "ui/command_move_point.h"

#include <QCheckBox>
#include <exception>

#include "core/coordinate_manager.h"
#include "ui/main_window.h"
#include "utils/logger.h"

namespace terravant::ui {

CommandMovePoint::CommandMovePoint(MainWindow* window, const QString& id, double o_lat, double o_lon,
                                   double n_lat, double n_lon)
    : main_window(window), point_id(id), old_lat(o_lat), old_lon(o_lon), new_lat(n_lat), new_lon(n_lon) {
    setText(QStringLiteral("Mover punto %1").arg(point_id));
}

void CommandMovePoint::undo() { apply(old_lat, old_lon); }

void CommandMovePoint::redo() { apply(new_lat, new_lon); }

void CommandMovePoint::apply(double lat, double lon) {
    if (!main_window) return;
    // Undo and redo run from toolbar clicks: nothing may escape into the event loop.
    try {
        main_window->_apply_point_update(point_id, lat, lon);
        const core::CoordinateManager manager = main_window->_build_manager_from_table();
        main_window->_redraw_scene(&manager);
        main_window->_update_web_features(&manager);
        // The panel would otherwise keep describing the geometry before the undo or redo.
        main_window->_update_measurements_display();
    } catch (const std::exception& e) {
        utils::get_logger("ui.main_window")
            .error(QStringLiteral("Error moving point %1: %2").arg(point_id, QString::fromUtf8(e.what())));
    }
}

}  // namespace terravant::ui
