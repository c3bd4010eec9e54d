/*
 * Turns coordinate-table texts or feature vertices into the panel's three measurement strings
 * (distance, area, perimeter) plus a diagnostic log. measurement_texts parses the row texts, drops
 * a repeated closing vertex and passes the list to measure. measure reprojects degrees or Web
 * Mercator into the chosen UTM zone and measures in the plane. measure_utm_vertices measures UTM
 * vertices either in the plane or, after conversion to longitude/latitude, on the ellipsoid;
 * measure_features applies it ring by ring and adds up lines and polygons. Each public entry
 * catches exceptions and returns the "Error" texts, and the formatting helpers are shared with the
 * HTML summary.
 */
#include "core/measurement_texts.h"

#include "core/exceptions.h"
#include "core/feature_rings.h"

#include <QStringList>
#include <cmath>
#include <exception>
#include <vector>

#include "core/exceptions.h"
#include "core/utm_zone.h"
#include "utils/exceptions.h"
#include "utils/measurements.h"
#include "utils/number_text.h"
#include "utils/proj.h"
#include "utils/validators.h"

namespace terravant::core {

namespace {

using utils::Coord;
using utils::LogLevel;

// Compared with the system name in two places: DMS rows are counted but never parsed or measured.
const QString kDms = QStringLiteral("Geographic (DMS)");

QString pair_text(const Coord& c) {
    return QStringLiteral("(%1, %2)").arg(utils::format_shortest(c.x), utils::format_shortest(c.y));
}

// The "--" texts used for fewer than two vertices or for DMS input.
void set_placeholders(MeasurementTexts& out) {
    out.distance = QStringLiteral("Distancia: --");
    out.area = QStringLiteral("Área: --");
    out.perimeter = QStringLiteral("Perímetro: --");
}

// Turns a NaN or infinite result into a ValueError that names the quantity, so the caller's catch
// produces the "Error" texts.
double finite_or_throw(double value, const char* what) {
    if (!std::isfinite(value))
        throw ValueError(QStringLiteral("resultado no finito en %1").arg(QString::fromLatin1(what)));
    return value;
}

// Planar measuring in UTM metres; fills the texts or throws.
void measure(std::vector<Coord> vertices, const QString& system, const QString& units,
             const QString& zone_text, const QString& hemisphere, MeasurementTexts& out) {
    // An empty zone text means zone 14. A text that is not an integer after trimming throws, which
    // ends as the "Error" texts.
    int zone = 14;
    if (!zone_text.isEmpty()) {
        bool ok = false;
        zone = zone_text.trimmed().toInt(&ok);
        if (!ok) throw ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(zone_text));
    }
    const int utm = utils::get_utm_epsg(zone, hemisphere);

    // Only decimal degrees (4326) and Web Mercator (3857) are converted. Any other system except
    // DMS is taken as UTM metres already and measured as it stands.
    if (system == QLatin1String("Geographic (Decimal Degrees)") || system == QLatin1String("Web Mercator")) {
        const int from = system == QLatin1String("Web Mercator") ? 3857 : 4326;
        std::vector<double> xs(vertices.size()), ys(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            xs[i] = vertices[i].x;
            ys[i] = vertices[i].y;
        }
        // The converted values are read back from xs and ys. A single failed point throws with the
        // first reason reported.
        const auto result = utils::convert_points(from, utm, xs, ys);
        if (result.failure_count) throw utils::CoordinateTransformError(QStringLiteral("EPSG:%1").arg(from),
                                                                        QStringLiteral("EPSG:%1").arg(utm),
                                                                        result.reasons.front().second);
        for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = {xs[i], ys[i]};
    } else if (system == kDms) {
        out.log.append({LogLevel::Warning, QStringLiteral("DMS coordinates cannot be used directly for measurements")});
        set_placeholders(out);
        return;
    }
    if (vertices.size() < 2) {
        set_placeholders(out);
        return;
    }

    // Any units text other than the metric name gives miles and acres.
    const bool metric = units_from_name(units) == Units::Metric;
    const QString distance_unit = metric ? QStringLiteral("km") : QStringLiteral("mi");
    const QString area_unit = metric ? QStringLiteral("ha") : QStringLiteral("ac");

    const double d = finite_or_throw(utils::calculate_distance_utm(vertices), "distancia");
    QString distance = QStringLiteral("Distancia: %1 (%2)")
                           .arg(utils::format_distance(d, distance_unit), utils::format_distance(d));
    QString area, perimeter;
    if (vertices.size() >= 3) {
        out.log.append({LogLevel::Info, QStringLiteral("Calculating area with %1 UTM points").arg(vertices.size())});
        // The point listing is capped: 120 vertices give 50 "Point" lines and then "... 70 more
        // points".
        const int listed = std::min<int>(static_cast<int>(vertices.size()), kLoggedPointLines);
        for (int i = 0; i < listed; ++i)
            out.log.append({LogLevel::Info, QStringLiteral("  Point %1: (%2, %3)")
                                                .arg(i + 1)
                                                .arg(utils::format_fixed(vertices[i].x, 2),
                                                     utils::format_fixed(vertices[i].y, 2))});
        if (static_cast<int>(vertices.size()) > listed)
            out.log.append({LogLevel::Info, QStringLiteral("  ... %1 more points").arg(vertices.size() - listed)});
        // Area and perimeter are computed only for three or more vertices; below that the texts
        // say "necesita 3+ puntos".
        const double a = finite_or_throw(utils::calculate_area_utm(vertices), "área");
        const double p = finite_or_throw(utils::calculate_perimeter_utm(vertices), "perímetro");
        out.log.append({LogLevel::Info, QStringLiteral("Calculated area: %1 m²").arg(utils::format_fixed(a, 2))});
        out.log.append({LogLevel::Info, QStringLiteral("Calculated perimeter: %1 m").arg(utils::format_fixed(p, 2))});
        area = QStringLiteral("Área: %1 (%2)").arg(utils::format_area(a, area_unit), utils::format_area(a));
        perimeter = QStringLiteral("Perímetro: %1 (%2)")
                        .arg(utils::format_distance(p, distance_unit), utils::format_distance(p));
    } else {
        area = QStringLiteral("Área: -- (necesita 3+ puntos)");
        perimeter = QStringLiteral("Perímetro: -- (necesita 3+ puntos)");
    }
    // The texts are assigned only after every figure is computed, so a throw leaves them for the
    // caller's catch to fill, while log lines already added stay.
    out.distance = distance;
    out.area = area;
    out.perimeter = perimeter;
}

// Puts a backslash before each single quote and backslash, so "it's" becomes "it\'s" inside the
// single-quoted script argument.
QString js_single_quoted_body(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

}  // namespace

MeasurementTexts measurement_texts(std::span<const utils::RowTexts> rows, const QString& system,
                                   const QString& units, const QString& zone_text,
                                   const QString& hemisphere) {
    MeasurementTexts out;
    std::vector<Coord> vertices;
    vertices.reserve(rows.size());
    const bool dms = system == kDms;
    for (const utils::RowTexts& row : rows) {
        // A row with either cell blank is skipped, and a row whose numbers fail to parse is
        // dropped as well; neither shows in the log.
        if (row.x.trimmed().isEmpty() || row.y.trimmed().isEmpty()) continue;
        if (dms) {
            // DMS rows are not read: they only count.
            vertices.push_back({0.0, 0.0});
            continue;
        }
        const auto x = utils::parse_coordinate_number(row.x);
        const auto y = utils::parse_coordinate_number(row.y);
        if (x && y) vertices.push_back({*x, *y});
    }

    if (vertices.size() < 2) {
        set_placeholders(out);
        return out;
    }

    out.log.append({LogLevel::Info, QStringLiteral("Before duplicate check: %1 points").arg(vertices.size())});
    if (vertices.size() >= 3) {
        out.log.append({LogLevel::Info, QStringLiteral("First point: %1, Last point: %2")
                                            .arg(pair_text(vertices.front()), pair_text(vertices.back()))});
        // Exact equality, checked only from three points up: a closed table of 5 rows becomes a
        // 4-vertex ring. A two-point line with identical ends keeps both points.
        if (vertices.front() == vertices.back()) {
            out.log.append({LogLevel::Info, QStringLiteral("Removing duplicate closing point")});
            vertices.pop_back();
        } else {
            out.log.append({LogLevel::Info, QStringLiteral("No duplicate closing point found")});
        }
    }
    out.log.append({LogLevel::Info, QStringLiteral("After duplicate check: %1 points").arg(vertices.size())});
    out.log.append({LogLevel::Info, QStringLiteral("Measurement calculation - Coordinate system: %1").arg(system)});
    out.log.append({LogLevel::Info, QStringLiteral("Measurement calculation - Number of points: %1").arg(vertices.size())});
    out.log.append({LogLevel::Info, QStringLiteral("Measurement calculation - First point: %1").arg(pair_text(vertices.front()))});
    out.log.append({LogLevel::Info, QStringLiteral("Measurement calculation - Last point: %1").arg(pair_text(vertices.back()))});

    try {
        measure(std::move(vertices), system, units, zone_text, hemisphere, out);
    } catch (const std::exception& e) {
        // Only the four texts are copied from the error result, so the log collected before the
        // failure is kept.
        const MeasurementTexts failed = measurement_error_texts(QString::fromUtf8(e.what()));
        out.stdout_line = failed.stdout_line;
        out.distance = failed.distance;
        out.area = failed.area;
        out.perimeter = failed.perimeter;
    }
    return out;
}

namespace {

bool is_metric(Units units) { return units == Units::Metric; }

}  // namespace

QString distance_figure_text(double metres, Units units) {
    // Writes the chosen unit first, then metres in parentheses; the unit is km unless `units` is
    // non-metric, which gives mi.
    if (!std::isfinite(metres)) return QString(QChar(0x2014));
    return QStringLiteral("%1 (%2)").arg(
        utils::format_distance(metres, is_metric(units) ? QStringLiteral("km") : QStringLiteral("mi")),
        utils::format_distance(metres));
}

QString area_figure_text(double square_metres, Units units) {
    if (!std::isfinite(square_metres)) return QString(QChar(0x2014));
    return QStringLiteral("%1 (%2)").arg(
        utils::format_area(square_metres, is_metric(units) ? QStringLiteral("ha") : QStringLiteral("ac")),
        utils::format_area(square_metres));
}

QString measurement_basis_text(const UtmZone& zone, bool geodesic) {
    if (geodesic) return QStringLiteral("Elipsoide WGS 84");
    return QStringLiteral("Cuadrícula UTM zona %1").arg(zone.text());
}

// Rows are 0-based and written 1-based, and the count uses every row. {2, 6} gives "2 filas
// excluidas: filas 3, 7"; beyond kListedExcludedRows the list ends with "…".
QString excluded_rows_text(std::span<const int> rows) {
    if (rows.empty()) return {};
    QStringList numbers;
    for (std::size_t i = 0; i < rows.size() && i < static_cast<std::size_t>(kListedExcludedRows); ++i)
        numbers << QString::number(rows[i] + 1);
    if (rows.size() > static_cast<std::size_t>(kListedExcludedRows)) numbers << QString(QChar(0x2026));
    const QString list = numbers.join(QStringLiteral(", "));
    if (rows.size() == 1) return QStringLiteral("1 fila excluida: fila %1").arg(list);
    return QStringLiteral("%1 filas excluidas: filas %2").arg(rows.size()).arg(list);
}

QString figure_label(const QString& name, bool partial) {
    return partial ? name + QStringLiteral(" (parcial)") : name;
}

// The panel's three texts for measured figures; no area: the "--" texts of a ring too small.
void write_figure_texts(MeasurementTexts& texts, double length, const std::optional<double>& area,
                        const std::optional<double>& perimeter, Units units, bool partial) {
    // The distance always carries a figure. Area and perimeter need both values, otherwise the "3+
    // puntos" texts are used.
    texts.distance = QStringLiteral("%1: %2").arg(figure_label(QStringLiteral("Distancia"), partial),
                                                  distance_figure_text(length, units));
    if (area && perimeter) {
        texts.area = QStringLiteral("%1: %2").arg(figure_label(QStringLiteral("Área"), partial),
                                                  area_figure_text(*area, units));
        texts.perimeter = QStringLiteral("%1: %2").arg(figure_label(QStringLiteral("Perímetro"), partial),
                                                       distance_figure_text(*perimeter, units));
    } else {
        texts.area = QStringLiteral("Área: -- (necesita 3+ puntos)");
        texts.perimeter = QStringLiteral("Perímetro: -- (necesita 3+ puntos)");
    }
}

FeatureMeasurement measure_utm_vertices(std::span<const utils::Coord> utm, const UtmZone& zone, Units units,
                                        bool geodesic, std::span<const int> excluded) {
    FeatureMeasurement out;
    const bool partial = !excluded.empty();
    // Set first so that even the early "--" return names the excluded rows.
    out.texts.excluded = excluded_rows_text(excluded);
    std::vector<Coord> vertices(utm.begin(), utm.end());
    if (vertices.size() >= 3 && vertices.front() == vertices.back()) vertices.pop_back();
    if (vertices.size() < 2) {
        set_placeholders(out.texts);
        return out;
    }
    try {
        // Checked inside the try so that a bad zone becomes the "Error" texts and not an
        // exception.
        if (zone.zone < 1 || zone.zone > 60)
            throw utils::ValidationError(QStringLiteral("zona"), zone.zone,
                                         QStringLiteral("Zona UTM debe estar entre 1 y 60"));
        const int epsg = zone.epsg();
        MeasuredFigures f;
        if (geodesic) {
            std::vector<double> xs(vertices.size()), ys(vertices.size());
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                xs[i] = vertices[i].x;
                ys[i] = vertices[i].y;
            }
            // For geodesic figures the UTM vertices become longitude/latitude (EPSG:4326) before
            // the geographic functions run.
            const auto result = utils::convert_points(epsg, 4326, xs, ys);
            if (result.failure_count)
                throw utils::CoordinateTransformError(QStringLiteral("EPSG:%1").arg(epsg), QStringLiteral("EPSG:4326"),
                                                      result.reasons.front().second);
            for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = {xs[i], ys[i]};
            f.length = finite_or_throw(utils::calculate_distance_geographic(vertices), "distancia");
            if (vertices.size() >= 3) {
                f.area = finite_or_throw(utils::calculate_area_geographic(vertices), "área");
                f.perimeter = finite_or_throw(utils::calculate_perimeter_geographic(vertices), "perímetro");
            }
        } else {
            f.length = finite_or_throw(utils::calculate_distance_utm(vertices), "distancia");
            if (vertices.size() >= 3) {
                f.area = finite_or_throw(utils::calculate_area_utm(vertices), "área");
                f.perimeter = finite_or_throw(utils::calculate_perimeter_utm(vertices), "perímetro");
            }
        }
        // Texts and figures are set only after all calls succeed. On failure the catch replaces
        // the whole text set, so the excluded text is written again and the figures are cleared.
        write_figure_texts(out.texts, f.length, f.area, f.perimeter, units, partial);
        out.figures = f;
    } catch (const std::exception& e) {
        out.texts = measurement_error_texts(QString::fromUtf8(e.what()));
        out.texts.excluded = excluded_rows_text(excluded);
        out.figures.reset();
    }
    return out;
}

MeasurementTexts measurement_error_texts(const QString& why) {
    MeasurementTexts out;
    out.stdout_line = QStringLiteral("[DEBUG] Measurement error: %1").arg(why);
    out.distance = QStringLiteral("Distancia: Error");
    out.area = QStringLiteral("Área: Error");
    out.perimeter = QStringLiteral("Perímetro: Error");
    return out;
}

QString measurement_script(const QString& distance, const QString& area, const QString& perimeter) {
    // Each text is escaped before insertion, so a quote in a label cannot end its JavaScript
    // string.
    return QStringLiteral("updateMeasurements('%1', '%2', '%3');")
        .arg(js_single_quoted_body(distance), js_single_quoted_body(area), js_single_quoted_body(perimeter));
}

FeaturesMeasurement measure_features(const std::vector<Feature>& features, const UtmZone& zone, Units units,
                                     bool geodesic, std::span<const int> excluded) {
    FeaturesMeasurement out;
    const bool partial = !excluded.empty();
    bool lines = false;
    try {
        for (const Feature& f : features) {
            if (f.type == GeometryKind::Polyline) {
                lines = true;
                for (std::size_t i = 0; i < ring_count(f); ++i) {
                    // Rings are measured without `excluded`, so their texts carry no "parcial"
                    // label; partial applies only to the totals written below.
                    const FeatureMeasurement m = measure_utm_vertices(ring(f, i), zone, units, geodesic);
                    // A ring's failure shows only as a non-empty stdout_line, so it is rethrown to
                    // turn the whole result into the "Error" texts.
                    if (!m.texts.stdout_line.isEmpty()) throw RuntimeError(m.texts.stdout_line);
                    // A part with fewer than two vertices has no figures and adds nothing to the
                    // total length.
                    if (m.figures) out.length += m.figures->length;
                }
            } else if (f.type == GeometryKind::Polygon) {
                PolygonMeasure p{f.name.isEmpty() ? QString::number(f.id) : f.name, 0.0, 0.0};
                // The hole flags, one per ring, also set how many rings are measured.
                const std::vector<bool> holes = hole_rings(f);
                for (std::size_t i = 0; i < holes.size(); ++i) {
                    const FeatureMeasurement m = measure_utm_vertices(ring(f, i), zone, units, geodesic);
                    if (!m.texts.stdout_line.isEmpty()) throw RuntimeError(m.texts.stdout_line);
                    // Rings with fewer than three vertices give no area and are skipped, perimeter
                    // included.
                    if (!m.figures || !m.figures->area) continue;
                    // Holes are subtracted from the area but their lengths add to the perimeter:
                    // an outer 100 m² with a 20 m² hole gives 80 m².
                    p.area += holes[i] ? -*m.figures->area : *m.figures->area;
                    p.perimeter += *m.figures->perimeter;
                }
                // The total gets a value at the first polygon, even one with area 0, so any
                // polygon feature produces an area row.
                out.area = out.area.value_or(0.0) + p.area;
                out.perimeter = out.perimeter.value_or(0.0) + p.perimeter;
                out.polygons.push_back(std::move(p));
            }
        }
        write_figure_texts(out.texts, out.length, out.area, out.perimeter, units, partial);
        // Parcels alone have no path to measure: no distance rather than 0 m.
        if (!lines) out.texts.distance = QStringLiteral("Distancia: --");
    } catch (const std::exception& e) {
        // Discards partial sums and the polygon list, so a failure reports no figures at all.
        out = FeaturesMeasurement{};
        out.texts = measurement_error_texts(QString::fromUtf8(e.what()));
    }
    // Written after both paths, so the excluded-row notice survives a failure.
    out.texts.excluded = excluded_rows_text(excluded);
    return out;
}

}  // namespace terravant::core
