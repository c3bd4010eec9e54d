#include "cli/cli.h"

namespace terravant::cli {
int run_export(const ExportOptions& options, const Console& console) {
    console.error(QStringLiteral("export: %1").arg(options.output));
    return EXIT_FAILED;
}
}  // namespace terravant::cli
