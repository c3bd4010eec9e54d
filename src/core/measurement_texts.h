#pragma once
// The three measurement texts the map page shows (path length, area, perimeter) for
// the vertices of the coordinate table, measured in the plane of the selected UTM zone.
#include <QList>
#include <QString>
#include <optional>
#include <span>
#include <utility>

#include "core/coordinate_manager.h"
#include "core/reference_system.h"
#include "utils/coordinate_systems.h"
#include "utils/logger.h"

namespace terravant::core {

struct MeasurementTexts {
    QString distance;
    QString area;
    QString perimeter;
    // Diagnostic lines for the window's logger, in order, and the line for standard
    // output when the measuring failed (empty otherwise).
    QList<std::pair<utils::LogLevel, QString>> log;
    QString stdout_line;
    // excluded_rows_text of the filled rows the figures leave out; empty when none.
    QString excluded;
    // What is wrong with the shape (crossing sides, repeated vertices), one warning a line.
    QString geometry;
};

// The colour of that notice, in the panel and in the summary.
inline constexpr const char* kWarningColour = "#b35c00";

// Rows listed by name in the notice; more are cut to "…".
inline constexpr int kListedExcludedRows = 5;

// "1 fila excluida: fila 3", "2 filas excluidas: filas 3, 7", "9 filas excluidas: filas
// 1, 2, 3, 4, 5, …": `rows` are 0-based table rows, written as the table numbers them.
// Empty for no rows.
QString excluded_rows_text(std::span<const int> rows);

// "Área" or, while rows are left out of the figures, "Área (parcial)".
QString figure_label(const QString& name, bool partial);

// At most this many "  Point n: (x, y)" lines are logged; live drags refresh the texts
// up to 60 times a second, and one line per vertex of a large table would flood the log.
inline constexpr int kLoggedPointLines = 50;

// `rows`: the X and Y texts of the table rows whose two cells exist, in row order.
// `system`: the table's system name; `units`: the units box text ("Métricas" gives km
// and ha, anything else mi and acres); `zone_text` (14 when empty) and `hemisphere` pick
// the UTM zone. Never throws: a failure gives the three "Error" texts.
MeasurementTexts measurement_texts(std::span<const utils::RowTexts> rows, const QString& system,
                                   const QString& units, const QString& zone_text,
                                   const QString& hemisphere);

// ---- Measurements of the features' own vertices ----

// What was measured, in metres and square metres.
struct MeasuredFigures {
    double length = 0.0;               // the open path
    std::optional<double> perimeter;   // the closed ring, 3 or more vertices
    std::optional<double> area;        // 3 or more vertices
};

struct FeatureMeasurement {
    MeasurementTexts texts;                  // the three texts, as the panel shows them
    std::optional<MeasuredFigures> figures;  // none below 2 vertices or on failure
};

// The panel's three texts for figures measured in metres; no area: the texts of a ring
// too small for one.
void write_figure_texts(MeasurementTexts& texts, double length, const std::optional<double>& area,
                        const std::optional<double>& perimeter, Units units, bool partial);

// Measures the vertices the features hold: (easting, northing) in UTM metres of `zone`.
// A repeated closing vertex is dropped as the panel does. Planar on the UTM grid, or,
// with `geodesic`, on the WGS 84 ellipsoid after converting the vertices to
// longitude/latitude through PROJ. Texts as measurement_texts writes them for `units`;
// fewer than 2 vertices give the "--" texts. Never throws: a zone outside 1..60, a PROJ
// failure or a non-finite result give the three "Error" texts and stdout_line.
// `excluded`: the filled table rows left out of `utm`; with any, the texts that carry a
// figure are labelled partial and `texts.excluded` names the rows.
FeatureMeasurement measure_utm_vertices(std::span<const utils::Coord> utm, const UtmZone& zone, Units units,
                                        bool geodesic, std::span<const int> excluded = {});

// The same for vertices in the grid of EPSG system `code` (a national grid): planar in
// that grid, its unit turned into metres, or geodesic after its step to WGS 84. A
// geographic or unknown code gives the "Error" texts.
FeatureMeasurement measure_grid_vertices(std::span<const utils::Coord> grid, int code, Units units, bool geodesic,
                                         std::span<const int> excluded = {});

// ---- Measurements of several features ----

// One polygon's figures: outer rings minus holes, and every ring's length.
struct PolygonMeasure {
    QString name;      // the feature's name, or its number
    double area = 0.0;
    double perimeter = 0.0;
};

struct FeaturesMeasurement {
    MeasurementTexts texts;  // the totals, as the panel shows them
    std::vector<PolygonMeasure> polygons;
    double length = 0.0;     // the lines' parts together
    std::optional<double> area;       // the polygons' net areas together; none without a polygon
    std::optional<double> perimeter;
};

// Measures each feature of `features` (UTM metres of zone and hemisphere) as
// measure_utm_vertices measures a vertex list, ring by ring: a polygon's holes are
// subtracted from its area and their lengths added to its perimeter; the lines' parts
// give the distance ("Distancia: --" without a line). Never throws: a failure gives the "Error" texts.
FeaturesMeasurement measure_features(const std::vector<Feature>& features, const UtmZone& zone, Units units,
                                     bool geodesic, std::span<const int> excluded = {});

// measure_features for features in the grid of EPSG system `code`.
FeaturesMeasurement measure_grid_features(const std::vector<Feature>& features, int code, Units units,
                                          bool geodesic, std::span<const int> excluded = {});

// The three "Error" texts, with `why` in the standard output line.
MeasurementTexts measurement_error_texts(const QString& why);

// Which figures these are: "Cuadrícula UTM zona 18 Norte" or "Elipsoide WGS 84".
QString measurement_basis_text(const UtmZone& zone, bool geodesic);
// "Cuadrícula MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)"; geodesic figures of a grid
// whose step to WGS 84 is not exact carry its accuracy notice: "Elipsoide WGS 84
// (transformación PSAD56 → WGS 84: exactitud ±42 m)".
QString measurement_basis_text(int code, bool geodesic);

// A length or an area as the panel writes it for `units` (km and ha, or mi and ac), with
// the metric figure in parentheses: "1.52 km (1,523.46 m)", "1.00 ha (10,000.00 m²)".
// A non-finite value is "—".
QString distance_figure_text(double metres, Units units);
QString area_figure_text(double square_metres, Units units);

// "updateMeasurements('{distance}', '{area}', '{perimeter}');" with every single quote
// (and backslash) escaped by a backslash.
QString measurement_script(const QString& distance, const QString& area, const QString& perimeter);

}  // namespace terravant::core
