// Switching a large table between coordinate systems, end to end through the window
// (first time and back to systems already shown), beside its parts and raw PROJ on the
// same points; pasting n clipboard lines, and undoing and redoing a 100,000-line paste.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QUndoStack>
#include <benchmark/benchmark.h>
#include <proj.h>

#include <memory>
#include <vector>

#include "bench_common.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "utils/coordinate_systems.h"
#include "utils/number_text.h"
#include "utils/proj.h"

using terravant::ui::MainWindow;

namespace {

using terravant::bench::kDd;
using terravant::bench::kDms;
using terravant::bench::kUtm;
using terravant::bench::kWm;
const QStringList kCycle = {kDd, kDms, kWm, kUtm};

// A block of UTM zone 14 points around Mexico City, distinct to the centimetre.
std::pair<QString, QString> utm_point(int i) {
    const double e = 480000.0 + (i % 400) * 97.31;
    const double n = 2140000.0 + (i / 400) * 53.17;
    return {terravant::utils::format_fixed(e, 2), terravant::utils::format_fixed(n, 2)};
}

// `rows` UTM rows and the trailing empty row, as (ID, X, Y) texts.
QList<QStringList> utm_table(int rows) {
    QList<QStringList> out;
    out.reserve(rows + 1);
    for (int r = 0; r < rows; ++r) {
        const auto [x, y] = utm_point(r);
        out.append({QString::number(r + 1), x, y});
    }
    out.append({QString(), QString(), QString()});
    return out;
}

// What the user does: picks the entry of the box.
void select(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text)); }

std::unique_ptr<MainWindow> window_with_rows(const QList<QStringList>& rows) {
    auto w = std::make_unique<MainWindow>();
    probe(w).chk_mapbase()->setChecked(false);
    select(probe(w).cb_coord_system(), kUtm);
    select(probe(w).cb_zona(), QStringLiteral("14"));
    select(probe(w).cb_hemisferio(), QStringLiteral("Norte"));
    probe(w).load_rows(rows);
    return w;
}

// UTM -> degrees -> DMS -> Web Mercator -> UTM through the box, every switch to a system
// not shown before making its texts (the table is loaded afresh before each cycle).
void BM_SwitchCycle(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QList<QStringList> table = utm_table(rows);
    auto w = window_with_rows(table);
    w->show();
    long converted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        probe(w).load_rows(table);
        state.ResumeTiming();
        for (const QString& system : kCycle) {
            select(probe(w).cb_coord_system(), system);
            converted += probe(w).table_model().last_converted();
        }
    }
    // Degrees, DMS and Web Mercator are made from the positions; UTM is the rows' own.
    if (converted != long(state.iterations()) * rows * 3) state.SkipWithError("a switch did not convert every row");
    if (probe(w).table_model().system() != terravant::utils::CoordinateSystemType::UTM) state.SkipWithError("not back in UTM");
    state.counters["time_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * kCycle.size(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same cycle once every system has been shown: no texts are made, no PROJ runs.
void BM_SwitchCycleAgain(benchmark::State& state) {
    const int rows = int(state.range(0));
    auto w = window_with_rows(utm_table(rows));
    w->show();
    for (const QString& system : kCycle) select(probe(w).cb_coord_system(), system);
    long converted = 0;
    for (auto _ : state) {
        for (const QString& system : kCycle) {
            select(probe(w).cb_coord_system(), system);
            converted += probe(w).table_model().last_converted();
        }
    }
    if (converted != 0) state.SkipWithError("a system shown before was converted again");
    state.counters["time_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * kCycle.size(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A first switch to degrees after the table's first row was deleted, so every row below
// moved up one, beside the same switch on the table as loaded.
void switch_to_degrees(benchmark::State& state, bool delete_first_row) {
    const int rows = int(state.range(0));
    const QList<QStringList> table = utm_table(rows);
    auto w = window_with_rows(table);
    w->show();
    for (auto _ : state) {
        state.PauseTiming();
        select(probe(w).cb_coord_system(), kUtm);
        probe(w).load_rows(table);
        if (delete_first_row) {
            probe(w).table()->setCurrentCell(0, 1);
            probe(w).delete_row();
        }
        QApplication::processEvents();
        state.ResumeTiming();
        select(probe(w).cb_coord_system(), kDd);
    }
    if (probe(w).table_model().row_count() != rows + (delete_first_row ? 0 : 1)) state.SkipWithError("rows were lost");
    state.counters["time_per_point"] = benchmark::Counter(double(state.iterations()) * rows,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_SwitchAfterDeletingFirstRow(benchmark::State& state) { switch_to_degrees(state, true); }
void BM_SwitchAsLoaded(benchmark::State& state) { switch_to_degrees(state, false); }

// Rows loaded over a shown table of the same length, as "Nuevo" then a reload or an
// import of a file as long as the table: every ID cell takes a new row key.
void BM_LoadOverSameLength(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QList<QStringList> table = utm_table(rows);
    auto w = window_with_rows(table);
    w->show();
    QApplication::processEvents();
    for (auto _ : state) {
        probe(w).load_rows(table);
        QApplication::processEvents();
    }
    if (probe(w).table()->rowCount() != rows + 1) state.SkipWithError("rows were lost");
    state.counters["time_per_row"] = benchmark::Counter(double(state.iterations()) * rows,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same four conversions as pure text work, without the table.
void BM_ConvertRowsPure(benchmark::State& state) {
    const int rows = int(state.range(0));
    std::vector<terravant::utils::RowTexts> texts(rows);
    for (int r = 0; r < rows; ++r) {
        const auto [x, y] = utm_point(r);
        texts[r] = {x, y};
    }
    QString from = kUtm;
    for (auto _ : state) {
        auto current = texts;
        from = kUtm;
        for (const QString& to : kCycle) {
            const auto out = terravant::utils::convert_rows(from, to, 14, QStringLiteral("Norte"), current);
            for (int r = 0; r < rows; ++r) current[r] = {out[r].x_text, out[r].y_text};
            from = to;
        }
        benchmark::DoNotOptimize(current.data());
    }
    state.counters["time_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * kCycle.size(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The table's points as the numbers their texts say.
void utm_doubles(int rows, std::vector<double>& xs, std::vector<double>& ys) {
    xs.resize(rows);
    ys.resize(rows);
    for (int r = 0; r < rows; ++r) {
        const auto [x, y] = utm_point(r);
        xs[r] = x.toDouble();
        ys[r] = y.toDouble();
    }
}

// Reference: the PROJ batches the four switches need, on raw doubles.
void BM_RawProj(benchmark::State& state) {
    using terravant::utils::convert_points;
    const int rows = int(state.range(0));
    std::vector<double> xs0, ys0;
    utm_doubles(rows, xs0, ys0);
    for (auto _ : state) {
        auto xs = xs0;
        auto ys = ys0;
        convert_points(32614, 4326, xs, ys);  // UTM -> degrees
        convert_points(4326, 3857, xs, ys);   // DMS -> Web Mercator
        convert_points(3857, 4326, xs, ys);   // Web Mercator -> UTM
        convert_points(4326, 32614, xs, ys);
        benchmark::DoNotOptimize(xs.data());
    }
    state.counters["time_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * 4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reference: raw proj_trans_generic UTM zone 14 -> EPSG:4326 on the same points, the
// transformer made outside the loop; per point, for one switch.
void BM_RawProjUtmTo4326(benchmark::State& state) {
    const int rows = int(state.range(0));
    std::vector<double> xs0, ys0;
    utm_doubles(rows, xs0, ys0);
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = terravant::bench::raw_transformer(ctx, "EPSG:32614", "EPSG:4326");
    std::vector<double> xs, ys;
    for (auto _ : state) {
        state.PauseTiming();
        xs = xs0;
        ys = ys0;
        state.ResumeTiming();
        proj_trans_generic(pj, PJ_FWD, xs.data(), sizeof(double), xs.size(), ys.data(), sizeof(double), ys.size(),
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(xs.data());
    }
    proj_destroy(pj);
    proj_context_destroy(ctx);
    state.counters["time_per_point"] = benchmark::Counter(
        double(state.iterations()) * rows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

QString clipboard_text(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) {
        const auto [x, y] = utm_point(i);
        text += x + QLatin1Char(',') + y + QLatin1Char('\n');
    }
    return text;
}

MainWindow& paste_window() {
    static MainWindow* w = [] {
        auto* created = new MainWindow();
        probe(created).chk_mapbase()->setChecked(false);
        select(probe(created).cb_coord_system(), kUtm);
        select(probe(created).cb_zona(), QStringLiteral("14"));
        created->show();
        return created;
    }();
    return *w;
}

// A new table, then `lines` clipboard lines pasted at its first X cell.
void paste_fresh(MainWindow& w, const QString& text) {
    probe(w).new_project();
    probe(w).table()->setCurrentCell(0, 1);
    QGuiApplication::clipboard()->setText(text);
    probe(w).paste();
}

void BM_Paste(benchmark::State& state) {
    const int lines = int(state.range(0));
    const QString text = clipboard_text(lines);
    MainWindow& w = paste_window();
    for (auto _ : state) {
        state.PauseTiming();
        probe(w).new_project();
        probe(w).table()->setCurrentCell(0, 1);
        QGuiApplication::clipboard()->setText(text);
        state.ResumeTiming();
        probe(w).paste();
    }
    if (probe(w).table_model().row_count() < lines) state.SkipWithError("lines were lost");
    state.counters["time_per_line"] = benchmark::Counter(
        double(state.iterations()) * lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Undo of a paste (back to the empty table) and its redo, each timed alone.
void undo_redo_paste(benchmark::State& state, bool redo) {
    const int lines = int(state.range(0));
    const QString text = clipboard_text(lines);
    MainWindow& w = paste_window();
    for (auto _ : state) {
        state.PauseTiming();
        paste_fresh(w, text);
        if (redo) probe(w).undo();
        state.ResumeTiming();
        if (redo)
            probe(w).redo();
        else
            probe(w).undo();
    }
    const int expected = redo ? lines : 1;
    if (probe(w).table_model().row_count() < expected || (!redo && probe(w).table_model().row_count() != 1))
        state.SkipWithError("the step did not reach the table");
    state.counters["time_per_line"] = benchmark::Counter(
        double(state.iterations()) * lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_UndoPaste(benchmark::State& state) { undo_redo_paste(state, false); }
void BM_RedoPaste(benchmark::State& state) { undo_redo_paste(state, true); }

}  // namespace

BENCHMARK(BM_SwitchCycle)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SwitchCycleAgain)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadOverSameLength)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SwitchAsLoaded)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SwitchAfterDeletingFirstRow)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawProjUtmTo4326)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRowsPure)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawProj)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UndoPaste)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedoPaste)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    terravant::bench::SilentDialogs silent;
    terravant::ui::set_dialogs(&silent);
    terravant::bench::run_benchmarks(argc, argv);
    terravant::bench::print_peak_rss();
    return 0;
}
