#pragma once
#include <QUndoCommand>

#include "core/table_model.h"

namespace terravant::ui {

class MainWindow;

// A change of the table's UTM zone or hemisphere, with the zone boxes. Reprojecting keeps
// the vertices where they are and writes their texts in the new zone; otherwise the
// texts stay and are read in the new zone (numbers typed under the wrong zone).
class CommandZoneChange : public QUndoCommand {
public:
    // `redraw_first` false: the first redo leaves the drawing to a step that follows in
    // the same macro (an import, whose rows replace these).
    CommandZoneChange(MainWindow* window, const core::UtmZone& from, const core::UtmZone& to, bool reproject,
                      bool redraw_first = true)
        : window_(window), from_(from), to_(to), reproject_(reproject), redraw_(redraw_first) {
        setText(reproject ? QStringLiteral("Reproyectar a la zona %1 %2").arg(to.zone).arg(to.hemisphere())
                          : QStringLiteral("Cambiar la zona a %1 %2").arg(to.zone).arg(to.hemisphere()));
    }

    void redo() override {
        apply(to_);
        redraw_ = true;
    }
    void undo() override { apply(from_); }

private:
    void apply(const core::UtmZone& zone);

    MainWindow* window_;
    core::UtmZone from_;
    core::UtmZone to_;
    bool reproject_;
    bool redraw_;
};

}  // namespace terravant::ui
