#pragma once
// KML, KMZ and shapefile inputs through the shared readers.
#include "cli/cli.h"
#include "cli/features_input.h"

namespace terravant::cli {

bool load_feature_vertices(const QString& path, const QString& system, const ZoneOptions& zone,
                           const Console& console, VertexTable& table);
bool load_file_features(const QString& path, const QString& system, const ZoneOptions& zone,
                        const FeatureRequest& request, const Console& console, core::CoordinateManager& manager,
                        long& failures);
int info_file_features(const InfoOptions& options, const Console& console);

}  // namespace terravant::cli
