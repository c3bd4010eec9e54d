/*
 * Builds the link that opens the table's vertices in Google Maps. google_maps_target trims each
 * row's texts, drops rows with a blank X or Y, converts the rest to decimal degrees and averages
 * the converted positions with core::mean_position. google_maps_url then turns that mean into the
 * link.
 */
#include "app/google_maps.h"

#include "constants.h"
#include "core/exceptions.h"
#include "core/utm_zone.h"
#include "core/zone_text.h"
#include "utils/number_text.h"

namespace terravant::app {

QUrl google_maps_url(double lat, double lon) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(constants::GOOGLE_MAPS_HOST);
    url.setPath(QStringLiteral("/maps"));
    // Latitude comes first in the query, so callers pass (lat, lon), not (x, y).
    url.setQuery(QStringLiteral("q=%1,%2").arg(utils::format_shortest(lat), utils::format_shortest(lon)));
    return url;
}

std::optional<GoogleMapsTarget> google_maps_target(const std::vector<utils::RowTexts>& shown, const QString& system,
                                                   const QString& zone_text, const QString& hemisphere) {
    std::vector<utils::RowTexts> rows;
    for (const utils::RowTexts& texts : shown) {
        const QString x = texts.x.trimmed();
        const QString y = texts.y.trimmed();
        if (x.isEmpty() || y.isEmpty()) continue;
        rows.push_back({x, y});
    }
    // The zone only matters to a UTM table; other systems never read it.
    const bool utm = system == QStringLiteral("UTM");
    const int zone = utm ? core::parse_zone_text(zone_text) : 1;
    const std::vector<utils::RowConversion> converted =
        utils::transform_rows(system, QStringLiteral("Geographic (Decimal Degrees)"), zone, hemisphere, rows);
    std::vector<utils::Coord> lonlat;
    for (const utils::RowConversion& row : converted) {
        // A single failed row aborts the whole target with that row's reason; rows with any other
        // non-converted status are skipped and do not count.
        if (row.status == utils::RowConversion::Status::Failed) throw core::ValueError(row.error);
        if (row.status != utils::RowConversion::Status::Converted) continue;
        lonlat.push_back({row.x, row.y});
    }
    // The data's own side of the antimeridian: a parcel across 180° opens there, not
    // near Greenwich.
    const std::optional<utils::Coord> mean = core::mean_position(lonlat);
    if (!mean) return std::nullopt;
    // The converted point's y is latitude and x is longitude, hence the swap; count is only the
    // rows actually averaged.
    return GoogleMapsTarget{mean->y, mean->x, static_cast<int>(lonlat.size()), google_maps_url(mean->y, mean->x)};
}

}  // namespace terravant::app
