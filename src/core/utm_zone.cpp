#include "core/utm_zone.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/exceptions.h"
#include "utils/coordinate_systems.h"
#include "utils/proj.h"
#include "utils/exceptions.h"

namespace terravant::core {

namespace {

// Into [-180, 180).
double wrap_longitude(double lon) {
    double w = lon + 180.0;
    // fmod gives back a value already in [0, 360) unchanged: only others pay for it.
    if (!(w >= 0.0 && w < 360.0)) {
        w = std::fmod(w, 360.0);
        if (w < 0) w += 360.0;
    }
    return w - 180.0;
}

}  // namespace

int utm_zone_of_longitude(double lon) {
    if (!std::isfinite(lon)) throw ValueError(QStringLiteral("Longitud no finita"));
    const int zone = static_cast<int>(std::floor((wrap_longitude(lon) + 180.0) / 6.0)) + 1;
    return std::clamp(zone, 1, 60);
}

std::optional<UtmZoneChoice> utm_zone_for(std::span<const utils::Coord> lonlat) {
    if (lonlat.empty()) return std::nullopt;
    std::vector<double> lons;
    lons.reserve(lonlat.size());
    double lat_min = 90.0, lat_max = -90.0;
    for (const utils::Coord& c : lonlat) {
        if (!(std::fabs(c.x) <= 180.0) || !(std::fabs(c.y) <= 90.0))
            throw ValueError(QStringLiteral("Posición fuera de rango: (%1, %2)").arg(c.x).arg(c.y));
        lons.push_back(wrap_longitude(c.x));
        lat_min = std::min(lat_min, c.y);
        lat_max = std::max(lat_max, c.y);
    }
    const auto [lo_at, hi_at] = std::minmax_element(lons.begin(), lons.end());
    const double lo = *lo_at, hi = *hi_at;

    // The widest empty gap between neighbouring longitudes (the one across 180° included,
    // which wins a tie, as does the westmost of equal gaps) lies outside the data; the data
    // runs from the longitude after it to the one before. Without sorting: n buckets over
    // [lo, hi] in longitude order; the widest gap is at least (hi - lo) / (n - 1), wider
    // than any bucket, so it lies between the highest value of one bucket and the lowest
    // of the next one that holds any.
    double west_lon = lo, east_lon = hi;
    if (hi > lo) {
        const std::size_t n = lons.size();
        std::vector<double> low(n, std::numeric_limits<double>::infinity());
        std::vector<double> high(n, -std::numeric_limits<double>::infinity());
        const double span = hi - lo;
        for (const double v : lons) {
            const std::size_t b = std::min(n - 1, static_cast<std::size_t>((v - lo) / span * static_cast<double>(n)));
            low[b] = std::min(low[b], v);
            high[b] = std::max(high[b], v);
        }
        double widest = lo + 360.0 - hi;
        double before = high[0];  // bucket 0 holds lo
        for (std::size_t b = 1; b < n; ++b) {
            if (!(low[b] <= high[b])) continue;
            const double gap = low[b] - before;
            if (gap > widest) {
                widest = gap;
                west_lon = low[b];
                east_lon = before;
            }
            before = high[b];
        }
    }
    double span = east_lon - west_lon;
    if (span < 0) span += 360.0;

    UtmZoneChoice choice;
    choice.centre = {wrap_longitude(west_lon + span / 2.0), (lat_min + lat_max) / 2.0};
    choice.utm = {utm_zone_of_longitude(west_lon + span / 2.0), (lat_min + lat_max) / 2.0 < 0.0};
    choice.west_zone = utm_zone_of_longitude(west_lon);
    choice.east_zone = utm_zone_of_longitude(east_lon);
    return choice;
}

std::optional<utils::Coord> mean_position(std::span<const utils::Coord> lonlat) {
    const auto choice = utm_zone_for(lonlat);
    if (!choice) return std::nullopt;
    double lon_sum = 0.0, lat_sum = 0.0;
    for (const utils::Coord& c : lonlat) {
        // Within 180° of the centre, on the data's side of the antimeridian; a longitude
        // already there is taken as it is, to the last bit.
        double lon = c.x;
        if (lon - choice->centre.x >= 180.0) lon -= 360.0;
        if (lon - choice->centre.x < -180.0) lon += 360.0;
        lon_sum += lon;
        lat_sum += c.y;
    }
    const double n = static_cast<double>(lonlat.size());
    double lon = lon_sum / n;
    if (lon >= 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;
    return utils::Coord{lon, lat_sum / n};
}

QString centre_text(const utils::Coord& lonlat) {
    auto angle = [](double value, QChar positive, QChar negative) {
        const long minutes = std::lround(std::fabs(value) * 60.0);
        return QStringLiteral("%1°%2′%3")
            .arg(minutes / 60)
            .arg(minutes % 60, 2, 10, QLatin1Char('0'))
            .arg(value < 0 && minutes > 0 ? negative : positive);
    };
    return QStringLiteral("centro %1 %2")
        .arg(angle(lonlat.y, QLatin1Char('N'), QLatin1Char('S')), angle(lonlat.x, QLatin1Char('E'), QLatin1Char('O')));
}

QString utm_centre_text(std::span<const utils::Coord> utm, int epsg) {
    if (utm.empty()) return {};
    double x0 = utm.front().x, x1 = x0, y0 = utm.front().y, y1 = y0;
    for (const utils::Coord& c : utm) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    try {
        const utils::Coord lonlat = utils::transform_point(epsg, 4326, {(x0 + x1) / 2.0, (y0 + y1) / 2.0});
        if (!std::isfinite(lonlat.x) || !std::isfinite(lonlat.y)) return {};
        return centre_text(lonlat);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace terravant::core
