// The map: the GeoJSON text for many vertices (beside raw PROJ on the same points), the
// page drawing 10,000 vertices and editing them (timed inside the page), and one live
// drag update on a 10,000-row table.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "bench_common.h"
#include "core/coordinate_manager.h"
#include "core/geojson.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "ui/row_keys.h"
#include "utils/logger.h"
#include "utils/number_text.h"

using terravant::ui::MainWindow;
namespace core = terravant::core;

using terravant::bench::wait_until;

namespace {

// A ring of n vertices, 5 km across, around UTM 14N (500000, 2000000).
core::CoordList ring(int n) {
    core::CoordList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        out.push_back({500000 + 5000 * std::cos(a), 2000000 + 5000 * std::sin(a)});
    }
    return out;
}


QVariant js(QWebEnginePage* page, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant& v) { *result = v; });
    wait_until([&] { return result->has_value(); });
    return result->value_or(QVariant());
}

// ---- GeoJSON ----

void BM_GeoJsonText(benchmark::State& state) {
    const int n = int(state.range(0));
    core::CoordinateManager manager(QStringLiteral("Norte"), 14);
    manager.add_feature(1, QStringLiteral("Polígono"), ring(n));
    for (auto _ : state) {
        const auto set = core::web_features(manager, core::UtmZone{14, false});
        const QByteArray json = core::feature_collection_json(set.features);
        benchmark::DoNotOptimize(json.data());
        state.counters["bytes"] = double(json.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GeoJsonText)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same, with every vertex matched back to its table row.
void BM_GeoJsonTextWithRowKeys(benchmark::State& state) {
    const int n = int(state.range(0));
    const core::CoordList coords = ring(n);
    core::CoordinateManager manager(QStringLiteral("Norte"), 14);
    manager.add_feature(1, QStringLiteral("Polígono"), coords);
    std::vector<core::KeyedPosition> rows;
    for (int i = 0; i < n; ++i) rows.push_back({coords[i], QStringLiteral("rk%1").arg(i + 1)});
    for (auto _ : state) {
        const auto set = core::web_features(manager, core::UtmZone{14, false}, rows);
        const QByteArray json = core::feature_collection_json(set.features);
        benchmark::DoNotOptimize(json.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GeoJsonTextWithRowKeys)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reference: raw proj_trans_generic on the same points, transformer made outside.
void BM_RawProjReference(benchmark::State& state) {
    const int n = int(state.range(0));
    const core::CoordList coords = ring(n);
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = terravant::bench::raw_transformer(ctx, "EPSG:32614", "EPSG:4326");
    std::vector<double> xs(n), ys(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            xs[i] = coords[i].x;
            ys[i] = coords[i].y;
        }
        proj_trans_generic(pj, PJ_FWD, xs.data(), sizeof(double), n, ys.data(), sizeof(double), n, nullptr, 0, 0,
                           nullptr, 0, 0);
        benchmark::DoNotOptimize(xs.data());
    }
    proj_destroy(pj);
    proj_context_destroy(ctx);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RawProjReference)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- the page ----

struct Page {
    std::unique_ptr<MainWindow> window;
    QWebEnginePage* page = nullptr;
};

std::unique_ptr<Page> g_page;

Page& shared_page() {
    if (!g_page) g_page = std::make_unique<Page>([] {
        Page out;
        out.window = std::make_unique<MainWindow>();
        bool loaded = false;
        QObject::connect(probe(out.window).web_view(), &QWebEngineView::loadFinished, [&loaded](bool) { loaded = true; });
        out.window->resize(1200, 800);
        out.window->show();
        wait_until([&] { return loaded; });
        out.page = probe(out.window).web_view()->page();
        wait_until([&] { return js(out.page, "document.body.getAttribute('data-channel')").toString() == "ready"; });
        // A page out of sight gets no animation frames: the map is what the window shows.
        probe(out.window).stack()->setCurrentWidget(probe(out.window).web_view());
        if (!wait_until([&] { return js(out.page, "document.visibilityState").toString() == "visible"; }, 10000))
            std::fprintf(stderr, "the map page is not visible: page timings will not finish\n");
        return out;
    }());
    return *g_page;
}

QByteArray polygon_json(int n) {
    core::CoordinateManager manager(QStringLiteral("Norte"), 14);
    const core::CoordList coords = ring(n);
    std::vector<core::KeyedPosition> rows;
    for (int i = 0; i < n; ++i) rows.push_back({coords[i], QStringLiteral("rk%1").arg(i + 1)});
    manager.add_feature(1, QStringLiteral("Polígono"), coords);
    return core::feature_collection_json(core::web_features(manager, core::UtmZone{14, false}, rows).features);
}

// Times `body` inside the page: from just before it to the animation frame after it,
// where Leaflet's canvas has drawn. Returns milliseconds, or -1 when no frame came.
double page_ms(QWebEnginePage* page, const QString& body) {
    js(page, QStringLiteral("window.__ms = null; (function () { var t0 = performance.now(); %1;"
                            " requestAnimationFrame(function () { window.__ms = performance.now() - t0; }); })(); true")
                 .arg(body));
    double ms = -1;
    wait_until([&] {
        const QVariant v = js(page, "window.__ms");
        if (v.isNull() || !v.isValid()) return false;
        ms = v.toDouble();
        return true;
    }, 10000);
    return ms;
}

void BM_PageAddFeatureDrawn(benchmark::State& state) {
    Page& p = shared_page();
    const int n = int(state.range(0));
    js(p.page, QStringLiteral("window.__fc = %1; setEditable(false); true").arg(QString::fromUtf8(polygon_json(n))));
    for (auto _ : state) {
        js(p.page, "map.setView([19.43, -99.13], 5, {animate: false}); true");
        const double ms = page_ms(p.page, "clearFeatures(); addFeature(window.__fc)");
        if (ms < 0) {
            state.SkipWithError("the page drew no frame");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_PageAddFeatureDrawn)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From the program's side: the whole script (JSON literal included) sent and run, and
// the page's answer back.
void BM_PageFeaturesRoundTrip(benchmark::State& state) {
    Page& p = shared_page();
    const int n = int(state.range(0));
    const QString script = core::feature_collection_script(polygon_json(n)) + QStringLiteral("; true");
    for (auto _ : state) js(p.page, script);
}
BENCHMARK(BM_PageFeaturesRoundTrip)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

// Edit mode on a 10,000-vertex polygon: switching it on in the fitted view (too many
// vertices in view: no handles) and close in (a few handles).
void BM_PageEditModeOn(benchmark::State& state) {
    Page& p = shared_page();
    js(p.page, QStringLiteral("setEditable(false); clearFeatures(); addFeature(%1); true")
                   .arg(QString::fromUtf8(polygon_json(10000))));
    const bool close_in = state.range(0) != 0;
    if (close_in) {
        js(p.page, "(function () { var v = null; map.eachLayer(function (l) { if (l instanceof L.Polygon)"
                   " v = l.getLatLngs()[0][0]; }); map.setView(v, 18, {animate: false}); })(); true");
    }
    for (auto _ : state) {
        js(p.page, "setEditable(false); true");
        const double ms = page_ms(p.page, "setEditable(true)");
        if (ms < 0) {
            state.SkipWithError("the page drew no frame");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["handles"] =
            js(p.page, "document.querySelectorAll('.tv-handle').length").toDouble();
    }
    js(p.page, "setEditable(false); true");
}
BENCHMARK(BM_PageEditModeOn)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One drag event on a vertex of the 10,000-vertex polygon, redrawn (the program's side
// of the report is measured below).
void BM_PageOneDragEvent(benchmark::State& state) {
    Page& p = shared_page();
    js(p.page, QStringLiteral("setEditable(false); clearFeatures(); addFeature(%1); true")
                   .arg(QString::fromUtf8(polygon_json(10000))));
    js(p.page, "(function () { var v = null; map.eachLayer(function (l) { if (l instanceof L.Polygon)"
               " v = l.getLatLngs()[0][0]; }); map.setView(v, 18, {animate: false}); setEditable(true);"
               " map.eachLayer(function (l) { if (l instanceof L.Marker && l.options.rowKey === 'rk1') window.__h = l; });"
               " window.__h.fire('dragstart'); })(); true");
    int step = 0;
    for (auto _ : state) {
        ++step;
        const double ms = page_ms(p.page, QStringLiteral("var h = window.__h, ll = h.getLatLng();"
                                                         " h.setLatLng([ll.lat + 1e-7, ll.lng]); h.fire('drag')"));
        if (ms < 0) {
            state.SkipWithError("the page drew no frame");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    js(p.page, "window.__h.fire('dragend'); setEditable(false); true");
}
BENCHMARK(BM_PageOneDragEvent)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- the program's side of one live drag update ----

void BM_LiveDragUpdate(benchmark::State& state) {
    const int rows = int(state.range(0));
    const bool degrees = state.range(1) != 0;
    Page& p = shared_page();
    MainWindow& w = *p.window;
    probe(w).action_edit()->setChecked(false);
    probe(w).new_project();
    probe(w).cb_coord_system()->setCurrentText(degrees ? terravant::bench::kDd : terravant::bench::kUtm);
    probe(w).cb_zona()->setCurrentText(QStringLiteral("14"));
    probe(w).chk_poligono()->setChecked(true);
    const core::CoordList coords = ring(rows);
    QList<QStringList> table;
    for (int r = 0; r < rows; ++r) {
        QString x = terravant::utils::format_fixed(coords[r].x, 2), y = terravant::utils::format_fixed(coords[r].y, 2);
        if (degrees) {
            // Roughly the same ring in degrees; exactness does not matter here.
            x = terravant::utils::format_fixed(-99.0 + (coords[r].x - 500000) / 105000.0, 6);
            y = terravant::utils::format_fixed(18.08 + (coords[r].y - 2000000) / 110000.0, 6);
        }
        table.append({QString::number(r + 1), x, y});
    }
    table.append({QString(), QString(), QString()});
    probe(w).load_rows(table);
    probe(w).refresh();
    probe(w).action_edit()->setChecked(true);  // sends the features, so every row has its key
    // The last row: the key look-up walks the whole table.
    const QString key = probe(w).table()->model()->index(rows - 1, 0).data(terravant::ui::kRowKeyRole).toString();
    if (key.isEmpty()) {
        state.SkipWithError("row has no key");
        return;
    }
    double now = 1e6;
    // Earlier page reports used the wall clock: the last update is forgotten.
    probe(w).set_clock([&now] { return now += 1.0; }, true);
    int i = 0;
    for (auto _ : state) {
        const double lat = 18.08 + 1e-6 * (i % 100), lon = -99.0 + 1e-6 * (i++ % 100);
        probe(w).drag_live(key, terravant::utils::format_shortest(lat),
                                        terravant::utils::format_shortest(lon));
    }
    probe(w).action_edit()->setChecked(false);
    js(p.page, "true");
}
BENCHMARK(BM_LiveDragUpdate)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    QTemporaryDir logs;
    terravant::utils::setup_logging(logs.path());  // INFO to a file, as the program runs
    terravant::bench::SilentDialogs silent;
    terravant::ui::set_dialogs(&silent);
    terravant::bench::run_benchmarks(argc, argv);
    g_page.reset();
    terravant::bench::print_peak_rss();
    return 0;
}
