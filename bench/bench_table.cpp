// Table timings, each beside a reference measured in the same run:
// - rows of texts to UTM (the rebuild's row conversion) for 100,000 rows in each system,
//   against raw proj_trans_generic on the same points;
// - one cell typed and committed in a 10,000-row table with points, line and polygon on and
//   the base map off, through a real window (undo step, rebuild, canvas redraw, panel),
//   with each part's share, beside a bare scene given the same items;
// - writing rows cell by cell through the batch guard (n up to 100,000) against a
//   rebuild after every cell (n up to 2,000);
// - peak memory of a window holding a 100,000-row table with all geometry drawn.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPainterPath>
#include <QPen>
#include <QUndoStack>
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_common.h"
#include "core/coordinate_manager.h"
#include "core/table_features.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "utils/coordinate_systems.h"
#include "utils/number_text.h"

using terravant::ui::MainWindow;
namespace utils = terravant::utils;
namespace core = terravant::core;

namespace {

using terravant::bench::kDd;
using terravant::bench::kDms;
using terravant::bench::kUtm;
using terravant::bench::kWm;
using terravant::bench::vm_hwm_kb;
using terravant::bench::raw_transformer;

constexpr std::size_t kRows = 100000;

struct Points {
    std::vector<double> lon, lat;      // EPSG:4326
    std::vector<double> e, n;          // EPSG:32614
    std::vector<double> mx, my;        // EPSG:3857
    std::vector<utils::RowTexts> rows[4];  // UTM, DD, DMS, WM
};

void raw_trans(PJ* pj, std::vector<double>& xs, std::vector<double>& ys) {
    proj_trans_generic(pj, PJ_FWD, xs.data(), sizeof(double), xs.size(), ys.data(), sizeof(double), ys.size(),
                       nullptr, 0, 0, nullptr, 0, 0);
}

const Points& points() {
    static const Points p = [] {
        Points out;
        // Longitudes and latitudes in UTM zone 14 north.
        terravant::bench::spread_points(kRows, -101.5, 3.0, 5.0, 40.0, out.lon, out.lat);
        PJ_CONTEXT* ctx = proj_context_create();
        PJ* to_utm = raw_transformer(ctx, "EPSG:4326", "EPSG:32614");
        PJ* to_merc = raw_transformer(ctx, "EPSG:4326", "EPSG:3857");
        out.e = out.lon;
        out.n = out.lat;
        raw_trans(to_utm, out.e, out.n);
        out.mx = out.lon;
        out.my = out.lat;
        raw_trans(to_merc, out.mx, out.my);
        proj_destroy(to_utm);
        proj_destroy(to_merc);
        proj_context_destroy(ctx);
        for (auto& r : out.rows) r.resize(kRows);
        for (std::size_t i = 0; i < kRows; ++i) {
            out.rows[0][i] = {utils::format_fixed(out.e[i], 2), utils::format_fixed(out.n[i], 2)};
            out.rows[1][i] = {utils::format_fixed(out.lon[i], 6), utils::format_fixed(out.lat[i], 6)};
            out.rows[2][i] = {utils::dd_to_dms_text(out.lon[i], true), utils::dd_to_dms_text(out.lat[i], false)};
            out.rows[3][i] = {utils::format_fixed(out.mx[i], 2), utils::format_fixed(out.my[i], 2)};
        }
        return out;
    }();
    return p;
}

// ---- row conversion against raw PROJ ----

void BM_RowsToUtm(benchmark::State& state, int system_index) {
    static const QString systems[4] = {kUtm, kDd, kDms, kWm};
    const auto& rows = points().rows[system_index];
    for (auto _ : state) {
        auto out = core::table_rows_to_utm(rows, systems[system_index], core::UtmZone{14, false});
        if (out.coords.size() != kRows) state.SkipWithError("rows were lost");
        benchmark::DoNotOptimize(out.coords.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK_CAPTURE(BM_RowsToUtm, utm, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsToUtm, decimal_degrees, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsToUtm, dms, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsToUtm, web_mercator, 3)->Unit(benchmark::kMillisecond);

// Reference: the same points through raw PROJ, one batch per step (Web Mercator takes
// two steps, as the table does). The copy of the input arrays is left out.
void BM_RawProj(benchmark::State& state, int steps) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* merc_to_geo = raw_transformer(ctx, "EPSG:3857", "EPSG:4326");
    PJ* geo_to_utm = raw_transformer(ctx, "EPSG:4326", "EPSG:32614");
    const Points& p = points();
    std::vector<double> xs, ys;
    for (auto _ : state) {
        state.PauseTiming();
        xs = steps == 2 ? p.mx : p.lon;
        ys = steps == 2 ? p.my : p.lat;
        state.ResumeTiming();
        if (steps == 2) raw_trans(merc_to_geo, xs, ys);
        raw_trans(geo_to_utm, xs, ys);
        benchmark::DoNotOptimize(xs.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
    proj_destroy(merc_to_geo);
    proj_destroy(geo_to_utm);
    proj_context_destroy(ctx);
}
BENCHMARK_CAPTURE(BM_RawProj, geographic_to_utm, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawProj, mercator_to_geographic_to_utm, 2)->Unit(benchmark::kMillisecond);

// ---- through the real window ----

MainWindow& window() {
    static terravant::bench::SilentDialogs silent;
    static MainWindow* w = [] {
        terravant::ui::set_dialogs(&silent);
        auto* created = new MainWindow();
        probe(created).chk_mapbase()->setChecked(false);
        probe(created).cb_coord_system()->setCurrentText(kUtm);
        probe(created).cb_zona()->setCurrentText(QStringLiteral("14"));
        probe(created).cb_hemisferio()->setCurrentText(QStringLiteral("Norte"));
        return created;
    }();
    return *w;
}

// n UTM rows plus the trailing empty row, as (ID, X, Y) texts.
QList<QStringList> utm_rows(std::size_t n) {
    const Points& p = points();
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(n) + 1);
    for (std::size_t r = 0; r < n; ++r) rows.append({QString::number(r + 1), p.rows[0][r].x, p.rows[0][r].y});
    rows.append({QString(), QString(), QString()});
    return rows;
}

// A new project: one empty row, no history, nothing drawn, boxes off.
void reset_table(MainWindow& w) { probe(w).new_project(); }

void set_geometry(MainWindow& w, bool on) {
    for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(on);
}

// Peak resident memory once the window holds 100,000 rows and has built and drawn them
// with all three boxes on (points, line and polygon). Registered first, so no earlier
// benchmark's peak hides it.
void BM_PeakMemory_100000Rows(benchmark::State& state) {
    MainWindow& w = window();
    reset_table(w);
    const QList<QStringList> rows = utm_rows(kRows);  // the source texts are not the table's
    QApplication::processEvents();
    const long before = vm_hwm_kb();
    const long rss_before = terravant::bench::proc_status_kb("VmRSS");
    long rss_loaded = 0, rss_drawn = 0;
    for (auto _ : state) {
        set_geometry(w, true);
        probe(w).load_rows(rows);
        rss_loaded = terravant::bench::proc_status_kb("VmRSS");
        probe(w).refresh();
        QApplication::processEvents();
        rss_drawn = terravant::bench::proc_status_kb("VmRSS");
    }
    // Where it stays: the model and the widget's items, then features, scene and panel.
    state.counters["table_MB"] = (rss_loaded - rss_before) / 1024.0;
    state.counters["drawing_MB"] = (rss_drawn - rss_loaded) / 1024.0;
    if (probe(w).table_model().row_count() != static_cast<int>(kRows) + 1) state.SkipWithError("rows were lost");
    const long peak = vm_hwm_kb();
    state.counters["peak_rss_MB"] = peak / 1024.0;
    state.counters["growth_MB"] = (peak - before) / 1024.0;
    state.counters["scene_items"] = static_cast<double>(probe(w).scene()->items().size());
    std::printf("peak RSS with 100,000 rows drawn: %.1f MiB (VmHWM; %.1f MiB before loading; earlier build: 383 MB)\n",
                peak / 1024.0, before / 1024.0);
    reset_table(w);
}
BENCHMARK(BM_PeakMemory_100000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CommitOneCell_10000Rows(benchmark::State& state) {
    MainWindow& w = window();
    reset_table(w);
    probe(w).load_rows(utm_rows(10000));
    set_geometry(w, true);
    double build_ms = 0, draw_ms = 0, panel_ms = 0;
    int toggle = 0;
    QString last;
    for (auto _ : state) {
        // A user's commit: the cell's text changes and the real change handling runs
        // (an undo step, then the one refresh).
        last = toggle++ % 2 ? QStringLiteral("500000.00") : QStringLiteral("500001.00");
        probe(w).commit_cell(5000, 1, last);
        state.PauseTiming();
        // The user's event loop runs between two commits (the scene indexes its items).
        QApplication::processEvents();
        // The same refresh again, part by part.
        QElapsedTimer t;
        t.start();
        const core::CoordinateManager m = probe(w).build_features();
        build_ms += t.nsecsElapsed() / 1e6;
        t.restart();
        probe(w).redraw(&m);
        draw_ms += t.nsecsElapsed() / 1e6;
        t.restart();
        probe(w).update_measurements();
        panel_ms += t.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    if (probe(w).table_model().row(5000).source.x != last || probe(w).undo_stack()->count() != static_cast<int>(state.iterations()))
        state.SkipWithError("the commit did not reach the model");
    const double n = static_cast<double>(state.iterations());
    const double parts = build_ms + draw_ms + panel_ms;
    state.counters["rebuild_ms"] = build_ms / n;
    state.counters["redraw_ms"] = draw_ms / n;
    state.counters["panel_ms"] = panel_ms / n;
    state.counters["draw_share_%"] = 100.0 * draw_ms / parts;
    state.counters["scene_items"] = static_cast<double>(probe(w).scene()->items().size());
    reset_table(w);
}
BENCHMARK(BM_CommitOneCell_10000Rows)->Unit(benchmark::kMillisecond)->Iterations(20);

// Reference for the commit: a bare scene cleared and given what the canvas shows for
// 10,000 points (dot, label, line and ring), no table, no features.
void BM_BareScene_10000Points(benchmark::State& state) {
    const Points& p = points();
    QGraphicsScene scene;
    QGraphicsView view(&scene);  // as the canvas: a view that is not shown
    const int n = 10000;
    QFont font;
    font.setPointSizeF(8 * 0.35);
    for (auto _ : state) {
        QCoreApplication::sendPostedEvents(&scene, QEvent::MetaCall);
        scene.clear();
        QPainterPath line(QPointF(p.e[0], p.n[0]));
        for (int i = 1; i < n; ++i) line.lineTo(p.e[i], p.n[i]);
        QPainterPath ring = line;
        ring.lineTo(p.e[0], p.n[0]);
        scene.addPath(line, QPen(Qt::blue, 2));
        scene.addPath(ring, QPen(Qt::green, 1));
        const double size = 6 * 0.35;
        for (int i = 0; i < n; ++i) {
            scene.addEllipse(p.e[i] - size / 2, p.n[i] - size / 2, size, size, QPen(Qt::red), QBrush(Qt::red));
            scene.addSimpleText(QString::number(i + 1), font)->setPos(p.e[i] + size, p.n[i] + size);
        }
    }
    state.counters["scene_items"] = static_cast<double>(scene.items().size());
}
BENCHMARK(BM_BareScene_10000Points)->Unit(benchmark::kMillisecond)->Iterations(20);

// n rows of X/Y cells committed as typing does: every write is a cell
// change and an undo step; inside the guard the rebuild and redraw run once at the end.
void write_rows(MainWindow& w, std::size_t n) {
    const Points& p = points();
    for (int r = 0; r < static_cast<int>(n); ++r) {
        probe(w).commit_cell(r, 1, p.rows[0][r].x);
        probe(w).commit_cell(r, 2, p.rows[0][r].y);
    }
}

void write_rows_from_empty(benchmark::State& state, bool batched) {
    MainWindow& w = window();
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        reset_table(w);
        probe(w).chk_punto()->setChecked(true);
        state.ResumeTiming();
        if (batched) {
            MainWindow::TableBatch batch(w);
            write_rows(w, n);
        } else {
            write_rows(w, n);
        }
        if (probe(w).table_model().row_count() != static_cast<int>(n) + 1) state.SkipWithError("table did not grow");
    }
    state.SetComplexityN(state.range(0));
    state.counters["us_per_row"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    reset_table(w);
}

void BM_WriteRows_Batched(benchmark::State& state) { write_rows_from_empty(state, true); }
BENCHMARK(BM_WriteRows_Batched)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity(benchmark::oN);

void BM_WriteRows_CellByCell(benchmark::State& state) { write_rows_from_empty(state, false); }
BENCHMARK(BM_WriteRows_CellByCell)
    ->Arg(500)->Arg(1000)->Arg(2000)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity(benchmark::oNSquared);

}  // namespace

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    terravant::bench::run_benchmarks(argc, argv);
    return 0;
}
