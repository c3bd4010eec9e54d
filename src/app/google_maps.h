#pragma once
// Where "Abrir en Google Maps" opens: the mean position of the table's vertices.
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "utils/coordinate_systems.h"

namespace terravant::app {

struct GoogleMapsTarget {
    double lat = 0.0;
    double lon = 0.0;  // on the data's side of the antimeridian, in [-180, 180)
    int count = 0;     // vertices averaged
    QUrl url;
};

// "https://www.google.com/maps?q={lat},{lon}", each the shortest text that reads back.
QUrl google_maps_url(double lat, double lon);

// The centre of the rows the table shows (`shown`: X and Y texts in `system`; rows with
// a blank X or Y are skipped). `zone_text` and `hemisphere` are the boxes' and matter
// only to a UTM table. nullopt when no row holds a position. Throws core::ValueError
// with the reason of the first row that cannot be converted, and what the zone text's
// parsing and the conversion throw.
std::optional<GoogleMapsTarget> google_maps_target(const std::vector<utils::RowTexts>& shown, const QString& system,
                                                   const QString& zone_text, const QString& hemisphere);

}  // namespace terravant::app
