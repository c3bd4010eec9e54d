#pragma once
// The figures of the HTML summary ("HTML" in the toolbar): the table's rows as shown,
// measured as the measurement panel measures them, with the technical data table and
// the faults of shape.
#include <QString>
#include <optional>

#include "core/html_summary.h"
#include "core/reference_system.h"
#include "core/table_features.h"
#include "core/table_model.h"
#include "core/utm_zone.h"

namespace terravant::app {

// What the window's boxes say.
struct SummaryChoices {
    core::UtmZone zone;  // the zone the features are built in
    core::Units units = core::Units::Metric;
    bool geodesic = false;  // "Medidas geodésicas"
    bool polyline = false;  // "Polilínea"
    bool polygon = false;   // "Polígono"
    // The accuracy notice of the table's national grid ("" for none); named in the basis.
    QString grid_notice;
};

// The summary of `table` (its filled rows, in its national grid when it shows one, else
// in UTM of `choices.zone`; reading them fills its caches). nullopt when fewer than 2 vertices are left to measure: the
// caller says "Geometría insuficiente". A polygon whose sides cross gets no area (a
// feature of several gets NaN, written "—"). `kinds`: the kind of each line and polygon
// of the opened file. Throws what reading the rows, building the features and measuring
// them throw.
std::optional<core::SummaryReport> summary_report(core::TableModel& table, const SummaryChoices& choices,
                                                  const core::FeatureKinds& kinds);

}  // namespace terravant::app
