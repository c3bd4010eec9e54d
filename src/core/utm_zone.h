#pragma once
// The UTM zone and hemisphere that suit a set of WGS 84 positions, and zone arithmetic
// that cannot overflow.
#include <QString>
#include <optional>
#include <span>

#include "core/reference_system.h"
#include "utils/coordinate_systems.h"

namespace terravant::core {

struct UtmZoneChoice {
    utils::Coord centre{};  // longitude in [-180, 180) and latitude of the centre
    UtmZone utm{1, false};  // standard 6° zone of the centre; south when its latitude is below 0
    int west_zone = 1;   // zones of the westmost and eastmost positions; equal when the
    int east_zone = 1;   // data lies in one zone (west_zone > east_zone across 180°)
    bool spans_zones() const { return west_zone != east_zone; }
};

// Standard zone of a longitude in degrees: 1 for -180 up to (not including) -174, ...,
// 60 for 174 up to 180; 180 itself is -180 (zone 1). Throws core::ValueError for a value
// that is not finite.
int utm_zone_of_longitude(double lon);

// The zone of the centre of `lonlat` (x = longitude, y = latitude, decimal degrees).
// The centre is the middle of the shortest longitude interval holding every position,
// so data on both sides of the antimeridian is centred near 180° rather than near 0°,
// and the middle of the latitude range. No value for no positions. Throws
// core::ValueError for a position that is not finite or lies beyond ±180 / ±90.
std::optional<UtmZoneChoice> utm_zone_for(std::span<const utils::Coord> lonlat);

// The mean position of `lonlat`, with longitudes taken on the side of the antimeridian
// where the data lie (utm_zone_for's centre), so points at 179.9° and -179.9° average
// near 180°, not near 0°. Longitude in [-180, 180). No value for no positions; throws as
// utm_zone_for does.
std::optional<utils::Coord> mean_position(std::span<const utils::Coord> lonlat);

// Where the data lie, for a user to see at a glance: "centro 13°31′S 71°58′O", whole
// minutes, O (Oeste) or E for the longitude.
QString centre_text(const utils::Coord& lonlat);
// centre_text of the middle of the bounding box of `utm` (metres of the UTM system
// `epsg`); "" for no vertices or a centre PROJ cannot place.
QString utm_centre_text(std::span<const utils::Coord> utm, int epsg);

}  // namespace terravant::core
