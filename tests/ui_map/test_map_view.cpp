// The map keeps the view the user chose when the same features come again (typing, a
// drag, an added vertex, undo, redo) and moves it only for features new to the map or
// wholly out of sight.
#include <QAction>
#include <cmath>
#include <functional>

#include "map_window_fixture.h"

namespace map_test {
namespace {

// Map centre and zoom as read from the page. Zoom starts at -1 so a View that could not be read
// never equals a view the map really showed.
struct View {
    double lat = 0;
    double lng = 0;
    double zoom = -1;
};

class MapView : public MapWindowTest {
protected:
    // All three values come from one script, so centre and zoom belong to the same moment. A reply
    // without exactly three entries gives the default View, which then fails the comparison.
    static View view() {
        const QVariantList v = js("[map.getCenter().lat, map.getCenter().lng, map.getZoom()]").toList();
        if (v.size() != 3) return {};
        return {v[0].toDouble(), v[1].toDouble(), v[2].toDouble()};
    }

    // The centre may differ only by rounding (1e-9 degrees), but the zoom must match exactly. Even
    // a fractional zoom change means the view was moved.
    static void expect_same_view(const View& a, const View& b) {
        EXPECT_NEAR(a.lat, b.lat, 1e-9);
        EXPECT_NEAR(a.lng, b.lng, 1e-9);
        EXPECT_EQ(a.zoom, b.zoom);
    }

    // Seventeen significant digits carry the double to the page without rounding, so a point on
    // the edge of the bounds is tested where it really lies.
    static bool in_view(double lat, double lng) {
        return js(QStringLiteral("map.getBounds().contains([%1, %2])")
                      .arg(QString::number(lat, 'g', 17), QString::number(lng, 'g', 17)))
            .toBool();
    }

    // An empty ring gives false, so a polygon that has not been drawn yet never counts as visible.
    // Each vertex arrives as [lat, lng], which is why index 0 is passed as the latitude.
    static bool all_vertices_in_view() {
        const QVariantList ring = polygon_vertices();
        if (ring.isEmpty()) return false;
        for (const QVariant& v : ring)
            if (!in_view(v.toList()[0].toDouble(), v.toList()[1].toDouble())) return false;
        return true;
    }

    // Waits until the page draws the polygon's first vertex at a longitude other than `lng`.
    static bool first_vertex_moved_from(double lng) {
        // A change larger than 1e-9 degrees at the first vertex is the sign that the page redrew
        // the features. The view is only compared after this.
        return wait_until([&] {
            const QVariantList ring = polygon_vertices();
            return !ring.isEmpty() && std::fabs(ring[0].toList()[1].toDouble() - lng) > 1e-9;
        });
    }

    // Each value() returns a default when the entry is missing, so with no polygon this gives 0.0
    // instead of indexing out of range.
    static double first_vertex_lng() { return polygon_vertices().value(0).toList().value(1).toDouble(); }
};

TEST_F(MapView, TypingAVertexKeepsTheViewTheUserChose) {
    struct Case {
        const char* name;
        const char* script;  // sets the user's view, starting from the fitted square
    };
    // Each script leaves the square partly out of sight or too small to make out. Either state
    // would invite a refit if the map ignored the user's choice.
    const Case cases[] = {
        {"zoomed in on a corner, the rest out of view",
         "(function () { var ring = []; map.eachLayer(function (l) {"
         " if (l instanceof L.Polygon) ring = l.getLatLngs()[0]; });"
         " map.setView(ring[0], map.getZoom() + 3, {animate: false}); return true; })()"},
        {"zoomed out until the square is a dot", "map.setZoom(4, {animate: false}); true"},
        {"panned so half the square is out of view",
         "map.panBy([map.getSize().x / 2, 0], {animate: false}); true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case makes the square new to the map again, so it is fitted
        // before the user's view is set.
        probe(w).new_project();
        check_geometries(false, false, true);
        fill(square());
        ASSERT_TRUE(page_shows_polygons(1));
        EXPECT_TRUE(all_vertices_in_view());  // new to the map: brought into view

        js(QString::fromLatin1(c.script));
        const View chosen = view();
        // The longitude before the edit is the baseline for detecting that the edited features
        // have reached the page.
        const double lng = first_vertex_lng();
        // Row 0 gets coordinates that differ from the square's first row, so the first vertex must
        // move. Waiting for that move proves the update was drawn before the view is checked.
        terravant::test::put_row(*w, 0, QStringLiteral("500000.50"), QStringLiteral("2000000.50"));
        ASSERT_TRUE(first_vertex_moved_from(lng));
        expect_same_view(view(), chosen);
    }
}

TEST_F(MapView, DragAddedVertexUndoAndRedoKeepTheView) {
    check_geometries(false, false, true);
    fill(square());
    ASSERT_TRUE(page_shows_polygons(1));
    // Edit mode puts draggable markers on the vertices, and the drag needs them. The wait below
    // holds the test until at least one marker exists.
    probe(w).action_edit()->setChecked(true);
    const QVariantList corner = polygon_vertices().value(0).toList();
    ASSERT_EQ(corner.size(), 2);
    const double lat = corner[0].toDouble();
    const double lng = corner[1].toDouble();
    js(QStringLiteral("map.setView([%1, %2], map.getZoom() + 2, {animate: false}); true")
           .arg(QString::number(lat, 'g', 17), QString::number(lng, 'g', 17)));
    // The view is recorded only after the markers appear, so drawing them cannot be mistaken for a
    // change of view.
    ASSERT_TRUE(wait_until([] {
        return js("(function () { var n = 0; map.eachLayer(function (l) {"
                  " if (l instanceof L.Marker && l.options.draggable) n++; }); return n; })()")
                   .toInt() > 0;
    }));
    const View chosen = view();

    // The handle moves by 0.00003 degrees of longitude. That is the offset the undo wait below
    // watches the vertex leave.
    ASSERT_EQ(drag_handle(lat, lng, {{lat + 0.00002, lng + 0.00003}}), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    js("true");  // the features sent after the drag have arrived
    expect_same_view(view(), chosen);

    // Undo puts the vertex back from lng + 0.00003 to lng. Redo then moves it away from lng again,
    // and each step must leave the view as chosen.
    probe(w).action_undo()->trigger();
    ASSERT_TRUE(first_vertex_moved_from(lng + 0.00003));
    expect_same_view(view(), chosen);
    probe(w).action_redo()->trigger();
    ASSERT_TRUE(first_vertex_moved_from(lng));
    expect_same_view(view(), chosen);

    // Row count before the added vertex, so the assertion below shows a row was really added.
    const int rows = probe(w).table()->rowCount();
    probe(w).action_add_vertex()->trigger();
    ASSERT_TRUE(probe(w).state()._add_vertex_mode);
    probe(w).add_vertex_at(QString::number(lat + 0.00004, 'g', 17), QString::number(lng + 0.00001, 'g', 17));
    ASSERT_GT(probe(w).table()->rowCount(), rows);
    // Four corners plus the added vertex make five.
    ASSERT_TRUE(wait_until([] { return polygon_vertices().size() == 5; }));
    expect_same_view(view(), chosen);
    // Add-vertex mode is turned off again before the changes are accepted.
    probe(w).action_add_vertex()->trigger();
    probe(w).accept_changes();
}

TEST_F(MapView, FeaturesWhollyOutOfViewAreBroughtIntoIt) {
    check_geometries(false, false, true);
    fill(square());
    ASSERT_TRUE(page_shows_polygons(1));
    // Zooming in two levels makes the chosen view differ from the fitted one, so a refit is
    // visible.
    js("map.setZoom(map.getZoom() + 2, {animate: false}); true");
    const View chosen = view();

    // The same four rows, 50 km away.
    fill({{"550000", "2050000"}, {"550100", "2050000"}, {"550100", "2050100"}, {"550000", "2050100"}});
    ASSERT_TRUE(first_vertex_moved_from(-99.0));
    ASSERT_TRUE(wait_until([] { return all_vertices_in_view(); }));
    // 50 km north is about 0.45 degrees of latitude. A centre that moved more than 0.1 shows the
    // map followed the features.
    EXPECT_GT(std::fabs(view().lat - chosen.lat), 0.1);
}

TEST_F(MapView, FeaturesArrivingOnAnEmptyMapAreFittedEvenInsideTheView) {
    // A 50 km square, well inside a country-wide view and far bigger than a dot there.
    js("map.setView([18.3, -98.8], 6, {animate: false}); true");
    check_geometries(false, false, true);
    fill({{"500000", "2000000"}, {"550000", "2000000"}, {"550000", "2050000"}, {"500000", "2050000"}});
    ASSERT_TRUE(page_shows_polygons(1));
    ASSERT_TRUE(all_vertices_in_view());
    // Staying at zoom 6 would mean the view was kept. A zoom above 7 shows the square was fitted.
    EXPECT_GT(view().zoom, 7);
}

}  // namespace
}  // namespace map_test
