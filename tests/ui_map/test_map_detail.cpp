// A data set too large to send whole: the page gets each outline reduced for its view,
// in full detail where the view holds few vertices, and every vertex it gets still names
// its own row. First the reduction on plain data, then the real page.
#include <QAction>
#include <QJsonArray>
#include <cmath>
#include <map>
#include <set>

#include "core/geojson.h"
#include "core/table_position.h"
#include "core/web_detail.h"
#include "map_window_fixture.h"

namespace map_test {
namespace {

namespace core = terravant::core;
using core::CoordinateManager;
using core::PageView;
using core::RowKey;

// Zone 14 is used both to build every manager below and to project it for the web, so the expected
// positions and the code under test share one projection.
const core::UtmZone kZone{14, false};

// A closed ring of n vertices, 5 km across, around UTM 14N (500000, 2000000).
core::CoordList ring(int n, double radius = 5000) {
    core::CoordList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Vertex i sits at angle 2πi/n, so vertex n would repeat vertex 0 and the loop stops at
        // n−1; with n = 100000 and a 5000 m radius, neighbours are 2π·5000/100000 ≈ 0.31 m apart.
        const double a = 2 * M_PI * i / n;
        out.push_back({500000 + radius * std::cos(a), 2000000 + radius * std::sin(a)});
    }
    return out;
}

// Consecutive row keys first … first+n−1, shared and const so a feature can hold them; keys(3,
// 1000) gives 1000, 1001, 1002, which the web output names "rk1000" to "rk1002".
std::shared_ptr<const std::vector<RowKey>> keys(std::size_t n, RowKey first) {
    std::vector<RowKey> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = first + i;
    return std::make_shared<const std::vector<RowKey>>(std::move(out));
}

CoordinateManager keyed(const QString& type, const core::CoordList& coords, RowKey first = 1000) {
    CoordinateManager manager(kZone);
    manager.add_feature(1, type, coords);
    // Overwrites whatever keys add_feature gave the single feature (id 1), so vertex i belongs to
    // row first+i, and ring order is key order.
    manager.features.back().row_keys = keys(coords.size(), first);
    return manager;
}

// Leaflet's view of `width` × `height` pixels at `zoom` centred on (lat, lon).
PageView view_at(double lat, double lon, double zoom, double width = 800, double height = 600) {
    // Metres per pixel for 256-pixel tiles: the equatorial circumference times cos(lat), over
    // 256·2^zoom; at lat 18.08 and zoom 19 that is 40075016.686·0.9506/134217728 ≈ 0.28 m.
    const double pixel = 40075016.686 * std::cos(lat * M_PI / 180) / (256 * std::pow(2.0, zoom));
    // Half the width in metres over the metres in a degree of longitude at that latitude: 400·0.28
    // / (111320·0.9506) ≈ 0.00107°.
    const double dlon = width / 2 * pixel / (111320 * std::cos(lat * M_PI / 180));
    // Half the height the same way, with 110574 m per degree of latitude: 300·0.28 / 110574 ≈
    // 0.00077°.
    const double dlat = height / 2 * pixel / 110574;
    // The box is lat±dlat by lon±dlon, then zoom and size; 7 is the sequence number the view test
    // expects back in d.seq.
    return {lat - dlat, lon - dlon, lat + dlat, lon + dlon, zoom, width, height, 7};
}

// Row key -> (lon, lat) of every vertex sent whole.
std::map<QString, core::Coord> whole(const CoordinateManager& manager) {
    // Every vertex sent unreduced, keyed by row key text, which the tests treat as the true
    // position of each row.
    std::map<QString, core::Coord> out;
    for (const core::WebFeature& f : core::web_features(manager, kZone).features)
        for (std::size_t i = 0; i < f.lonlat.size(); ++i) out[f.row_keys[i]] = f.lonlat[i];
    return out;
}

TEST(ViewDetail, AnOverviewMergesVerticesWithinAPixelAndKeepsEachVertexOnItsRow) {
    const int n = 100000;
    const CoordinateManager manager = keyed(QStringLiteral("Polígono"), ring(n));
    const auto all = whole(manager);
    // No view is given, so this is the zoomed-out case; d.vertices counts the input and d.sent the
    // output.
    const core::ViewDetail d = core::web_features_for_view(manager, kZone, std::nullopt, 20000);
    ASSERT_EQ(d.set.features.size(), 1u);
    const core::WebFeature& f = d.set.features[0];
    // 31.4 km of outline at 10 m a pixel: about 3,000 vertices.
    EXPECT_GT(f.lonlat.size(), 2000u);
    EXPECT_LT(f.lonlat.size(), 5000u);
    EXPECT_FALSE(d.full);
    EXPECT_EQ(d.vertices, std::size_t(n));
    EXPECT_EQ(d.sent, f.lonlat.size());
    EXPECT_EQ(d.sent_keys.size(), f.lonlat.size());
    ASSERT_EQ(f.row_keys.size(), f.lonlat.size());
    EXPECT_EQ(f.row_keys.front(), QStringLiteral("rk1000"));
    EXPECT_EQ(f.row_keys.back(), QStringLiteral("rk%1").arg(1000 + n - 1));
    // Every vertex sent is its row's own position, in ring order.
    int last = -1;
    for (std::size_t i = 0; i < f.lonlat.size(); ++i) {
        const auto at = all.find(f.row_keys[i]);
        ASSERT_NE(at, all.end()) << i;
        EXPECT_EQ(at->second.x, f.lonlat[i].x) << i;
        EXPECT_EQ(at->second.y, f.lonlat[i].y) << i;
        // mid(2) drops the "rk" prefix, leaving the row number.
        const int row = f.row_keys[i].mid(2).toInt();
        EXPECT_GT(row, last);
        last = row;
    }
    // The JSON tells the page what it got.
    const QJsonObject json = QJsonDocument::fromJson(core::feature_detail_json(d)).object();
    EXPECT_EQ(json.value("features").toArray().size(), 1);
    // The default of true makes a missing "full" key fail the check, not pass it.
    EXPECT_EQ(json.value("detail").toObject().value("full").toBool(true), false);
    EXPECT_EQ(json.value("detail").toObject().value("vertices").toInt(), n);
}

TEST(ViewDetail, AViewCloseInGetsEveryVertexItHoldsAndLittleElsewhere) {
    const int n = 100000;
    const CoordinateManager manager = keyed(QStringLiteral("Polígono"), ring(n));
    const auto all = whole(manager);
    // rk1000 is the vertex at angle 0, the ring's easternmost point.
    const core::Coord corner = all.at(QStringLiteral("rk1000"));
    // At zoom 19 a pixel is about 0.28 m, close to the 0.31 m vertex spacing, so nothing in view
    // should be merged.
    const PageView view = view_at(corner.y, corner.x, 19);
    const core::ViewDetail d = core::web_features_for_view(manager, kZone, view, 20000);
    ASSERT_EQ(d.set.features.size(), 1u);
    EXPECT_TRUE(d.full);
    EXPECT_EQ(d.seq, 7);
    const core::WebFeature& f = d.set.features[0];
    std::set<QString> sent(f.row_keys.begin(), f.row_keys.end());
    std::size_t in_view = 0;
    for (const auto& [key, at] : all) {
        // Only rows strictly inside the view box are counted and required to be sent.
        if (at.y < view.south || at.y > view.north || at.x < view.west || at.x > view.east) continue;
        ++in_view;
        EXPECT_TRUE(sent.count(key)) << key.toStdString() << " is in view but was not sent";
    }
    EXPECT_GT(in_view, 100u);
    // The feature's own in-view count may exceed this strict count, but by less than double.
    EXPECT_GE(d.in_view, in_view);
    EXPECT_LT(d.in_view, in_view * 2);
    // Away from the view the outline is thinned to under a fifth of its vertices.
    EXPECT_LT(f.lonlat.size(), std::size_t(n / 5));
}

TEST(ViewDetail, ShapesSmallerThanAPixelStayLinesAndRings) {
    struct Case {
        const char* type;
        std::size_t at_least;
    };
    for (const Case c : {Case{"Polígono", 3}, Case{"Polilínea", 2}}) {
        SCOPED_TRACE(c.type);
        // Fifty vertices on a ring 20 cm across, seen from a zoom where a pixel is kilometres.
        const CoordinateManager manager = keyed(QString::fromUtf8(c.type), ring(50, 0.1), 1);
        const core::ViewDetail d = core::web_features_for_view(manager, kZone, view_at(18.08, -99.0, 4), 0);
        ASSERT_EQ(d.set.features.size(), 1u);
        const core::WebFeature& f = d.set.features[0];
        // Three vertices are the least a polygon keeps and two the least a line keeps, however
        // small the shape looks.
        EXPECT_GE(f.lonlat.size(), c.at_least);
        EXPECT_LT(f.lonlat.size(), 50u);
        EXPECT_EQ(f.row_keys.front(), QStringLiteral("rk1"));
        EXPECT_EQ(f.row_keys.back(), QStringLiteral("rk50"));
    }
}

TEST(ViewDetail, ARowCountsAsSentOnlyWhenItsPointAndItsOutlineVertexWereBothSent) {
    const core::CoordList coords = ring(30000);
    CoordinateManager manager = keyed(QStringLiteral("Polígono"), coords, 1);
    for (std::size_t i = 0; i < coords.size(); ++i) {
        // Each point is its own feature (ids 2 … 30001) and shares its row key i+1 with outline
        // vertex i, so every row is drawn twice.
        manager.add_feature(int(i + 2), QStringLiteral("Punto"), core::CoordList{coords[i]});
        manager.features.back().row_keys = keys(1, i + 1);
    }
    // Keys are split by geometry so the point set and the outline set can be compared with
    // sent_keys.
    const core::ViewDetail d = core::web_features_for_view(manager, kZone, std::nullopt, 1000);
    std::set<RowKey> points, outline;
    for (const core::WebFeature& f : d.set.features)
        for (const QString& key : f.row_keys)
            (f.geometry == core::WebGeometry::Point ? points : outline).insert(key.mid(2).toULongLong());
    ASSERT_FALSE(d.sent_keys.empty());
    EXPECT_NE(points, outline);  // merged differently: a pixel's point, a pixel's side
    // sent_keys holds only rows kept by both reductions, and the count below shows it holds all of
    // them: exactly the intersection.
    for (const RowKey key : d.sent_keys) EXPECT_TRUE(points.count(key) && outline.count(key)) << key;
    std::size_t both = 0;
    for (const RowKey key : points) both += outline.count(key);
    EXPECT_EQ(d.sent_keys.size(), both);
}

TEST(ViewDetail, PointsOutOfSightAreLeftOutAndPointsInViewKept) {
    CoordinateManager manager(kZone);
    // 40000 separate points, one per row, keyed 1 … 40000.
    const core::CoordList line = ring(40000);
    for (std::size_t i = 0; i < line.size(); ++i) {
        manager.add_feature(int(i + 1), QStringLiteral("Punto"), core::CoordList{line[i]});
        manager.features.back().row_keys = keys(1, i + 1);
    }
    const auto all = whole(manager);
    const core::Coord first = all.at(QStringLiteral("rk1"));
    // Far away, nothing near: no point is sent.
    EXPECT_TRUE(core::web_features_for_view(manager, kZone, view_at(first.y + 1, first.x + 1, 19), 20000)
                    .set.features.empty());
    // Close in on the first: the points in view, each once.
    const PageView view = view_at(first.y, first.x, 20);
    // Zoom 20, a pixel of about 0.14 m, so the points in view are not merged.
    const core::ViewDetail d = core::web_features_for_view(manager, kZone, view, 20000);
    EXPECT_TRUE(d.full);
    std::size_t in_view = 0;
    std::set<QString> sent;
    for (const core::WebFeature& f : d.set.features) sent.insert(f.row_keys.at(0));
    for (const auto& [key, at] : all)
        if (at.y >= view.south && at.y <= view.north && at.x >= view.west && at.x <= view.east) {
            ++in_view;
            EXPECT_TRUE(sent.count(key)) << key.toStdString();
        }
    EXPECT_GT(in_view, 10u);
    // The far side of the ring is not sent point by point.
    EXPECT_LT(d.set.features.size(), 2000u);
}

// ---- the real page ----

class MapDetail : public MapWindowTest {
protected:
    // Whatever the page's featureDetail() reports about the last data it drew.
    static QVariantMap detail() { return js("featureDetail()").toMap(); }

    // Waits up to 60 s for the page to report its data current and at least one feature drawn.
    static bool page_current() {
        return wait_until([] {
            const QVariantMap d = detail();
            return d.value("current").toBool() && d.value("drawn").toInt() > 0;
        }, 60000);
    }

    static int handle_count() { return layer_counts().value("handles").toInt(); }

    // A ring of n rows loaded as a table in UTM 14N, polygon only.
    static void load_ring(int n) {
        // Polygon only, per the flags; then each row gets ID i+1 and its x, y to two decimals
        // before load_rows and refresh.
        check_geometries(false, false, true);
        const core::CoordList coords = ring(n);
        QList<QStringList> table;
        for (int i = 0; i < n; ++i)
            table.append({QString::number(i + 1), QString::number(coords[i].x, 'f', 2),
                          QString::number(coords[i].y, 'f', 2)});
        probe(w).load_rows(table);
        probe(w).refresh();
    }

    // Returns (lat, lon) as the table model places the row; a row without a position gives NaN, so
    // every comparison with it fails.
    static std::pair<double, double> latlon(int row) {
        const auto at = probe(w).table_model().position(row);
        return at ? std::make_pair(at->y, at->x) : std::make_pair(double(NAN), double(NAN));
    }

    static bool page_has_vertex(double lat, double lon) {
        for (const QVariant& v : polygon_vertices()) {
            const QVariantList p = v.toList();
            // The page lists vertices as [lat, lon]; a match within 1e-9 degrees counts as the
            // same position.
            if (std::fabs(p[0].toDouble() - lat) < 1e-9 && std::fabs(p[1].toDouble() - lon) < 1e-9) return true;
        }
        return false;
    }

    static std::pair<QString, QString> texts_for(double lat, double lon) {
        const auto t = core::cell_texts_for_position(lat, lon, probe(w).cb_coord_system()->currentText(), kZone);
        return {t.x, t.y};
    }
};

TEST_F(MapDetail, ASmallParcelIsSentWhole) {
    check_geometries(false, false, true);
    fill(square());
    ASSERT_TRUE(page_shows_polygons(1));
    // Four vertices, as the square has, and the detail reports no reduction.
    EXPECT_EQ(polygon_vertices().size(), 4);
    EXPECT_FALSE(detail().value("reduced").toBool());
}

TEST_F(MapDetail, ALargeRingIsReducedZoomedOutAndWholeAtACornerWhereADragMovesItsRow) {
    // With 120000 vertices on a 5000 m radius, neighbours are 2π·5000/120000 ≈ 0.26 m apart.
    const int n = 120000;
    load_ring(n);
    ASSERT_TRUE(page_current());
    EXPECT_TRUE(detail().value("reduced").toBool());
    const int shown = polygon_vertices().size();
    EXPECT_GT(shown, 100);
    // Zoomed out, the page holds under a tenth of the rows.
    EXPECT_LT(shown, n / 10);
    // The ring's first and last rows are on the page where they are.
    const auto [lat0, lon0] = latlon(0);
    const auto [lat_last, lon_last] = latlon(n - 1);
    EXPECT_TRUE(page_has_vertex(lat0, lon0));
    EXPECT_TRUE(page_has_vertex(lat_last, lon_last));
    const int row = 3;  // 26 cm from its neighbours: merged at this zoom
    EXPECT_FALSE(page_has_vertex(latlon(row).first, latlon(row).second));

    // Edit mode on the whole ring: no handles, and the hint counts the table's vertices.
    probe(w).action_edit()->setChecked(true);
    ASSERT_TRUE(wait_until([] { return !js("document.getElementById('tv-hint').classList.contains('tv-hidden')").toBool(); }));
    EXPECT_EQ(handle_count(), 0);
    const QString hint = js("document.getElementById('tv-hint').textContent").toString();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("Acerque el mapa para editar: "))) << hint.toStdString();
    // Word 5 of "Acerque el mapa para editar: N" is N, the table's vertex count, so more than n/2
    // shows it counts rows, not vertices drawn.
    EXPECT_GT(hint.section(' ', 5, 5).toInt(), n / 2) << hint.toStdString();

    // Close in on the first vertex: every row in view gets its handle.
    js(QStringLiteral("map.setView([%1, %2], 21, {animate: false}); true")
           .arg(QString::number(lat0, 'g', 17), QString::number(lon0, 'g', 17)));
    ASSERT_TRUE(page_current());
    ASSERT_TRUE(wait_until([] { return handle_count() > 0; }));
    // The map's bounds padded by 5 %; every row inside them must get exactly one handle.
    const QVariantList b = js("(function () { var b = map.getBounds().pad(0.05);"
                              " return [b.getSouth(), b.getWest(), b.getNorth(), b.getEast()]; })()")
                               .toList();
    ASSERT_EQ(b.size(), 4);
    int in_view = 0;
    for (int r = 0; r < n; ++r) {
        const auto [la, lo] = latlon(r);
        if (la >= b[0].toDouble() && la <= b[2].toDouble() && lo >= b[1].toDouble() && lo <= b[3].toDouble()) ++in_view;
    }
    EXPECT_GT(in_view, 10);
    EXPECT_EQ(handle_count(), in_view);

    // The row the overview had left out is dragged, and only that row moves.
    const auto [lat, lon] = latlon(row);
    const std::pair<QString, QString> before = {cell(row, 1), cell(row, 2)};
    const std::pair<QString, QString> next = {cell(row + 1, 1), cell(row + 1, 2)};
    // A drag of 0.00001°, about a metre, on the vertex the overview had merged away.
    ASSERT_EQ(drag_handle(lat, lon, {{lat + 0.00001, lon + 0.00001}}), QStringLiteral("ok"));
    // The whole drag is a single undo step.
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    EXPECT_EQ(std::make_pair(cell(row, 1), cell(row, 2)), texts_for(lat + 0.00001, lon + 0.00001));
    // The next row, a neighbour of the dragged vertex, keeps its texts.
    EXPECT_EQ(std::make_pair(cell(row + 1, 1), cell(row + 1, 2)), next);
    EXPECT_EQ(probe(w).table()->rowCount(), n);

    // Undo puts the row and the page's vertex back.
    probe(w).action_undo()->trigger();
    EXPECT_EQ(std::make_pair(cell(row, 1), cell(row, 2)), before);
    const auto [back_lat, back_lon] = latlon(row);
    // The page catches up asynchronously, so the restored vertex is waited for.
    EXPECT_TRUE(wait_until([&] { return page_has_vertex(back_lat, back_lon); }));
    probe(w).action_edit()->setChecked(false);
}

TEST_F(MapDetail, AVertexAddedByAClickInAZoomedViewIsInsertedAfterTheCurrentRowAndShown) {
    const int n = 120000;
    load_ring(n);
    ASSERT_TRUE(page_current());
    probe(w).action_edit()->setChecked(true);
    probe(w).action_add_vertex()->trigger();
    ASSERT_TRUE(probe(w).state()._add_vertex_mode);
    const auto [lat0, lon0] = latlon(0);
    js(QStringLiteral("map.setView([%1, %2], 20, {animate: false}); true")
           .arg(QString::number(lat0, 'g', 17), QString::number(lon0, 'g', 17)));
    ASSERT_TRUE(page_current());
    const std::pair<QString, QString> row6 = {cell(6, 1), cell(6, 2)};
    // With row 5 current, the new vertex goes in at row 6 and the old row 6 moves to row 7.
    probe(w).table()->setCurrentCell(5, 1);
    // A click 5 m west of the first vertex, through Leaflet and the web channel.
    const double lat = lat0, lon = lon0 - 5 / (111320 * std::cos(lat0 * M_PI / 180));
    // The click is fired on Leaflet itself, with the container as the event target, so it takes
    // the page's own click path.
    js(QStringLiteral("map.fire('click', {latlng: L.latLng(%1, %2), originalEvent: {target: map.getContainer()}}); true")
           .arg(QString::number(lat, 'g', 17), QString::number(lon, 'g', 17)));
    ASSERT_TRUE(wait_until([] { return probe(w).table()->rowCount() == n + 1; }));
    EXPECT_EQ(std::make_pair(cell(6, 1), cell(6, 2)), texts_for(lat, lon));
    EXPECT_EQ(std::make_pair(cell(7, 1), cell(7, 2)), row6);
    // IDs follow position: the row inserted at index 6 is numbered 7.
    EXPECT_EQ(cell(6, 0), QStringLiteral("7"));
    // The page shows it where the table has it, the view kept.
    const auto [added_lat, added_lon] = latlon(6);
    EXPECT_TRUE(wait_until([&] { return page_current() && page_has_vertex(added_lat, added_lon); }));
    EXPECT_EQ(js("map.getZoom()").toInt(), 20);
    probe(w).action_edit()->setChecked(false);
}

TEST_F(MapDetail, ATypedCellMovesAVertexThePageHadLeftOut) {
    const int n = 120000;
    load_ring(n);
    ASSERT_TRUE(page_current());
    // A row in the middle that the overview merged away.
    int row = n / 2 + 17;
    while (row < n && page_has_vertex(latlon(row).first, latlon(row).second)) ++row;
    ASSERT_LT(row, n);
    const double x = cell(row, 1).toDouble();
    // Moving x 400 m west puts the vertex well off the ring, so the page has to draw it where the
    // table now has it.
    probe(w).commit_cell(row, 1, QString::number(x - 400, 'f', 2));
    const auto [lat, lon] = latlon(row);
    EXPECT_TRUE(wait_until([&] { return page_has_vertex(lat, lon); }));
    EXPECT_TRUE(page_current());
    probe(w).undo();
    const auto [back_lat, back_lon] = latlon(row);
    // After undo the moved position must be gone and the original one back.
    EXPECT_TRUE(wait_until([&] { return !page_has_vertex(lat, lon) && page_has_vertex(back_lat, back_lon); }));
}

}  // namespace
}  // namespace map_test
