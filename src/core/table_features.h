#pragma once
// From the table's texts to features: the rows read in their coordinate system and
// brought to UTM metres of one zone and hemisphere, then numbered point, polyline and
// polygon features. Pure work on texts; the window reads the cells and shows the
// problems.
#include <QString>
#include <exception>
#include <map>
#include <span>
#include <vector>

#include "core/coordinate_manager.h"
#include "utils/coordinate_systems.h"
#include "utils/logger.h"

namespace terravant::core {

struct TableCoordinates {
    CoordList coords;        // (easting, northing), every value finite, in row order
    std::vector<int> rows;   // the 0-based table row of each coordinate
    struct Warning {
        int row = 0;
        QString message;     // why the row was left out
    };
    std::vector<Warning> warnings;  // rows left out for a reason worth a record, in row order
};

// Rows whose X or Y text is blank after trimming, and DMS rows that do not validate
// (a longitude needs E/W, a latitude N/S), are left out silently. A text that is not a
// number, a PROJ failure or a result that is not finite leaves the row out with a
// warning. "UTM" is read as it is; decimal degrees and DMS go from EPSG:4326, Web
// Mercator from EPSG:3857 through EPSG:4326, to the zone's UTM code, each
// step one batch through the process's cached transformer. A system name outside the
// four leaves every non-blank row out with a warning. Never throws for bad texts.
TableCoordinates table_rows_to_utm(std::span<const utils::RowTexts> rows, const QString& coord_system,
                                   const UtmZone& zone);

// A feature that could not be built, in the order it happened: the record to log and
// the error (GeometryBuildError or InsufficientDataError) to show.
struct FeatureProblem {
    utils::LogLevel level = utils::LogLevel::Error;
    QString log_message;
    std::exception_ptr error;
};

struct TableFeatures {
    CoordinateManager manager;
    std::vector<FeatureProblem> problems;
};

// Points 1..n in coordinate order (when `points`), then one polyline over all
// coordinates (when `polyline`, 2 or more), then one polygon (when `polygon`, 3 or more,
// ring open). A refused feature does not use up its number. No coordinates: an empty
// manager and no problem, whatever is asked for. Numbering starts at `first_id`.
TableFeatures build_table_features(const CoordList& coords, bool points, bool polyline, bool polygon,
                                   const UtmZone& zone, int first_id = 1);

// The kind each feature read from a file had, by feature name (the key of its rows'
// IDs): a file holding lines and polygons opens back to the same lines and polygons
// while both boxes are ticked.
using FeatureKinds = std::map<QString, GeometryKind>;

// A table of several features (core/row_labels.h: some ID is "feature.vertex"). Rows
// sharing a feature name form one feature, in the order the names first appear; its
// rings follow their ring numbers, vertices the row order. A row whose ID groups
// nothing is a feature of its own. A feature of one vertex is a point (when `points`),
// of two a line (when `polyline` or `polygon`); larger ones are a polyline and/or a
// polygon as the boxes say, each ring too small for its kind left out. Features take
// the numbers first_id, first_id + 1, ... in that order and carry their name; no
// problem is reported for a small feature, and vertices of larger ones are not points.
// A feature of three or more vertices named in `kinds` is built as that kind alone while
// its box is ticked (otherwise as the boxes say). `ids` and `keys` run with `coords`
// (keys may be empty).
TableFeatures build_grouped_features(const CoordList& coords, std::span<const QString> ids,
                                     std::span<const RowKey> keys, bool points, bool polyline, bool polygon,
                                     const UtmZone& zone, int first_id = 1, const FeatureKinds* kinds = nullptr);

}  // namespace terravant::core
