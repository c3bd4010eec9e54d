/*
 * Takes the latitude and longitude texts the map page reports and decides whether the table
 * accepts them. page_position rejects bad texts quietly with nullopt, and checked_page_position
 * throws ValueError with a message for the user. decide_drag_end uses the quiet check to classify
 * the end of a drag. moved_row and table_texts_for_position turn an accepted position into row
 * texts in the table's national grid, or in its system and zone.
 */
#include "app/map_edit.h"

#include <cmath>

#include "core/exceptions.h"
#include "core/table_position.h"
#include "utils/coordinate_systems.h"
#include "utils/number_text.h"

namespace terravant::app {

namespace {

double parse_coordinate(const QString& text) {
    const auto value = utils::parse_number(text);
    // A text that is not a number throws with the message that names it.
    if (!value) throw core::ValueError(utils::not_a_number_message(text));
    return *value;
}

}  // namespace

bool plausible_position(double lat, double lon) {
    // The wide longitude bound accepts positions on panned copies of the world. For example, 540
    // passes here and is folded into -180..180 by wrap_longitude in moved_row.
    return std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90.0 && std::abs(lon) <= 36000.0;
}

std::optional<LatLon> page_position(const QString& lat, const QString& lon) {
    const auto la = utils::parse_number(lat);
    const auto lo = utils::parse_number(lon);
    if (!la || !lo || !plausible_position(*la, *lo)) return std::nullopt;
    return LatLon{*la, *lo};
}

LatLon checked_page_position(const QString& lat, const QString& lon, bool say_latitude) {
    const double la = parse_coordinate(lat);
    const double lo = parse_coordinate(lon);
    if (!plausible_position(la, lo))
        throw core::ValueError(say_latitude && std::abs(la) > 90.0
                                   ? QStringLiteral("Latitud fuera de rango (-90 a 90): %1").arg(lat)
                                   : QStringLiteral("posición fuera del mundo: (%1, %2)").arg(lat, lon));
    return {la, lo};
}

utils::RowTexts table_texts_for_position(core::TableModel& model, double lat, double lon) {
    if (model.grid() != 0) {
        // The grid conversion takes X before Y, so the pair is longitude then latitude. One
        // position goes in and one result is read back. Missing texts throw the step's error.
        core::PositionTexts made = core::texts_for_grid_positions({core::Coord{lon, lat}}, model.grid())[0];
        if (!made.texts) throw core::ValueError(made.error);
        return *made.texts;
    }
    return core::cell_texts_for_position(lat, lon, utils::coordinate_system_name(model.system()), model.zone());
}

core::TableRow moved_row(core::TableModel& model, int row, double lat, double lon) {
    // The longitude is folded before conversion. The row keeps its key and ID, so the edit
    // replaces the same row.
    const utils::RowTexts texts = table_texts_for_position(model, lat, core::wrap_longitude(lon));
    const core::TableRow& old = model.row(row);
    return model.make_row(old.key, old.id, texts.x, texts.y);
}

DragEndDecision decide_drag_end(const DragEnd& end) {
    DragEndDecision decision;
    // An ID mismatch is reported first. A missing, negative or different row is reported as having
    // no row for the point.
    if (end.point_id != end.start_id || !end.start_row_known || end.row < 0 || !end.same_row) {
        decision.refusal = end.point_id != end.start_id
                               ? QStringLiteral("the drag started on point %1").arg(end.start_id)
                               : QStringLiteral("no table row for point %1").arg(end.point_id);
        return decision;
    }
    const std::optional<LatLon> at = page_position(end.lat, end.lon);
    if (!at) {
        decision.refusal = QStringLiteral("position (%1, %2) is not a position on the map").arg(end.lat, end.lon);
        return decision;
    }
    decision.position = *at;
    // Unmoved requires the parsed end to equal the start exactly. Any difference at all counts as
    // Moved.
    decision.kind = at->lat == end.start.lat && at->lon == end.start.lon ? DragEndDecision::Kind::Unmoved
                                                                         : DragEndDecision::Kind::Moved;
    return decision;
}

}  // namespace terravant::app
