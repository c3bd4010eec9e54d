// The pure steps behind the map: the GeoJSON the page receives, the measurement texts
// and the cell texts of a reported position, checked against PROJ's own cs2cs.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "core/exceptions.h"
#include "core/geojson.h"
#include "utils/coordinate_systems.h"
#include "core/measurement_texts.h"
#include "core/table_position.h"
#include "map_helpers.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"

namespace {

using namespace terravant;
using core::Coord;
using core::CoordinateManager;
using core::KeyedPosition;
using utils::RowTexts;

// ---- GeoJSON ----

QJsonObject parse(const QByteArray& json) {
    // Reports a parse failure as a non-fatal expectation that shows the error and the first 300
    // bytes of the JSON. On failure, doc.object() gives an empty object, so callers then fail on
    // missing members or sizes instead of crashing.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << json.left(300).toStdString();
    return doc.object();
}

// The point is projected from UTM zone 18 south (EPSG 32718) to WGS84 (EPSG 4326). Its coordinates
// must match map_test::cs2cs to within 1e-9 degrees. Properties carry only the feature id.
TEST(FeatureCollection, PointInZone18SurIsLongitudeLatitudeFromEpsg32718) {
    CoordinateManager manager(terravant::core::UtmZone{18, true});
    manager.add_feature(1, QStringLiteral("Punto"), core::CoordList{{276000.0, 8666000.0}});
    const auto set = core::web_features(manager, terravant::core::UtmZone{18, true});
    const QJsonObject fc = parse(core::feature_collection_json(set.features));

    EXPECT_EQ(fc.value("type").toString(), QStringLiteral("FeatureCollection"));
    const QJsonArray features = fc.value("features").toArray();
    ASSERT_EQ(features.size(), 1);
    const QJsonObject feature = features[0].toObject();
    EXPECT_EQ(feature.value("type").toString(), QStringLiteral("Feature"));
    EXPECT_EQ(feature.value("properties").toObject(), (QJsonObject{{"id", 1}}));
    const QJsonObject geometry = feature.value("geometry").toObject();
    EXPECT_EQ(geometry.value("type").toString(), QStringLiteral("Point"));
    const QJsonArray pair = geometry.value("coordinates").toArray();
    ASSERT_EQ(pair.size(), 2);

    // map_test::cs2cs takes source and target EPSG codes and a list of pairs. The test reads the
    // first member of each result as longitude, matching the GeoJSON order.
    const auto expected = map_test::cs2cs(32718, 4326, {{276000.0, 8666000.0}});
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_NEAR(pair[0].toDouble(), expected[0].first, 1e-9);   // longitude first
    EXPECT_NEAR(pair[1].toDouble(), expected[0].second, 1e-9);
    EXPECT_LT(pair[1].toDouble(), 0.0);  // south of the equator
}

// The map reads the hemisphere as the UTM codes of the table do, so "Nord" can never be
// north on the map and south in PROJ.
TEST(FeatureCollection, HemisphereIsReadAsTheTableReadsIt) {
    // A leading space is accepted, so " Norte" gives zone 14 north (32614) as "Norte" does.
    for (const char* north : {"Norte", "north", "N", " Norte"})
        EXPECT_EQ(core::parse_utm_zone(QStringLiteral("14"), QString::fromUtf8(north)).epsg(), 32614) << north;
    for (const char* south : {"Sur", "Nord"})
        EXPECT_EQ(core::parse_utm_zone(QStringLiteral("14"), QString::fromUtf8(south)).epsg(), 32714) << south;
    // utils::get_utm_epsg has to give the same south code for "Nord" as parse_utm_zone does. If it
    // did not, the table and the map could disagree on the hemisphere.
    EXPECT_EQ(utils::get_utm_epsg(14, QStringLiteral("Nord")), 32714);
    const CoordinateManager none(terravant::core::UtmZone{14, false});
    // An out-of-range zone (INT_MAX) throws ValueError even when the manager holds no features.
    // The zone is checked before any feature is projected.
    EXPECT_THROW(core::web_features(none, terravant::core::UtmZone{2147483647, false}), core::ValueError);
}

// A 100 m square is added twice: once as "Polilínea" and once as "Polígono". The type names decide
// the geometry: LineString for the first, Polygon with a single ring for the second.
TEST(FeatureCollection, LineAndPolygonKeepVertexOrderAndTheRingStaysOpen) {
    CoordinateManager manager(terravant::core::UtmZone{14, false});
    const core::CoordList square = {{500000, 2000000}, {500100, 2000000}, {500100, 2000100}, {500000, 2000100}};
    manager.add_feature(1, QStringLiteral("Polilínea"), square);
    manager.add_feature(2, QStringLiteral("Polígono"), square);
    const auto set = core::web_features(manager, terravant::core::UtmZone{14, false});
    const QJsonArray features = parse(core::feature_collection_json(set.features)).value("features").toArray();
    ASSERT_EQ(features.size(), 2);

    const QJsonObject line = features[0].toObject().value("geometry").toObject();
    EXPECT_EQ(line.value("type").toString(), QStringLiteral("LineString"));
    EXPECT_EQ(line.value("coordinates").toArray().size(), 4);

    const QJsonObject polygon = features[1].toObject().value("geometry").toObject();
    EXPECT_EQ(polygon.value("type").toString(), QStringLiteral("Polygon"));
    const QJsonArray rings = polygon.value("coordinates").toArray();
    ASSERT_EQ(rings.size(), 1);
    const QJsonArray ring = rings[0].toArray();
    // Four vertices in, four out. The ring is written exactly as added, with no closing copy of
    // the first vertex appended.
    ASSERT_EQ(ring.size(), 4);  // first vertex not repeated

    const auto expected = map_test::cs2cs(
        32614, 4326, {{500000.0, 2000000.0}, {500100.0, 2000000.0}, {500100.0, 2000100.0}, {500000.0, 2000100.0}});
    ASSERT_EQ(expected.size(), 4u);
    // Each ring vertex is checked in order against the matching cs2cs result, so any reordering of
    // vertices fails.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ring[i].toArray()[0].toDouble(), expected[i].first, 1e-9) << i;
        EXPECT_NEAR(ring[i].toArray()[1].toDouble(), expected[i].second, 1e-9) << i;
    }
}

// Exact equality, not EXPECT_NEAR: the JSON text must carry enough digits that parsing it back
// gives the same doubles held in set.features[].lonlat.
TEST(FeatureCollection, NumbersReadBackExactly) {
    CoordinateManager manager(terravant::core::UtmZone{14, false});
    manager.add_feature(7, QStringLiteral("Punto"), core::CoordList{{483712.123456789, 2148765.987654321}});
    const auto set = core::web_features(manager, terravant::core::UtmZone{14, false});
    ASSERT_EQ(set.features.size(), 1u);
    const QJsonArray pair = parse(core::feature_collection_json(set.features))
                                .value("features").toArray()[0].toObject()
                                .value("geometry").toObject().value("coordinates").toArray();
    EXPECT_EQ(pair[0].toDouble(), set.features[0].lonlat[0].x);
    EXPECT_EQ(pair[1].toDouble(), set.features[0].lonlat[0].y);
}

// A 1e300 coordinate cannot be projected. The point loses its only vertex and the polyline loses
// its middle one, so dropped_vertices counts 2. The point is then left out entirely.
TEST(FeatureCollection, AVertexProjCannotPlaceIsLeftOutAndTheRestIsValidJson) {
    CoordinateManager manager(terravant::core::UtmZone{14, false});
    const core::CoordList coords = {{500000, 2000000}, {1e300, 2000000}, {500100, 2000100}};
    manager.add_feature(1, QStringLiteral("Punto"), core::CoordList{{1e300, -1e300}});
    manager.add_feature(2, QStringLiteral("Polilínea"), coords);
    const auto set = core::web_features(manager, terravant::core::UtmZone{14, false});
    EXPECT_EQ(set.dropped_vertices, 2u);
    const QByteArray json = core::feature_collection_json(set.features);
    // No "nan" or "inf" token may reach the text, since neither is valid JSON.
    EXPECT_FALSE(json.contains("nan"));
    EXPECT_FALSE(json.contains("inf"));
    const QJsonArray features = parse(json).value("features").toArray();
    ASSERT_EQ(features.size(), 1);  // the point had nothing left
    // The polyline keeps its first and third vertices, so two coordinate pairs remain.
    EXPECT_EQ(features[0].toObject().value("geometry").toObject().value("coordinates").toArray().size(), 2);
}

// Each JavaScript call is guarded with && so it only runs if the page already defines the
// function. Clearing comes before adding, in one script string.
TEST(FeatureCollection, ScriptClearsThenAddsInOneCall) {
    EXPECT_EQ(core::feature_collection_script("{\"type\":\"FeatureCollection\",\"features\":[]}"),
              QStringLiteral("window.clearFeatures && window.clearFeatures();window.addFeature && "
                             "window.addFeature({\"type\":\"FeatureCollection\",\"features\":[]})"));
}

// Row keys: every vertex names the row it was read from, whatever rows the builder
// passed over and whatever the vertices' positions have in common.
TEST(FeatureCollection, RowKeysFollowTheRowsEachFeatureWasBuiltFrom) {
    // Rows r1..r5; r3 was passed over by the builder (say, "abc" in a cell); r2 and r4
    // sit on the same spot.
    const std::vector<KeyedPosition> rows = {{{500000, 2000000}, "r1"},
                                             {{500100, 2000000}, "r2"},
                                             {{500100, 2000100}, "r4"},
                                             {{500100, 2000000}, "r5"}};
    // r2 and r5 share the spot {500100, 2000000}. The expected keys show that matching follows row
    // order: the second point gets r2 and the fourth gets r5. A first-match-by-position lookup
    // would give r2 both times.
    const core::CoordList used = {{500000, 2000000}, {500100, 2000000}, {500100, 2000100}, {500100, 2000000}};
    CoordinateManager manager(terravant::core::UtmZone{14, false});
    int id = 1;
    for (const Coord& c : used) manager.add_feature(id++, QStringLiteral("Punto"), core::CoordList{c});
    manager.add_feature(id++, QStringLiteral("Polilínea"), used);
    manager.add_feature(id++, QStringLiteral("Polígono"), used);

    // The rows passed as the third argument are what web_features uses to attach row_keys to each
    // feature.
    const auto set = core::web_features(manager, terravant::core::UtmZone{14, false}, rows);
    ASSERT_EQ(set.features.size(), 6u);
    const std::vector<QString> all = {"r1", "r2", "r4", "r5"};
    // Each single-vertex point carries exactly one key. The polyline and polygon carry one key per
    // vertex, in vertex order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(set.features[i].row_keys, std::vector<QString>{all[i]}) << i;
    EXPECT_EQ(set.features[4].row_keys, all);
    EXPECT_EQ(set.features[5].row_keys, all);

    const QJsonArray features = parse(core::feature_collection_json(set.features)).value("features").toArray();
    const QJsonObject polygon = features[5].toObject();
    // row_keys is written as a member of the feature object next to properties, not inside it.
    // properties still holds only "id".
    EXPECT_EQ(polygon.value("properties").toObject().keys(), QStringList{"id"});
    EXPECT_EQ(polygon.value("row_keys").toArray(), (QJsonArray{"r1", "r2", "r4", "r5"}));
    EXPECT_EQ(features[0].toObject().value("row_keys").toArray(), (QJsonArray{"r1"}));
}

// The vertex {123, 456} matches no row. Its key is an empty QString in row_keys and becomes JSON
// null in the output, while "a" and "c" keep their positions.
TEST(FeatureCollection, AVertexWithoutARowGetsNullAndTheOthersKeepTheirs) {
    const std::vector<KeyedPosition> rows = {{{500000, 2000000}, "a"}, {{500100, 2000100}, "c"}};
    CoordinateManager manager(terravant::core::UtmZone{14, false});
    manager.add_feature(1, QStringLiteral("Polilínea"),
                        core::CoordList{{500000, 2000000}, {123, 456}, {500100, 2000100}});
    const auto set = core::web_features(manager, terravant::core::UtmZone{14, false}, rows);
    ASSERT_EQ(set.features.size(), 1u);
    EXPECT_EQ(set.features[0].row_keys, (std::vector<QString>{"a", "", "c"}));
    const QJsonObject f = parse(core::feature_collection_json(set.features)).value("features").toArray()[0].toObject();
    EXPECT_EQ(f.value("row_keys").toArray(), (QJsonArray{"a", QJsonValue(), "c"}));
}

// ---- measurement texts ----

using test::kDd;
using test::kDms;
using test::kUtm;
using test::kWm;
// Units selection texts passed to measurement_texts. The imperial choice switches the primary
// figures to miles and acres.
const QString kMetric = QStringLiteral("Métricas");
const QString kImperial = QStringLiteral("Imperiales");

// A 100 m square as table texts. The open path runs 300 m, the closed perimeter is 400 m and the
// area is 10,000 m² (1 ha), as the table cases expect.
std::vector<RowTexts> square_rows() {
    return {{"500000", "2000000"}, {"500100", "2000000"}, {"500100", "2000100"}, {"500000", "2000100"}};
}

// One row of the table-driven test. The input rows, system and units map to the three expected
// texts.
struct TextsCase {
    const char* name;
    std::vector<RowTexts> rows;
    QString system;
    QString units;
    QString distance, area, perimeter;
};

// Lets gtest print a failing case by its name instead of a byte dump of the struct.
void PrintTo(const TextsCase& c, std::ostream* os) { *os << c.name; }

class MeasurementTextsTable : public ::testing::TestWithParam<TextsCase> {};

// Zone 14 "Norte" is fixed for every case. A run without failure leaves stdout_line empty.
TEST_P(MeasurementTextsTable, GivesTheThreeTexts) {
    const TextsCase& c = GetParam();
    const auto texts = core::measurement_texts(c.rows, c.system, c.units, QStringLiteral("14"), QStringLiteral("Norte"));
    EXPECT_EQ(texts.distance, c.distance);
    EXPECT_EQ(texts.area, c.area);
    EXPECT_EQ(texts.perimeter, c.perimeter);
    EXPECT_TRUE(texts.stdout_line.isEmpty());
}

// Repeats the first corner at the end. The RepeatedCornerIsDropped case expects the same figures
// as the plain square, so the closing copy is removed before measuring.
std::vector<RowTexts> with_closing_corner() {
    auto rows = square_rows();
    rows.push_back(rows.front());
    return rows;
}

// Texts for inputs with too few usable vertices to give any figure (zero or one).
const QString kNoDistance = QStringLiteral("Distancia: --");
const QString kNoArea = QStringLiteral("Área: --");
const QString kNoPerimeter = QStringLiteral("Perímetro: --");

// Imperial: 300 m gives 0.1864 mi and 10,000 m² gives 2.47 acres, with the metre figure kept in
// parentheses. Rows that do not parse, such as "abc" or "500.000,5", are skipped, leaving two
// vertices 100 m apart. DMS input yields no figures.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementTextsTable,
    ::testing::Values(
        TextsCase{"SquareMetric", square_rows(), kUtm, kMetric, "Distancia: 300.00 m (300.00 m)",
                  "Área: 1.00 ha (10,000.00 m²)", "Perímetro: 400.00 m (400.00 m)"},
        TextsCase{"SquareImperial", square_rows(), kUtm, kImperial, "Distancia: 0.1864 mi (300.00 m)",
                  "Área: 2.47 acres (10,000.00 m²)", "Perímetro: 0.2485 mi (400.00 m)"},
        TextsCase{"RepeatedCornerIsDropped", with_closing_corner(), kUtm, kMetric, "Distancia: 300.00 m (300.00 m)",
                  "Área: 1.00 ha (10,000.00 m²)", "Perímetro: 400.00 m (400.00 m)"},
        TextsCase{"TwoVertices", {{"500000", "2000000"}, {"500100", "2000000"}}, kUtm, kMetric,
                  "Distancia: 100.00 m (100.00 m)", "Área: -- (necesita 3+ puntos)",
                  "Perímetro: -- (necesita 3+ puntos)"},
        TextsCase{"OneVertex", {{"500000", "2000000"}}, kUtm, kMetric, kNoDistance, kNoArea, kNoPerimeter},
        TextsCase{"Empty", {}, kUtm, kMetric, kNoDistance, kNoArea, kNoPerimeter},
        TextsCase{"OnlyOneCoordinatePerRow", {{"500000", " "}, {"", "2000000"}}, kUtm, kMetric, kNoDistance, kNoArea,
                  kNoPerimeter},
        TextsCase{"RowsThatDoNotParseAreLeftOut",
                  {{"500000", "2000000"}, {"abc", "2000000"}, {"500.000,5", "2000000"}, {"500100", "2000000"}}, kUtm,
                  kMetric, "Distancia: 100.00 m (100.00 m)", "Área: -- (necesita 3+ puntos)",
                  "Perímetro: -- (necesita 3+ puntos)"},
        TextsCase{"DmsIsNotMeasured",
                  {{"99°07'59.52\"W", "19°25'57.36\"N"}, {"99°07'00.00\"W", "19°25'57.36\"N"}}, kDms, kMetric,
                  kNoDistance, kNoArea, kNoPerimeter}),
    [](const auto& info) { return std::string(info.param.name); });

// Decimal degrees are projected into the zone given as text before measuring. The expected
// distance is the hypot of the cs2cs zone coordinates, formatted with two decimals. Zones 14 and
// 15 must give different texts because the same step projects differently in each.
TEST(MeasurementTexts, DegreesAndWebMercatorAreMeasuredInTheSelectedZone) {
    // A 0.001° step east at 19.43°N, projected by cs2cs into zones 14 and 15.
    const std::vector<RowTexts> rows = {{"-99.133", "19.43"}, {"-99.132", "19.43"}};
    for (const int zone : {14, 15}) {
        const auto utm = map_test::cs2cs(4326, 32600 + zone, {{-99.133, 19.43}, {-99.132, 19.43}});
        ASSERT_EQ(utm.size(), 2u);
        const double d = std::hypot(utm[1].first - utm[0].first, utm[1].second - utm[0].second);
        const auto texts = core::measurement_texts(rows, kDd, kMetric, QString::number(zone), QStringLiteral("Norte"));
        EXPECT_EQ(texts.distance, QStringLiteral("Distancia: %1 m (%1 m)").arg(utils::format_fixed(d, 2))) << zone;
    }
    const auto zone14 = core::measurement_texts(rows, kDd, kMetric, "14", "Norte");
    const auto zone15 = core::measurement_texts(rows, kDd, kMetric, "15", "Norte");
    EXPECT_NE(zone14.distance, zone15.distance);

    // The same two points in Web Mercator give the zone-14 distance again.
    const auto merc = map_test::cs2cs(4326, 3857, {{-99.133, 19.43}, {-99.132, 19.43}});
    // The Web Mercator rows are cs2cs output written with six decimals. Their distance, measured
    // in zone 14, must round to the same two-decimal text as the degree input.
    const std::vector<RowTexts> merc_rows = {{QString::number(merc[0].first, 'f', 6), QString::number(merc[0].second, 'f', 6)},
                                             {QString::number(merc[1].first, 'f', 6), QString::number(merc[1].second, 'f', 6)}};
    EXPECT_EQ(core::measurement_texts(merc_rows, kWm, kMetric, "14", "Norte").distance, zone14.distance);
}

// An empty zone text must measure exactly as zone "14" does.
TEST(MeasurementTexts, EmptyZoneTextMeansZone14) {
    const std::vector<RowTexts> rows = {{"-99.133", "19.43"}, {"-99.132", "19.43"}};
    EXPECT_EQ(core::measurement_texts(rows, kDd, kMetric, "", "Norte").distance,
              core::measurement_texts(rows, kDd, kMetric, "14", "Norte").distance);
}

// A latitude of 95° cannot be projected, so all three texts read "Error". The cause goes into
// stdout_line behind the "[DEBUG] Measurement error: " prefix.
TEST(MeasurementTexts, AFailureGivesErrorTextsAndTheDebugLine) {
    // A latitude PROJ cannot project.
    const std::vector<RowTexts> rows = {{"-99.133", "19.43"}, {"-99.132", "95.0"}};
    const auto texts = core::measurement_texts(rows, kDd, kMetric, "14", "Norte");
    EXPECT_EQ(texts.distance, QStringLiteral("Distancia: Error"));
    EXPECT_EQ(texts.area, QStringLiteral("Área: Error"));
    EXPECT_EQ(texts.perimeter, QStringLiteral("Perímetro: Error"));
    EXPECT_TRUE(texts.stdout_line.startsWith(QStringLiteral("[DEBUG] Measurement error: "))) << texts.stdout_line.toStdString();
}

// The -1e308 to 1e308 step overflows to infinity. The distance must read "Error", and the area
// text must not show "inf".
TEST(MeasurementTexts, HugeButFiniteNumbersGiveErrorRatherThanInf) {
    const std::vector<RowTexts> rows = {{"-1e308", "0"}, {"1e308", "0"}, {"1e308", "1e308"}};
    const auto texts = core::measurement_texts(rows, kUtm, kMetric, "14", "Norte");
    EXPECT_EQ(texts.distance, QStringLiteral("Distancia: Error"));
    EXPECT_FALSE(texts.area.contains(QStringLiteral("inf")));
}

// ---- rows left out of the figures ----

TEST(ExcludedRowsText, NamesTheRowsAsTheTableNumbersThem) {
    // Indices are zero-based and shown one-based: index 2 becomes "fila 3". At most five rows are
    // listed. With six indices the sixth (9999) becomes "…", while the count still says 6. An
    // empty list gives an empty text.
    const std::vector<std::pair<std::vector<int>, QString>> cases = {
        {{}, QString()},
        {{2}, QStringLiteral("1 fila excluida: fila 3")},
        {{2, 6}, QStringLiteral("2 filas excluidas: filas 3, 7")},
        {{0, 1, 2, 3, 4}, QStringLiteral("5 filas excluidas: filas 1, 2, 3, 4, 5")},
        {{0, 1, 2, 3, 4, 9999}, QStringLiteral("6 filas excluidas: filas 1, 2, 3, 4, 5, …")},
    };
    // SCOPED_TRACE labels any failure with the expected text of its case.
    for (const auto& [rows, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(core::excluded_rows_text(rows), text);
    }
}

// Only texts that carry a figure are labelled partial; the notice survives a failure.
TEST(ExcludedRowsText, FiguresOfTheMeasuredRowsAreLabelledPartial) {
    const std::vector<Coord> square = {{500000, 2000000}, {500100, 2000000}, {500100, 2000100}, {500000, 2000100}};
    // Index 4 is reported as "fila 5". Passing it marks every text that holds a figure as
    // "(parcial)".
    const std::vector<int> left_out = {4};
    const auto partial = core::measure_utm_vertices(square, terravant::core::UtmZone{14, false}, terravant::core::Units::Metric, false, left_out);
    EXPECT_EQ(partial.texts.distance, QStringLiteral("Distancia (parcial): 300.00 m (300.00 m)"));
    EXPECT_EQ(partial.texts.area, QStringLiteral("Área (parcial): 1.00 ha (10,000.00 m²)"));
    EXPECT_EQ(partial.texts.perimeter, QStringLiteral("Perímetro (parcial): 400.00 m (400.00 m)"));
    EXPECT_EQ(partial.texts.excluded, QStringLiteral("1 fila excluida: fila 5"));

    // Without the excluded-rows argument there is no label and the excluded text is empty.
    const auto whole = core::measure_utm_vertices(square, terravant::core::UtmZone{14, false}, terravant::core::Units::Metric, false);
    EXPECT_EQ(whole.texts.area, QStringLiteral("Área: 1.00 ha (10,000.00 m²)"));
    EXPECT_EQ(whole.texts.excluded, QString());

    // With two vertices the distance is a real figure and so is labelled partial. Area has none,
    // so its "--" text keeps the plain label.
    const std::vector<Coord> two(square.begin(), square.begin() + 2);
    const auto short_line = core::measure_utm_vertices(two, terravant::core::UtmZone{14, false}, terravant::core::Units::Metric, false, left_out);
    EXPECT_EQ(short_line.texts.distance, QStringLiteral("Distancia (parcial): 100.00 m (100.00 m)"));
    EXPECT_EQ(short_line.texts.area, QStringLiteral("Área: -- (necesita 3+ puntos)"));

    // Zone 61 lies outside the 1–60 UTM range, so measuring fails. The error texts carry no
    // partial label, but the excluded-rows notice is still filled in.
    const auto failed = core::measure_utm_vertices(square, terravant::core::UtmZone{61, false}, terravant::core::Units::Metric, false, left_out);
    EXPECT_EQ(failed.texts.area, QStringLiteral("Área: Error"));
    EXPECT_EQ(failed.texts.excluded, QStringLiteral("1 fila excluida: fila 5"));
}

// Collects the log texts in order. It also checks that lines starting with "DMS" are logged as
// warnings and every other line as info.
std::vector<QString> lines(const core::MeasurementTexts& texts) {
    std::vector<QString> out;
    for (const auto& [level, line] : texts.log) {
        EXPECT_EQ(level, line.startsWith("DMS") ? utils::LogLevel::Warning : utils::LogLevel::Info);
        out.push_back(line);
    }
    return out;
}

// The first/last lines print coordinates with one decimal and the per-point lines with two. The
// duplicate-check lines come before the calculation lines.
TEST(MeasurementTexts, LogLinesOfTheSquareWithItsClosingCorner) {
    const auto texts = core::measurement_texts(with_closing_corner(), kUtm, kMetric, "14", "Norte");
    EXPECT_EQ(lines(texts), (std::vector<QString>{
                                "Before duplicate check: 5 points",
                                "First point: (500000.0, 2000000.0), Last point: (500000.0, 2000000.0)",
                                "Removing duplicate closing point",
                                "After duplicate check: 4 points",
                                "Measurement calculation - Coordinate system: UTM",
                                "Measurement calculation - Number of points: 4",
                                "Measurement calculation - First point: (500000.0, 2000000.0)",
                                "Measurement calculation - Last point: (500000.0, 2000100.0)",
                                "Calculating area with 4 UTM points",
                                "  Point 1: (500000.00, 2000000.00)",
                                "  Point 2: (500100.00, 2000000.00)",
                                "  Point 3: (500100.00, 2000100.00)",
                                "  Point 4: (500000.00, 2000100.00)",
                                "Calculated area: 10000.00 m²",
                                "Calculated perimeter: 400.00 m",
                            }));
}

TEST(MeasurementTexts, LogLinesOfTwoVerticesAndOfDms) {
    // The points (1,2) and (4,6) are 5 m apart (a 3-4-5 triangle). First and last differ, so there
    // is no removal line. With only two points, no area or point lines are logged.
    const auto two = core::measurement_texts(std::vector<RowTexts>{{"1", "2"}, {"4", "6"}}, kUtm, kMetric, "14", "Norte");
    EXPECT_EQ(lines(two), (std::vector<QString>{"Before duplicate check: 2 points", "After duplicate check: 2 points",
                                                "Measurement calculation - Coordinate system: UTM",
                                                "Measurement calculation - Number of points: 2",
                                                "Measurement calculation - First point: (1.0, 2.0)",
                                                "Measurement calculation - Last point: (4.0, 6.0)"}));
    EXPECT_EQ(two.distance, QStringLiteral("Distancia: 5.00 m (5.00 m)"));

    // DMS input is not measured. The last log line is the warning explaining why.
    const std::vector<RowTexts> dms = {{"1°00'00.00\"E", "1°00'00.00\"N"}, {"2°00'00.00\"E", "1°00'00.00\"N"}};
    const auto texts = core::measurement_texts(dms, kDms, kMetric, "14", "Norte");
    const auto got = lines(texts);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), QStringLiteral("DMS coordinates cannot be used directly for measurements"));
}

// The 1000 rows alternate x between 500000 and 500100 while y climbs by 1, so the last row differs
// from the first and none is dropped. After kLoggedPointLines point lines, one summary line gives
// the rest: 1000 − 950 means a cap of 50.
TEST(MeasurementTexts, PointLinesStopAtTheCapForLargeTables) {
    std::vector<RowTexts> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({QString::number(500000 + (i % 2) * 100), QString::number(2000000 + i)});
    const auto texts = core::measurement_texts(rows, kUtm, kMetric, "14", "Norte");
    int point_lines = 0;
    for (const auto& [level, line] : texts.log)
        if (line.startsWith(QStringLiteral("  Point "))) ++point_lines;
    EXPECT_EQ(point_lines, core::kLoggedPointLines);
    EXPECT_TRUE(texts.log.contains({utils::LogLevel::Info, QStringLiteral("  ... 950 more points")}));
}

// Backslashes and single quotes are escaped so each text sits inside a single-quoted JavaScript
// string. For example, "a\b" becomes 'a\\b' and "it's" becomes 'it\'s'.
TEST(MeasurementScript, EscapesSingleQuotes) {
    EXPECT_EQ(core::measurement_script("Distancia: --", "Área: it's", "a\\b"),
              QStringLiteral("updateMeasurements('Distancia: --', 'Área: it\\'s', 'a\\\\b');"));
}

// ---- position to cell texts ----

struct PositionCase {
    // When peer_epsg is non-zero, x and y are ignored and the expected cell texts come from cs2cs
    // to that EPSG code, with two decimals. When it is zero, the literal x and y are the expected
    // texts.
    const char* name;
    QString system;
    double lat, lon;
    QString x, y;  // empty: compare with cs2cs
    int peer_epsg;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class CellTextsForPosition : public ::testing::TestWithParam<PositionCase> {};

// The zone is fixed at 14 north, so the Utm case is checked against EPSG 32614.
TEST_P(CellTextsForPosition, WritesTheTablesNotation) {
    const PositionCase& c = GetParam();
    const RowTexts texts = core::cell_texts_for_position(c.lat, c.lon, c.system, terravant::core::UtmZone{14, false});
    if (c.peer_epsg) {
        const auto peer = map_test::cs2cs(4326, c.peer_epsg, {{c.lon, c.lat}});
        ASSERT_EQ(peer.size(), 1u);
        EXPECT_EQ(texts.x, utils::format_fixed(peer[0].first, 2));
        EXPECT_EQ(texts.y, utils::format_fixed(peer[0].second, 2));
    } else {
        EXPECT_EQ(texts.x, c.x);
        EXPECT_EQ(texts.y, c.y);
    }
}

// Degrees are written with six decimals, longitude in x. DMS uses hemisphere letters. Longitudes
// beyond ±180 are folded back by whole turns: 190.5 − 360 = −169.5 and −370 + 360 = −10.
INSTANTIATE_TEST_SUITE_P(
    Systems, CellTextsForPosition,
    ::testing::Values(PositionCase{"Utm", kUtm, 19.4326, -99.1332, {}, {}, 32614},
                      PositionCase{"WebMercator", kWm, 19.4326, -99.1332, {}, {}, 3857},
                      PositionCase{"Degrees", kDd, 19.4326, -99.1332, "-99.133200", "19.432600", 0},
                      PositionCase{"Dms", kDms, 19.4326, -99.1332, "99°07'59.52\"W", "19°25'57.36\"N", 0},
                      PositionCase{"WorldCopyEastIsFolded", kDd, 10.0, 190.5, "-169.500000", "10.000000", 0},
                      PositionCase{"WorldCopyWestIsFolded", kDd, -10.0, -370.0, "-10.000000", "-10.000000", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// In every system, a latitude outside −90..90, a NaN latitude or an infinite longitude throws
// ValueError. An unknown system name throws InvalidCoordinateSystemError instead.
TEST(CellTextsForPositionBad, RefusesWhatNoTableCanHold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const QString& system : {kUtm, kDd, kDms, kWm}) {
        EXPECT_THROW(core::cell_texts_for_position(95.0, 0.0, system, terravant::core::UtmZone{14, false}), core::ValueError);
        EXPECT_THROW(core::cell_texts_for_position(-90.5, 0.0, system, terravant::core::UtmZone{14, false}), core::ValueError);
        EXPECT_THROW(core::cell_texts_for_position(nan, 0.0, system, terravant::core::UtmZone{14, false}), core::ValueError);
        EXPECT_THROW(core::cell_texts_for_position(10.0, inf, system, terravant::core::UtmZone{14, false}), core::ValueError);
    }
    EXPECT_THROW(core::cell_texts_for_position(10.0, 10.0, "Lambert", terravant::core::UtmZone{14, false}), core::InvalidCoordinateSystemError);
}

}  // namespace
