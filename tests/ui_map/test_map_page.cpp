// The map page in the real window: what it offers, what it draws, the base-map switch,
// and the three channels from the page to the program.
#include <QDesktopServices>
#include <QStackedLayout>
#include <QUrl>
#include <cmath>
#include <limits>

#include "map_window_fixture.h"
#include "ui/canvas_view.h"
#include "ui/web_page.h"

namespace map_test {

// Receives the addresses QDesktopServices would hand to the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in call order; the link test reads it through a reference and
    // expects exactly one entry after both navigations.
    QList<QUrl> urls;
public slots:
    // A slot, because QDesktopServices::setUrlHandler invokes the handler by the method name
    // "open"; each call just appends, so nothing is opened for real.
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

// Adds nothing to MapWindowTest; it groups the page tests and is the base that MapPageBadUrls
// parameterises.
class MapPage : public MapWindowTest {};

TEST_F(MapPage, DefinesTheContractFunctionsAndTheInjectedStandIn) {
    for (const char* name : {"toggleBasemap", "setEditable", "clearFeatures", "addFeature", "enableAddVertexMode",
                             "updateMeasurements"})
        EXPECT_EQ(js(QStringLiteral("typeof window.%1").arg(QLatin1String(name))).toString(), QStringLiteral("function"))
            << name;
    // The program's stand-in only writes to the console.
    EXPECT_EQ(js("typeof window.pyBridge.onDragStart + typeof window.pyBridge.onDragEnd + typeof window.pyBridge.onAddVertex")
                  .toString(),
              QStringLiteral("functionfunctionfunction"));
    // The trailing "true" makes the script's completion value a plain boolean instead of whatever
    // onDragStart returns.
    js("window.pyBridge.onDragStart('7', 1.5, -2.5); true");
    // The console line is polled for rather than read once, so a message logged after js returns
    // still counts; the arguments appear unquoted, as "(7, 1.5, -2.5)".
    EXPECT_TRUE(wait_until([&] {
        for (const QString& line : logged())
            if (line.startsWith("DEBUG - JS Console [") && line.contains("pyBridge.onDragStart(7, 1.5, -2.5)")) return true;
        return false;
    }));
    // Lines from logged() begin with the level ("INFO - ..."), so the logger name " -
    // ui.main_window - " can only be checked in the raw log file.
    QFile file(log_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(" - ui.main_window - INFO - Bridge injection complete"));
}

TEST_F(MapPage, FeaturesAppearInTheirColoursAndComeIntoView) {
    check_geometries(true, true, true);
    fill(square());
    ASSERT_TRUE(page_shows_polygons(1));
    // The square gives four point markers and one line; handles stay at zero because edit mode is
    // off.
    const QJsonObject counts = layer_counts();
    EXPECT_EQ(counts.value("points").toInt(), 4);
    EXPECT_EQ(counts.value("lines").toInt(), 1);
    EXPECT_EQ(counts.value("handles").toInt(), 0);  // not in edit mode

    // L.Polygon extends L.Polyline in Leaflet, so the polygon test must come before the polyline
    // test or the polygon's colour would be taken as the line's.
    EXPECT_EQ(js("(function () { var c = {}; map.eachLayer(function (l) {"
                 "  if (l instanceof L.CircleMarker) c.point = l.options.fillColor;"
                 "  else if (l instanceof L.Polygon) c.polygon = l.options.color;"
                 "  else if (l instanceof L.Polyline) c.line = l.options.color; });"
                 "return c.point + ' ' + c.line + ' ' + c.polygon; })()")
                  .toString(),
              QStringLiteral("#ff0000 #0000ff #008000"));

    // The square lies far from the page's starting view; the view moved to it.
    const QVariantList ring = polygon_vertices();
    ASSERT_EQ(ring.size(), 4);
    for (const QVariant& v : ring) {
        const QVariantList p = v.toList();
        // Seventeen significant digits let each coordinate round-trip exactly, so a vertex on the
        // edge of the bounds is not lost to rounding.
        EXPECT_TRUE(js(QStringLiteral("map.getBounds().contains([%1, %2])")
                           .arg(QString::number(p[0].toDouble(), 'g', 17), QString::number(p[1].toDouble(), 'g', 17)))
                        .toBool());
    }
}

// Zone 18 south corresponds to EPSG:32718, the code handed to cs2cs below.
TEST_F(MapPage, PolygonVerticesArriveWherePeerProjSaysInTheSouthernHemisphere) {
    select(probe(w).cb_zona(), QStringLiteral("18"));
    select(probe(w).cb_hemisferio(), QStringLiteral("Sur"));
    check_geometries(false, false, true);
    const std::vector<std::pair<double, double>> utm = {
        {276000, 8666000}, {276100, 8666000}, {276100, 8666100}, {276000, 8666100}};
    std::vector<std::pair<QString, QString>> rows;
    // Two decimals is the text the table is given; the page must still match the peer to 1e-9
    // degrees.
    for (const auto& [e, n] : utm) rows.emplace_back(QString::number(e, 'f', 2), QString::number(n, 'f', 2));
    fill(rows);
    ASSERT_TRUE(page_shows_polygons(1));
    const QVariantList ring = polygon_vertices();
    ASSERT_EQ(ring.size(), 4);  // the ring does not repeat its first vertex
    // cs2cs returns (lon, lat) pairs while the ring holds [lat, lng], hence second against index 0
    // and first against index 1.
    const auto peer = cs2cs(32718, 4326, utm);
    ASSERT_EQ(peer.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ring[i].toList()[0].toDouble(), peer[i].second, 1e-9) << i;
        EXPECT_NEAR(ring[i].toList()[1].toDouble(), peer[i].first, 1e-9) << i;
    }
}

// A typed cell that moves a vertex moves it on the page, point and polygon, where the
// peer puts it; its undo moves it back; the features are not sent again.
TEST_F(MapPage, ATypedCellMovesTheVertexOnThePageAndUndoMovesItBack) {
    check_geometries(true, false, true);
    fill(square());
    ASSERT_TRUE(page_shows_polygons(1));
    // Wraps addFeature with a call counter that still forwards to the original, so the page keeps
    // working while any resend of the features would raise __sent.
    js("window.__sent = 0; var __add = window.addFeature;"
       "window.addFeature = function (d) { window.__sent++; return __add(d); }; true");
    // Turns one zone 14 north vertex into (lat, lon), swapping cs2cs's (lon, lat) order to match
    // the page.
    const auto vertex_at = [](const std::pair<double, double>& utm) {
        const auto peer = cs2cs(32614, 4326, {utm});
        return std::make_pair(peer.at(0).second, peer.at(0).first);  // (lat, lon)
    };
    // Polls until ring vertex 1 and at least one circle marker both sit at the expected position;
    // the ring must still have four vertices, so a resend with a different shape fails too.
    const auto page_shows = [&](const std::pair<double, double>& latlon) {
        return wait_until([&] {
            const QVariantList ring = polygon_vertices();
            if (ring.size() != 4) return false;
            const QVariantList p = ring[1].toList();
            const QVariantList dot = js("(function () { var out = []; map.eachLayer(function (l) {"
                                        "  if (l instanceof L.CircleMarker && !(l instanceof L.Marker))"
                                        "    out.push([l.getLatLng().lat, l.getLatLng().lng]); });"
                                        "return out; })()")
                                         .toList();
            bool point = false;
            for (const QVariant& d : dot)
                point = point || (std::abs(d.toList()[0].toDouble() - latlon.first) < 1e-9 &&
                                  std::abs(d.toList()[1].toDouble() - latlon.second) < 1e-9);
            return point && std::abs(p[0].toDouble() - latlon.first) < 1e-9 &&
                   std::abs(p[1].toDouble() - latlon.second) < 1e-9;
        });
    };
    // Row 1 is the square's second vertex; its easting goes from 500100 to 500150.25, so ring
    // index 1 and one point marker should move there.
    probe(w).commit_cell(1, 1, QStringLiteral("500150.25"));
    EXPECT_TRUE(page_shows(vertex_at({500150.25, 2000000})));
    // Undo restores easting 500100, which the next check expects at the same ring index.
    probe(w).undo();
    EXPECT_TRUE(page_shows(vertex_at({500100, 2000000})));
    // Zero calls shows both moves were made on the existing layers rather than by sending the
    // features again.
    EXPECT_EQ(js("window.__sent").toInt(), 0) << "the features were sent again";
}

TEST_F(MapPage, BaseMapSwitchesTilesAndViewsAndNothingIsSentWhileOff) {
    auto tile_layers = [] { return js("document.querySelectorAll('.leaflet-tile-pane .leaflet-layer').length").toInt(); };
    auto attribution = [] { return js("document.querySelector('.leaflet-control-attribution').textContent").toString(); };
    // With the base map on, the stacked layout shows the web view; switching it off swaps in the
    // canvas.
    EXPECT_EQ(probe(w).stack()->currentWidget(), static_cast<QWidget*>(probe(w).web_view()));
    EXPECT_EQ(tile_layers(), 1);
    EXPECT_TRUE(attribution().contains("OpenStreetMap"));

    probe(w).chk_mapbase()->setChecked(false);
    EXPECT_EQ(probe(w).stack()->currentWidget(), static_cast<QWidget*>(probe(w).canvas()));
    // Turning the base map off removes the tile layer and its OpenStreetMap attribution from the
    // page.
    EXPECT_EQ(tile_layers(), 0);
    EXPECT_FALSE(attribution().contains("OpenStreetMap"));

    // Table edits and "Simular" while the base map is off send nothing to the page.
    check_geometries(false, false, true);
    fill(square());
    probe(w).trigger("Simular");
    // While the canvas is shown, neither the table edits nor "Simular" reach the page, so it still
    // has no polygon.
    EXPECT_EQ(layer_counts().value("polygons").toInt(), 0);

    // Switching it on shows the map page with the tiles and the table's features.
    probe(w).chk_mapbase()->setChecked(true);
    EXPECT_EQ(probe(w).stack()->currentWidget(), static_cast<QWidget*>(probe(w).web_view()));
    // Switching back on sends the table's current features to the page, so the square edited while
    // off now appears.
    EXPECT_TRUE(page_shows_polygons(1));
    EXPECT_EQ(tile_layers(), 1);
}

// There is no network here: every tile fails, as on a site without a connection.
TEST_F(MapPage, OfflineBaseMapIsSaidOnceQuietlyAndTheFeaturesStay) {
    const QString text = QStringLiteral("Mapa base sin conexión: se muestran solo las geometrías");
    // Returns an empty text both when the notice element is missing and when it is hidden, so
    // either counts as "no notice".
    auto notice = [] {
        return js("(function () { var d = document.getElementById('tv-offline');"
                  " return d && !d.classList.contains('tv-hidden') ? d.textContent : ''; })()")
            .toString();
    };
    // Counts matching warning lines in the raw log; -1 when the file cannot be opened, which fails
    // both the ">= 1" and "== 1" checks.
    auto logged_offline = [] {
        QFile file(log_path());
        if (!file.open(QIODevice::ReadOnly)) return qsizetype(-1);
        return QString::fromUtf8(file.readAll())
            .count(QStringLiteral(" - ui.main_window - WARNING - Base map tiles cannot be loaded (no connection?): "
                                  "only the features are shown"));
    };
    // Tile images that never received Leaflet's loaded class, that is, every tile request that
    // failed.
    auto failed_tiles = [] {
        return js("document.querySelectorAll('.leaflet-tile-pane img:not(.leaflet-tile-loaded)').length").toInt();
    };
    check_geometries(false, false, true);
    fill(square());
    ASSERT_TRUE(page_shows_polygons(1));

    // Thirty seconds because the notice only appears once tile requests have failed, which takes
    // longer than the default wait.
    ASSERT_TRUE(wait_until([&] { return !notice().isEmpty(); }, 30000)) << "no notice on the page";
    EXPECT_EQ(notice(), text);
    ASSERT_TRUE(wait_until([&] { return logged_offline() >= 1; })) << "nothing in the log";

    // Moving the map asks for more tiles, which fail too: still one notice, one log line.
    js("map.panBy([900, 700], {animate: false}); map.zoomIn(1, {animate: false}); true");
    // A fixed wait rather than polling, since what follows asserts that no second notice or log
    // line appears; it also gives the new tiles time to fail.
    QTest::qWait(2000);
    EXPECT_GT(failed_tiles(), 1);
    EXPECT_EQ(logged_offline(), 1);
    // The repeated failures reuse the one notice element rather than adding another.
    EXPECT_EQ(js("document.querySelectorAll('.tv-notice').length").toInt(), 1);
    EXPECT_EQ(layer_counts().value("polygons").toInt(), 1);

    // No base map asked for, nothing to say; asked for again, said again without a second log line.
    probe(w).chk_mapbase()->setChecked(false);
    EXPECT_TRUE(notice().isEmpty());
    probe(w).chk_mapbase()->setChecked(true);
    EXPECT_TRUE(wait_until([&] { return notice() == text; }));
    EXPECT_TRUE(page_shows_polygons(1));
    // Re-enabling shows the notice again from the page alone; the log still holds the single
    // warning.
    EXPECT_EQ(logged_offline(), 1);
}

// ---- navigation channel ----

TEST_F(MapPage, SchemeNavigationReachesTheHandlersAndThePageStays) {
    fill({{"500000", "2000000"}, {"500100", "2000000"}, {"500100", "2000100"}});
    probe(w).set_edit_flag(true);  // reports count only while editing
    // Kept to prove the custom-scheme navigation is intercepted and the page never leaves its
    // document.
    const QUrl page_url = probe(w).web_view()->url();
    js("location.href = 'terravant://drag_start?id=3&lat=-12.05&lon=-77.04'; true");
    // drag_start stores (lat, lon) from the URL, here (-12.05, -77.04).
    ASSERT_TRUE(wait_until([] { return probe(w).state()._drag_start_pos.has_value(); }));
    EXPECT_EQ(*probe(w).state()._drag_start_pos, std::make_pair(-12.05, -77.04));
    EXPECT_TRUE(was_logged("INFO", "WebPage received URL: terravant://drag_start?id=3&lat=-12.05&lon=-77.04"));
    EXPECT_TRUE(was_logged("INFO", "Parsed: host=drag_start, id=3, lat=-12.05, lon=-77.04"));
    EXPECT_EQ(probe(w).web_view()->url(), page_url);
    EXPECT_EQ(js("typeof window.addFeature").toString(), QStringLiteral("function"));  // same document
}

TEST_F(MapPage, SchemeDragEndWithoutStartDoesNothingAndWithStartMovesByIdText) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}, {"-99.000000", "19.500000"}});
    const auto before = table_texts();

    // A drag_end with no drag_start before it is parsed and logged but must leave the table and
    // undo stack untouched.
    js("location.href = 'terravant://drag_end?id=2&lat=19.45&lon=-99.05'; true");
    ASSERT_TRUE(wait_until([&] { return was_logged("INFO", "Parsed: host=drag_end, id=2, lat=19.45, lon=-99.05"); }));
    EXPECT_EQ(table_texts(), before);
    EXPECT_EQ(probe(w).undo_stack()->count(), 0);

    probe(w).set_edit_flag(true);  // reports count only while editing
    // Ids are one-based: id 2 is row 1, whose longitude goes to column 1 and latitude to column 2,
    // both written with six decimals.
    js("location.href = 'terravant://drag_start?id=2&lat=19.4&lon=-99.0'; true");
    js("location.href = 'terravant://drag_end?id=2&lat=19.45&lon=-99.05'; true");
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    EXPECT_EQ(cell(1, 1), QStringLiteral("-99.050000"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("19.450000"));
}

// One malformed or unusable report URL; name becomes the suffix of the generated test name.
struct BadUrl {
    const char* name;
    const char* url;
    const char* warning;  // a warning line expected, or nullptr
};

class MapPageBadUrls : public MapPage, public ::testing::WithParamInterface<BadUrl> {};

// Edit mode, a drag start and add-vertex mode are all set first, so a URL is refused by its own
// defect, not because no handler was ready.
TEST_P(MapPageBadUrls, ChangeNothing) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}});
    const auto before = table_texts();
    probe(w).set_edit_flag(true);
    // The drag start matches row 0's position, (lat 19.4, lon -99.1).
    probe(w).set_drag_start(std::make_pair(19.4, -99.1));
    probe(w).set_add_vertex_flag(true);
    const QString url = QString::fromLatin1(GetParam().url);
    // The URLs contain no single quotes, so each fits inside the JavaScript string literal
    // unescaped.
    js(QStringLiteral("location.href = '%1'; true").arg(url));
    // The "Parsed: host=" line shows the URL reached the parser even when no handler acts on it.
    ASSERT_TRUE(wait_until([&] {
        for (const QString& line : logged())
            if (line.startsWith("INFO - Parsed: host=")) return true;
        return false;
    }));
    // Whatever reached the handlers has been handled by now (one event-loop turn).
    js("true");
    probe(w).set_add_vertex_flag(false);
    EXPECT_EQ(table_texts(), before);
    EXPECT_EQ(probe(w).undo_stack()->count(), 0);
    // A refused report may raise at most an "Error" dialog, never any other message.
    EXPECT_TRUE(dialogs->messages.isEmpty() || dialogs->messages.last().title == QStringLiteral("Error"));
    // Cases with a null warning only need to change nothing; the others must also leave their text
    // in the log.
    if (GetParam().warning) {
        bool found = false;
        for (const QString& line : logged()) found = found || line.contains(QLatin1String(GetParam().warning));
        EXPECT_TRUE(found) << GetParam().warning;
    }
    // Guards against a rejected NaN or Infinity still reaching a cell as text.
    for (const auto& row : table_texts())
        for (const QString& text : row) EXPECT_FALSE(text.contains("nan") || text.contains("inf")) << text.toStdString();
}

// The lambda names each instance after BadUrl::name, for example
// Urls/MapPageBadUrls.ChangeNothing/NaN.
INSTANTIATE_TEST_SUITE_P(
    Urls, MapPageBadUrls,
    ::testing::Values(BadUrl{"MissingId", "terravant://drag_end?lat=19.45&lon=-99.05", nullptr},
                      BadUrl{"MissingLat", "terravant://update_point_live?id=1&lon=-99.05", "Error in live update"},
                      BadUrl{"RepeatedId", "terravant://update_point?id=1&id=2&lat=19.45&lon=-99.05", "repeated"},
                      BadUrl{"RepeatedLat", "terravant://update_point_live?id=1&lat=1&lat=19.45&lon=-99.05", "repeated"},
                      BadUrl{"NotANumber", "terravant://update_point_live?id=1&lat=abc&lon=-99.05", "Error in live update"},
                      BadUrl{"NaN", "terravant://update_point_live?id=1&lat=NaN&lon=-99.05", "Error in live update"},
                      BadUrl{"Infinity", "terravant://update_point_live?id=1&lat=Infinity&lon=-99.05", "Error in live update"},
                      BadUrl{"LatitudeBeyond90", "terravant://update_point_live?id=1&lat=95&lon=-99.05", "Latitud fuera de rango"},
                      BadUrl{"UnknownId", "terravant://update_point_live?id=99&lat=19.45&lon=-99.05", nullptr},
                      BadUrl{"UnknownHost", "terravant://explode?id=1&lat=19.45&lon=-99.05", nullptr},
                      BadUrl{"AddVertexWithoutLat", "terravant://add_vertex_at?lon=-99.05", "Error adding vertex"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapPage, LinksOpenInTheSystemBrowserAndThePageNeverLeaves) {
    UrlCatcher handler;
    QList<QUrl>& opened = handler.urls;
    // From here QDesktopServices calls handler.open for https URLs instead of starting the system
    // browser; the handler is unset at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &handler, "open");

    const QUrl page_url = probe(w).web_view()->url();
    // Clicking the attribution's OpenStreetMap link must open it outside while the web view stays
    // on the map page.
    js("document.querySelector('.leaflet-control-attribution a[href*=\"openstreetmap\"]').click(); true");
    EXPECT_TRUE(wait_until([&] { return !opened.isEmpty(); }));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://www.openstreetmap.org/copyright")));

    EXPECT_EQ(probe(w).web_view()->url(), page_url);

    // Anything but a web or mail address is refused and handed to nobody.
    js("location.href = 'file:///etc/hostname'; true");
    EXPECT_TRUE(wait_until([&] { return was_logged("WARNING", "WebPage: navigation refused: file:///etc/hostname"); }));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(probe(w).web_view()->url(), page_url);
    EXPECT_EQ(js("typeof window.addFeature").toString(), QStringLiteral("function"));
    // Refused navigations are not failures of the page.
    js("true");
    EXPECT_FALSE(logged().join('\n').contains("Failed to load web page"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// ---- console channel ----

TEST_F(MapPage, ConsoleMessagesReachTheHandlers) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-77.000000", "-12.000000"}, {"-77.100000", "-12.000000"}, {"-77.100000", "-12.100000"}});
    probe(w).set_edit_flag(true);  // reports count only while editing

    // Console reports use TERRAVANT:host:id:lat:lon; this one sets the drag start to (-12.1,
    // -77.1).
    js("console.log('TERRAVANT:drag_start:3:-12.1:-77.1'); true");
    ASSERT_TRUE(wait_until([] { return probe(w).state()._drag_start_pos.has_value(); }));
    EXPECT_EQ(*probe(w).state()._drag_start_pos, std::make_pair(-12.1, -77.1));
    js("console.log('TERRAVANT:drag_end:3:-12.05:-77.04'); true");
    ASSERT_TRUE(wait_until([] { return probe(w).undo_stack()->count() == 1; }));
    // Point 3 is row 2; longitude -77.04 and latitude -12.05 land in columns 1 and 2.
    EXPECT_EQ(cell(2, 1), QStringLiteral("-77.040000"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("-12.050000"));
    EXPECT_TRUE(was_logged("INFO", "Console: drag_end for point 3, lat=-12.05, lng=-77.04"));
    // A message taken as a report is handled, not also logged as a console debug line.
    for (const QString& line : logged()) EXPECT_FALSE(line.contains("TERRAVANT:drag_end")) << line.toStdString();

    // Three fields: only the debug line.
    js("console.log('TERRAVANT:drag_end:3'); true");
    // With only three fields the message is not a report: it shows up only as a console debug line
    // and the undo stack stays at one.
    ASSERT_TRUE(wait_until([&] { return logged().join('\n').contains("JS Console") && logged().join('\n').contains("TERRAVANT:drag_end:3 (line"); }));
    EXPECT_EQ(probe(w).undo_stack()->count(), 1);

    // Extra fields are ignored.
    probe(w).action_edit()->setChecked(true);
    // update_point_live for id 1 writes row 0; the fields after lat and lon are ignored.
    js("console.log('TERRAVANT:update_point_live:1:-12.5:-77.5:extra:fields'); true");
    ASSERT_TRUE(wait_until([] { return cell(0, 2) == QStringLiteral("-12.500000"); }));
    EXPECT_EQ(cell(0, 1), QStringLiteral("-77.500000"));
}

TEST_F(MapPage, ConsoleAddVertexIsHandledAndAlsoLogged) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-77.000000", "-12.000000"}});
    probe(w).action_edit()->setChecked(true);
    probe(w).action_add_vertex()->trigger();
    ASSERT_TRUE(probe(w).state()._add_vertex_mode);
    // With row 0 current, the new vertex lands in row 1.
    probe(w).table()->setCurrentCell(0, 1);
    // The id field "x" is not read for add_vertex_at; only lat and lon are used.
    js("console.log('TERRAVANT:add_vertex_at:x:-12.05:-77.04'); true");
    ASSERT_TRUE(wait_until([] { return cell(1, 1) == QStringLiteral("-77.040000"); }));
    EXPECT_EQ(cell(1, 2), QStringLiteral("-12.050000"));
    EXPECT_TRUE(was_logged("INFO", "Console: add_vertex_at lat=-12.05, lng=-77.04"));
    // Unlike drag_end, an add_vertex_at message is also written as a console debug line.
    EXPECT_TRUE(wait_until([&] { return logged().join('\n').contains("TERRAVANT:add_vertex_at:x:-12.05:-77.04 (line"); }));
}

// ---- the web channel with what a page could send ----

TEST_F(MapPage, ChannelReportsWithNonNumbersChangeNoCell) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}});
    probe(w).action_edit()->setChecked(true);
    const auto before = table_texts();
    // A second client on the page's transport calls the bridge the way any page script
    // could; the page's own client gets its transport back afterwards.
    js("window.__own = qt.webChannelTransport.onmessage;"
       "new QWebChannel(qt.webChannelTransport, function (ch) {"
       "  var b = ch.objects.pyBridge;"
       "  b.onDragStart('1', 19.4, -99.1);"
       "  b.onDrag('1', NaN, -99.0); b.onDrag('1', Infinity, -99.0); b.onDrag('1', 'abc', -99.0);"
       "  b.onDrag('1', 95, -99.0); b.onDrag('1', null, null); b.onDrag('1', {a: 1}, [1]);"
       "  b.onDragEnd('1', NaN, -99.0);"
       "  b.onDragStart('1', 19.4, -99.1); b.onDragEnd('1', 95, -99.0);"
       "  b.onAddVertex(NaN, 'x');"
       "  b.onDragEnd('done', 0, 0);"
       "  window.__done = true; });"
       "true");
    // The "done" call is sent last over the same transport, so once it is logged every earlier
    // call has been handled.
    ASSERT_TRUE(wait_until([&] { return was_logged("INFO", "WebBridge: onDragEnd(done, 0.0, 0.0)"); }));
    js("qt.webChannelTransport.onmessage = window.__own; true");
    EXPECT_EQ(table_texts(), before);
    EXPECT_EQ(probe(w).undo_stack()->count(), 0);
    // NaN and Infinity arrive as JSON null: handed on as empty texts, never as 0.
    EXPECT_TRUE(was_logged("INFO", "WebBridge: onDragEnd(1, , -99.0)"));
    EXPECT_TRUE(was_logged("INFO", "WebBridge: onDragStart(1, 19.4, -99.1)"));
    int live_errors = 0;
    for (const QString& line : logged())
        if (line.startsWith("ERROR - Error in live update: ")) ++live_errors;
    // The six onDrag calls each carry an unusable position, so at least six live-update errors are
    // expected.
    EXPECT_GE(live_errors, 6);
}

// ---- reports the table must not take ----

// Reports are changes too: outside edit mode, for another vertex than the one whose drag
// started, or at an impossible position, they change nothing and leave no undo step.
TEST_F(MapPage, ReportsThatCannotBeTakenChangeNothing) {
    select(probe(w).cb_coord_system(), kDd);
    fill({{"-99.100000", "19.400000"}, {"-99.000000", "19.400000"}, {"-99.000000", "19.500000"}});
    const auto before = table_texts();
    struct Case {
        const char* name;
        bool edit_mode;
        QStringList reports;
        const char* warning;
    };
    // Each case is refused for a different reason: edit mode off, a drag_end for another point
    // than the one that started, and a longitude of 1e308.
    const std::vector<Case> cases = {
        {"outside edit mode", false,
         {"TERRAVANT:drag_start:2:19.4:-99.0", "TERRAVANT:drag_end:2:19.45:-99.05"}, "edit mode is off"},
        {"end of another vertex", true,
         {"TERRAVANT:drag_start:2:19.4:-99.0", "TERRAVANT:drag_end:3:19.45:-99.05"}, "the drag started on point 2"},
        {"a longitude of 1e308", true,
         {"TERRAVANT:drag_start:2:19.4:-99.0", "TERRAVANT:drag_end:2:19.45:1e308"}, "is not a position on the map"},
    };
    // Every case is compared with the same snapshot, so one case that wrongly changed the table
    // would also fail the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe(w).set_edit_flag(c.edit_mode);
        for (const QString& report : c.reports) js(QStringLiteral("console.log('%1'); true").arg(report));
        EXPECT_TRUE(wait_until([&] { return logged().join('\n').contains(QLatin1String(c.warning)); }))
            << logged().join('\n').toStdString();
        EXPECT_EQ(table_texts(), before);
        EXPECT_EQ(probe(w).undo_stack()->count(), 0);
    }
    // Leaves edit mode off, as it was before the cases ran.
    probe(w).set_edit_flag(false);
}

// A report URL of megabytes makes the engine swap the map page for a blank one without
// asking; the window loads the map again and sends it the table.
TEST_F(MapPage, AHugeReportUrlNeverLosesTheMapPage) {
    check_geometries(false, false, true);
    fill({{"500000", "2000000"}, {"500100", "2000000"}, {"500100", "2000100"}});
    ASSERT_TRUE(page_shows_polygons(1));
    // The id alone is three million characters, giving the report URL of megabytes that the
    // comment above describes.
    js("location.href = 'terravant://update_point_live?id=' + 'x'.repeat(3000000); true");
    ASSERT_TRUE(wait_until([&] {
        for (const QString& line : logged())
            if (line.contains("The map page was replaced")) return true;
        return false;
    }));
    // Waits until the web view's URL is the map page again before checking that the table was sent
    // back.
    ASSERT_TRUE(wait_until([] { return probe(w).web_page()->is_map_page(probe(w).web_view()->url()); }));
    EXPECT_TRUE(page_shows_polygons(1));
    EXPECT_EQ(js("typeof window.addFeature").toString(), QStringLiteral("function"));
}

}  // namespace
}  // namespace map_test

#include "test_map_page.moc"
