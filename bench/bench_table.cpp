// Table timings, each beside a reference measured in the same run:
// - rows of texts to UTM (the rebuild's row conversion) for 100,000 rows in each system,
//   against raw proj_trans_generic on the same points;
// - one committed cell in a 10,000-row table with points, line and polygon on, through a
//   real window (rebuild + canvas redraw), with the drawing's share;
// - writing rows through the batch guard (n up to 100,000) against writing them cell by
//   cell with a rebuild each (n up to 2,000);
// - peak memory of a window holding a 100,000-row table.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QSignalBlocker>
#include <QTableWidget>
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
using terravant::bench::peak_rss_kb;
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
        auto out = core::table_rows_to_utm(rows, systems[system_index], 14, QStringLiteral("Norte"));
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
        created->chk_mapbase->setChecked(false);
        return created;
    }();
    return *w;
}

QTableWidgetItem* id_item(int n) {
    auto* item = new QTableWidgetItem(QString::number(n));
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// n UTM rows plus the trailing empty row, written with the table's signals blocked.
void fill_table(MainWindow& w, std::size_t n) {
    const QSignalBlocker blocker(w.table);
    const Points& p = points();
    w.table->clearContents();
    w.table->setRowCount(static_cast<int>(n) + 1);
    for (int r = 0; r <= static_cast<int>(n); ++r) {
        w.table->setItem(r, 0, id_item(r + 1));
        if (r == static_cast<int>(n)) break;
        w.table->setItem(r, 1, new QTableWidgetItem(p.rows[0][r].x));
        w.table->setItem(r, 2, new QTableWidgetItem(p.rows[0][r].y));
    }
}

void reset_table(MainWindow& w) {
    const QSignalBlocker blocker(w.table);
    w.table->clearContents();
    w.table->setRowCount(1);
    w.table->setItem(0, 0, id_item(1));
    w.scene->clear();
}

void BM_CommitOneCell_10000Rows(benchmark::State& state) {
    MainWindow& w = window();
    fill_table(w, 10000);
    for (QCheckBox* box : {w.chk_punto, w.chk_polilinea, w.chk_poligono}) box->setChecked(true);
    double build_ms = 0, draw_ms = 0;
    int toggle = 0;
    for (auto _ : state) {
        // A user's commit: the cell's text changes and the change handling runs.
        w.table->item(5000, 1)->setText(toggle++ % 2 ? QStringLiteral("500000.00") : QStringLiteral("500001.00"));
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        const core::CoordinateManager m = w._build_manager_from_table();
        build_ms += t.nsecsElapsed() / 1e6;
        t.restart();
        w._redraw_scene(&m);
        draw_ms += t.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rebuild_ms"] = build_ms / n;
    state.counters["redraw_ms"] = draw_ms / n;
    state.counters["draw_share_%"] = 100.0 * draw_ms / (build_ms + draw_ms);
    state.counters["scene_items"] = static_cast<double>(w.scene->items().size());
    reset_table(w);
    for (QCheckBox* box : {w.chk_punto, w.chk_polilinea, w.chk_poligono}) box->setChecked(false);
}
BENCHMARK(BM_CommitOneCell_10000Rows)->Unit(benchmark::kMillisecond)->Iterations(10);

// n rows of X/Y cells written as an import or a paste does: every write is a cell
// change; the guard runs the one rebuild and redraw at the end.
void write_rows(MainWindow& w, std::size_t n) {
    const Points& p = points();
    for (int r = 0; r < static_cast<int>(n); ++r) {
        w.table->setItem(r, 1, new QTableWidgetItem(p.rows[0][r].x));
        w.table->setItem(r, 2, new QTableWidgetItem(p.rows[0][r].y));
    }
}

// n rows written into an emptied table with points on, inside one guard or cell by cell
// (a rebuild each).
void write_rows_from_empty(benchmark::State& state, bool batched) {
    MainWindow& w = window();
    w.chk_punto->setChecked(true);
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        reset_table(w);
        state.ResumeTiming();
        if (batched) {
            {
                MainWindow::TableBatch batch(w);
                write_rows(w, n);
            }
            if (w.table->rowCount() != static_cast<int>(n) + 1) state.SkipWithError("table did not grow");
        } else {
            write_rows(w, n);
        }
    }
    state.SetComplexityN(state.range(0));
    state.counters["us_per_row"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    reset_table(w);
    w.chk_punto->setChecked(false);
}

void BM_WriteRows_Batched(benchmark::State& state) { write_rows_from_empty(state, true); }
BENCHMARK(BM_WriteRows_Batched)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity(benchmark::oN);

void BM_WriteRows_CellByCell(benchmark::State& state) { write_rows_from_empty(state, false); }
BENCHMARK(BM_WriteRows_CellByCell)
    ->Arg(500)->Arg(1000)->Arg(2000)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity(benchmark::oNSquared);

// Peak resident memory of the process once the window holds 100,000 rows and has
// built and drawn them with all three boxes on (points, line and polygon).
void BM_PeakMemory_100000Rows(benchmark::State& state) {
    MainWindow& w = window();
    reset_table(w);
    (void)points();  // the source texts are not the table's
    QApplication::processEvents();
    const long before = peak_rss_kb();
    for (auto _ : state) {
        for (QCheckBox* box : {w.chk_punto, w.chk_polilinea, w.chk_poligono}) box->setChecked(true);
        MainWindow::TableBatch batch(w);
        write_rows(w, kRows);
    }
    state.counters["peak_rss_MB"] = peak_rss_kb() / 1024.0;
    state.counters["growth_MB"] = (peak_rss_kb() - before) / 1024.0;
    state.counters["scene_items"] = static_cast<double>(w.scene->items().size());
    reset_table(w);
    for (QCheckBox* box : {w.chk_punto, w.chk_polilinea, w.chk_poligono}) box->setChecked(false);
}
BENCHMARK(BM_PeakMemory_100000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    terravant::bench::run_benchmarks(argc, argv);
    return 0;
}
