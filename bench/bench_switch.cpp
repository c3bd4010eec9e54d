// Switching a large table between coordinate systems, end to end through the window,
// beside its parts (the pure row conversion, the item writes) and raw PROJ on the same
// points; and pasting n clipboard lines.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QTableWidgetItem>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_common.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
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

std::unique_ptr<MainWindow> window_with_rows(int rows) {
    auto w = std::make_unique<MainWindow>();
    w->cb_zona->setCurrentText(QStringLiteral("14"));
    {
        MainWindow::TableBatch batch(*w);
        w->table->setRowCount(rows + 1);
        for (int r = 0; r < rows; ++r) {
            const auto [x, y] = utm_point(r);
            w->table->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
            w->table->setItem(r, 1, new QTableWidgetItem(x));
            w->table->setItem(r, 2, new QTableWidgetItem(y));
        }
    }
    w->_invalidate_coord_caches();
    return w;
}

// UTM -> degrees -> DMS -> Web Mercator -> UTM, every switch converting.
void BM_SwitchCycle(benchmark::State& state) {
    const int rows = int(state.range(0));
    auto w = window_with_rows(rows);
    w->show();
    for (auto _ : state) {
        for (const QString& system : kCycle) {
            state.PauseTiming();
            w->_invalidate_coord_caches();
            state.ResumeTiming();
            w->cb_coord_system->setCurrentText(system);
        }
    }
    state.counters["us_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * kCycle.size() / 1e6,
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
    state.counters["us_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * kCycle.size() / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Only the item writes of four switches: setText on every X and Y item, inside the
// batch guard with the conversion flag set, as the conversion writes them.
void BM_WriteItems(benchmark::State& state) {
    const int rows = int(state.range(0));
    auto w = window_with_rows(rows);
    w->show();
    std::vector<QString> a(rows), b(rows);
    for (int r = 0; r < rows; ++r) {
        a[r] = QStringLiteral("-99.%1").arg(r, 6, 10, QLatin1Char('0'));
        b[r] = QStringLiteral("19.%1").arg(r, 6, 10, QLatin1Char('0'));
    }
    for (auto _ : state) {
        for (int pass = 0; pass < 4; ++pass) {
            const std::vector<QString>& texts = pass % 2 ? a : b;
            w->_is_converting = true;
            {
                MainWindow::TableBatch batch(*w);
                for (int r = 0; r < rows; ++r) {
                    w->table->item(r, 1)->setText(texts[r]);
                    w->table->item(r, 2)->setText(texts[r]);
                }
            }
            w->_is_converting = false;
        }
    }
    state.counters["us_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * 4 / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reference: the PROJ batches the four switches need, on raw doubles.
void BM_RawProj(benchmark::State& state) {
    using terravant::utils::convert_points;
    const int rows = int(state.range(0));
    std::vector<double> xs0(rows), ys0(rows);
    for (int r = 0; r < rows; ++r) {
        const auto [x, y] = utm_point(r);
        xs0[r] = x.toDouble();
        ys0[r] = y.toDouble();
    }
    for (auto _ : state) {
        auto xs = xs0;
        auto ys = ys0;
        convert_points(32614, 4326, xs, ys);  // UTM -> degrees
        convert_points(4326, 3857, xs, ys);   // DMS -> Web Mercator
        convert_points(3857, 4326, xs, ys);   // Web Mercator -> UTM
        convert_points(4326, 32614, xs, ys);
        benchmark::DoNotOptimize(xs.data());
    }
    state.counters["us_per_point_per_switch"] = benchmark::Counter(
        double(state.iterations()) * rows * 4 / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Paste(benchmark::State& state) {
    const int lines = int(state.range(0));
    QString text;
    for (int i = 0; i < lines; ++i) {
        const auto [x, y] = utm_point(i);
        text += x + QLatin1Char(',') + y + QLatin1Char('\n');
    }
    MainWindow w;
    w.show();
    for (auto _ : state) {
        state.PauseTiming();
        w._on_new();
        w.table->setCurrentCell(0, 1);
        QGuiApplication::clipboard()->setText(text);
        state.ResumeTiming();
        w._paste_to_table();
    }
    state.counters["us_per_line"] = benchmark::Counter(
        double(state.iterations()) * lines / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_SwitchCycle)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertRowsPure)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteItems)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawProj)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    terravant::bench::SilentDialogs silent;
    terravant::ui::set_dialogs(&silent);
    terravant::bench::run_benchmarks(argc, argv);
    terravant::bench::print_peak_rss();
    return 0;
}
