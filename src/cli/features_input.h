#pragma once
// The vertices and features of an input file of any supported kind, brought to what the
// window would hold: table rows in one system, and features in UTM metres of one zone.
#include <QString>
#include <vector>

#include "cli/cli.h"
#include "core/coordinate_manager.h"
#include "core/table_features.h"
#include "utils/coordinate_systems.h"

namespace terravant::cli {

// Vertices as table rows, every one readable in `system`.
struct VertexTable {
    std::vector<utils::RowTexts> rows;
    std::vector<long> lines;  // source line or record of each row
    std::vector<QString> ids; // the ID of each row (core/row_labels.h groups them)
    core::FeatureKinds kinds; // the kinds of a file's lines and polygons, by feature
    QString system;           // the table's system name text
    core::UtmZone zone;
    long failures = 0;        // rows or features left out, each reported
};

// CSV rows are read in `system` (DMS rows are handed on as decimal degrees, which the
// measurement reads); KML, KMZ and shapefile vertices become UTM rows of the zone. With
// no zone given for geographic or Web Mercator rows, the zone and hemisphere of the
// mean position are used and said on the console. False (reported) when the input
// cannot be read or there is no zone to use.
bool load_vertices(const QString& path, const QString& system, const ZoneOptions& zone, const Console& console,
                   VertexTable& table);

// Features in UTM metres of `zone` (which must be set): built from CSV rows as the window
// builds them from its table (points, one polyline, one polygon as asked; several
// features when the IDs group the rows, core/row_labels.h), or taken as
// read from KML, KMZ and shapefiles (then `kinds_given` filters them). Problems are
// reported and counted in `failures`. False (reported) when the input cannot be read.
struct FeatureRequest {
    bool points = true;
    bool polyline = false;
    bool polygon = false;
    bool kinds_given = false;
};
bool load_features(const QString& path, const QString& system, const ZoneOptions& zone,
                   const FeatureRequest& request, const Console& console, core::CoordinateManager& manager,
                   long& failures);

}  // namespace terravant::cli
