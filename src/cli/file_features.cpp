#include "cli/file_features.h"

namespace terravant::cli {

bool load_feature_vertices(const QString& path, const QString&, const ZoneOptions&, const Console& console,
                           VertexTable&) {
    console.error(QStringLiteral("formato no soportado: %1").arg(path));
    return false;
}
bool load_file_features(const QString& path, const QString&, const ZoneOptions&, const FeatureRequest&,
                        const Console& console, core::CoordinateManager&, long&) {
    console.error(QStringLiteral("formato no soportado: %1").arg(path));
    return false;
}
int info_file_features(const InfoOptions& options, const Console& console) {
    console.error(QStringLiteral("formato no soportado: %1").arg(options.input));
    return EXIT_FAILED;
}

}  // namespace terravant::cli
