#pragma once
// The PROJ layer: cached transformers between EPSG codes, or from a file's own WKT to an
// EPSG code (x = easting or longitude first, always), single-point and batch transforms,
// WKT identification and the one WGS 84 geodesic calculator of the process.
//
// Use from one thread at a time (the program calls it from the GUI thread only).
// Failures carry PROJ's own text. No non-finite number is ever handed to PROJ.
#include "utils/coordinate_systems.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct PJconsts;
struct geod_geodesic;

namespace terravant::utils {

// One PROJ transformation from one EPSG code to another, axis order normalised for
// visualisation (x = easting or longitude, y = northing or latitude). Owns its PJ.
// An area in WGS 84 degrees (west > east across the antimeridian).
struct LonLatBox {
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
};

class Transformer {
public:
    // Creates the transformation (PROJ choosing among its operations point by point).
    // Throws CoordinateTransformError("EPSG:{from}",
    // "EPSG:{to}", PROJ's text) when PROJ cannot build it (e.g. EPSG:32600).
    Transformer(int from_epsg, int to_epsg);
    // From a reference system as a file states it: "EPSG:{code}" or a WKT text (any
    // dialect). Errors name a WKT source by the name it gives itself.
    Transformer(const QString& from_definition, int to_epsg);
    // The one operation PROJ ranks first for `area` that can run here, applied to every
    // point, instead of a choice among several made point by point (which may take one
    // datum shift forwards and another back).
    Transformer(int from_epsg, int to_epsg, const LonLatBox& area);
    ~Transformer();
    Transformer(const Transformer&) = delete;
    Transformer& operator=(const Transformer&) = delete;

    int from_epsg() const { return from_epsg_; }  // 0 for a WKT source
    int to_epsg() const { return to_epsg_; }

    // One point; throws CoordinateTransformError with PROJ's text when PROJ refuses it,
    // or with "coordenada no finita" when x or y is not finite.
    Coord transform(Coord point) const;

    // Many points in place (proj_trans_generic). failed[i] is 1 where point i had a
    // non-finite input or was refused by PROJ; its values are then NaN and
    // failure_reason(i) gives the text. Sizes of xs and ys must match (else throws
    // CoordinateTransformError).
    struct BatchResult {
        std::vector<std::uint8_t> failed;
        std::size_t failure_count = 0;
        std::vector<std::pair<std::size_t, QString>> reasons;  // (index, text), failed points only
        QString failure_reason(std::size_t index) const;       // empty when the point succeeded
    };
    BatchResult transform(std::vector<double>& xs, std::vector<double>& ys) const;

    // The target's bounds of the source box (x first; densified edges, proj_trans_bounds).
    // No value when PROJ cannot transform it.
    std::optional<LonLatBox> transform_bounds(const LonLatBox& box) const;

    // PROJ's name of the operation ("Inverse of UTM zone 18S + PSAD56 to WGS 84 (1)").
    const QString& operation_name() const { return operation_name_; }

private:
    void create(const QByteArray& from_definition);
    void create_for_area(const LonLatBox& area);
    // Takes a transformation PROJ just made (nullptr: it failed), x first, or throws
    // CoordinateTransformError with PROJ's reason.
    void adopt(PJconsts* raw);
    QString error_text() const;
    QString from_text() const { return from_text_; }
    QString to_text() const { return to_text_; }

    int from_epsg_;
    int to_epsg_;
    QString from_text_;
    QString to_text_;
    QString operation_name_;
    PJconsts* pj_ = nullptr;
};

// The process-wide transformer for (from_epsg, to_epsg): created on first use and
// kept for the life of the process; a failed creation is remembered too and throws
// the same CoordinateTransformError again on every later call.
const Transformer& get_transformer(int from_epsg, int to_epsg);

// get_transformer(from_epsg, to_epsg).transform(point).
Coord transform_point(int from_epsg, int to_epsg, Coord point);

// Batch transform of xs/ys in place through the cached transformer; per-point failure
// flags as in Transformer::transform. Throws CoordinateTransformError when the
// transformer cannot be created or the sizes differ.
Transformer::BatchResult convert_points(int from_epsg, int to_epsg, std::vector<double>& xs,
                                        std::vector<double>& ys);

// The cached transformer from a definition ("EPSG:{code}" or a WKT text) to an EPSG code;
// failures as for get_transformer(int, int).
const Transformer& get_transformer(const QString& from_definition, int to_epsg);
Transformer::BatchResult convert_points(const QString& from_definition, int to_epsg, std::vector<double>& xs,
                                        std::vector<double>& ys);

// The name a reference system gives itself ("WGS 84 / UTM zone 18N", a WKT's PROJCS
// name); "EPSG:{code}" texts are returned as they are. Throws core::RuntimeError with
// PROJ's text when the definition does not parse.
QString crs_name(const QString& definition);

// EPSG code of a WKT CRS text (any dialect, ESRI included) when PROJ identifies it with a
// confidence of at least min_confidence (0..100); no value when it parses but is not
// identified. Throws core::RuntimeError with PROJ's text when it does not parse or
// describes something other than a reference system.
std::optional<int> identify_epsg(const QString& wkt, int min_confidence = 70);

// The WGS 84 ellipsoid geodesic (PROJ's geodesic.h), initialised once for the process.
const geod_geodesic& wgs84_geodesic();

}  // namespace terravant::utils
