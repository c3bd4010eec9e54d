/*
 * Decides which UTM zone coordinates are written in by comparing the zone that core::utm_zone_for
 * or importers::zone_of_data picks for the data with the zone in the boxes. For UTM texts it asks
 * only when the zones differ and the boxes' zone cannot hold some position. For imports it asks
 * only when the table already holds rows. When no zone can be picked, the boxes' zone is kept and
 * the exception text goes into the decision's problem.
 */
#include "app/zone_choice.h"

#include <exception>

#include "core/utm_zone.h"
#include "importers/import_layout.h"
#include "utils/coordinate_rules.h"
#include "utils/proj.h"

namespace terravant::app {

ZoneDecision zone_for_utm_texts(std::span<const utils::Coord> lonlat, const core::UtmZone& boxes) {
    std::optional<core::UtmZoneChoice> choice;
    try {
        choice = core::utm_zone_for(lonlat);
    } catch (const std::exception& e) {
        // A zone that cannot be chosen is not an error here: the boxes' zone is kept and the
        // reason travels in problem.
        return {ZoneAction::Keep, {}, QString::fromUtf8(e.what())};
    }
    // A default ZoneDecision means Keep with no problem. It covers data with no zone and data
    // already in the boxes' zone.
    if (!choice || choice->utm == boxes) return {};
    std::vector<double> xs, ys;
    xs.reserve(lonlat.size());
    ys.reserve(lonlat.size());
    for (const utils::Coord& c : lonlat) {
        xs.push_back(c.x);
        ys.push_back(c.y);
    }
    bool fits = true;
    try {
        // Each position is projected into the boxes' zone. It misfits when its conversion failed,
        // its easting is outside the UTM easting range or its northing is outside the range for
        // the boxes' hemisphere. The loop stops at the first misfit.
        const auto batch = utils::convert_points(4326, boxes.epsg(), xs, ys);
        const utils::NumberRange northings = utils::utm_northing_range(boxes.south);
        for (std::size_t i = 0; i < xs.size() && fits; ++i)
            fits = !batch.failed[i] && utils::utm_easting_range().contains(xs[i]) && northings.contains(ys[i]);
    } catch (const std::exception&) {
        fits = false;
    }
    if (fits) return {};
    return {ZoneAction::Ask, choice->utm, {}};
}

ZoneDecision zone_for_import(const std::vector<core::Feature>& features, const core::ReferenceSystem& crs,
                             const core::UtmZone& boxes, bool table_has_data) {
    std::optional<core::UtmZoneChoice> choice;
    try {
        choice = importers::zone_of_data(features, crs);
    } catch (const std::exception& e) {
        // The conversion of the rows reports the failure with its vertex.
        return {ZoneAction::Keep, {}, QString::fromUtf8(e.what())};
    }
    if (!choice || choice->utm == boxes) return {};
    // An empty table has nothing of the user's to keep, so the data's zone is taken without
    // asking.
    return {table_has_data ? ZoneAction::Ask : ZoneAction::UseData, choice->utm, {}};
}

bool has_filled_rows(std::span<const core::TableRow> rows) {
    for (const core::TableRow& row : rows)
        if (!row.source.x.trimmed().isEmpty() || !row.source.y.trimmed().isEmpty()) return true;
    return false;
}

bool zone_change_asks(utils::CoordinateSystemType system, std::span<const core::TableRow> rows) {
    return system == utils::CoordinateSystemType::UTM && has_filled_rows(rows);
}

}  // namespace terravant::app
