#pragma once
// Whether a vertex dragged or added on the map page is taken into the table, and the
// row it writes.
#include <QString>
#include <optional>

#include "core/table_model.h"

namespace terravant::app {

// The texts of a map position (latitude, longitude in -180..180) in the table's system
// and zone, or in its national grid. Throws as core::cell_texts_for_position, and
// core::ValueError when the grid's step refuses the position.
utils::RowTexts table_texts_for_position(core::TableModel& model, double lat, double lon);

// A page position the table can hold: finite, latitude within ±90, longitude on some copy
// of the world no further out than the page can pan (folded into -180..180 later).
bool plausible_position(double lat, double lon);

struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};

// The position of a page report's texts, when both are numbers and plausible_position.
std::optional<LatLon> page_position(const QString& lat, const QString& lon);

// The same for a live update or an added vertex, which say why they are refused:
// throws core::ValueError naming the text that is no number, the latitude out of range
// (`say_latitude`: "Latitud fuera de rango (-90 a 90): ..."), or a position off the world.
LatLon checked_page_position(const QString& lat, const QString& lon, bool say_latitude);

// The row `row` of `model` moved to the position, written in the table's system and zone
// (longitude folded into -180..180). Throws what the conversion throws.
core::TableRow moved_row(core::TableModel& model, int row, double lat, double lon);

// The end of a drag, with what its start left.
struct DragEnd {
    QString point_id;   // the vertex the page names at the end
    QString lat, lon;   // the end position's texts
    QString start_id;   // the vertex whose drag started
    LatLon start;       // where it started
    bool start_row_known = false;  // the start found its row
    int row = -1;                  // the row of `point_id` now; -1 for none
    bool same_row = false;         // that row is the one the drag started on (same key)
};

struct DragEndDecision {
    enum class Kind { Refused, Unmoved, Moved };
    Kind kind = Kind::Refused;
    QString refusal;  // for Refused, in the log's words
    LatLon position;  // for Moved
};

// Refused when the end names another vertex than the start, the row is gone or is
// another, or the position is not one on the map; Unmoved when it ends where it began
// (live updates may still have to be taken back); Moved otherwise.
DragEndDecision decide_drag_end(const DragEnd& end);

}  // namespace terravant::app
