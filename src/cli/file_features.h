#pragma once
// KML, KMZ and shapefile inputs through the shared readers.
#include "cli/cli.h"
#include "cli/features_input.h"

namespace terravant::cli {

bool load_feature_vertices(const QString& path, const QString& system, const ZoneOptions& zone,
                           const Console& console, VertexTable& table);
// With `grid`, the features come in that EPSG system (a national grid) instead of UTM.
bool load_file_features(const QString& path, const QString& system, const ZoneOptions& zone,
                        const FeatureRequest& request, const Console& console, core::CoordinateManager& manager,
                        long& failures, std::optional<int> grid = std::nullopt);
int info_file_features(const InfoOptions& options, const Console& console);

// What follows "EPSG:{code}" where info names a system: " (its name)", and a line
// "Aviso: {accuracy notice}" when its step to WGS 84 is not exact.
QString system_description(int code);

}  // namespace terravant::cli
