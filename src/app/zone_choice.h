#pragma once
// Which UTM zone data are written in, and whether the user must be asked about it.
#include <QString>
#include <span>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/reference_system.h"
#include "core/table_model.h"
#include "utils/coordinate_systems.h"

namespace terravant::app {

// Keep: write in the boxes' zone without asking. Ask: the data lie in `data`, another
// zone; the user chooses. UseData: take `data` without asking (nothing of the user's to keep).
enum class ZoneAction { Keep, Ask, UseData };

// The user's answer to "Usar la zona ... / Mantener la zona ... / Cancelar".
enum class ZoneAnswer { UseData, Keep, Cancel };

struct ZoneDecision {
    ZoneAction action = ZoneAction::Keep;
    core::UtmZone data{};  // the data's own zone, for Ask and UseData
    QString problem;       // why the data's zone is unknown (Keep), "" otherwise
};

// Before UTM texts are written for WGS 84 positions `lonlat` in the boxes' zone: Ask when
// the data's zone differs and some position gets an easting outside 100 to 900 km or a
// northing outside the boxes' hemisphere; Keep otherwise (no positions, positions that
// cannot be placed, or positions the boxes' zone holds, as Ecuador's points just north
// of the equator in its 17 Sur).
ZoneDecision zone_for_utm_texts(std::span<const utils::Coord> lonlat, const core::UtmZone& boxes);

// The zone imported features in `crs` are written in while the table shows UTM. An
// empty table takes the data's own zone (UseData); rows present keep the boxes' zone
// unless the user says otherwise (Ask), so eastings far outside the zone are never
// written unasked.
ZoneDecision zone_for_import(const std::vector<core::Feature>& features, const core::ReferenceSystem& crs,
                             const core::UtmZone& boxes, bool table_has_data);

// True when some row holds an X or a Y: the boxes' zone is then the user's.
bool has_filled_rows(std::span<const core::TableRow> rows);

// Whether a new zone in the boxes asks "Reproyectar / Solo cambiar la zona": only when
// UTM texts are written already. Otherwise the zone only says how UTM will be written.
bool zone_change_asks(utils::CoordinateSystemType system, std::span<const core::TableRow> rows);

}  // namespace terravant::app
