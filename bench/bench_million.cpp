// A million vertices in the window, as a surveyor has them: a 1,000,000-vertex closed
// ring imported from CSV, switched to degrees and back, one cell committed, the table
// scrolled, the canvas repainted and the map page given the features. Peak memory is
// printed after the import. References in the same run: the core table model alone (its
// bytes per row beyond the positions) and a bare QTableView over a model that makes its
// texts from numbers, scrolled the same way.
#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "bench_common.h"
#include "core/table_model.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "ui/web_page.h"
#include "utils/number_text.h"

namespace core = terravant::core;
namespace ui = terravant::ui;
namespace utils = terravant::utils;
using terravant::bench::kDd;
using terravant::bench::kUtm;
using terravant::bench::SilentDialogs;

using terravant::bench::wait_until;

namespace {

constexpr int kRows = 1000000;

// A closed ring 5 km across around UTM 14N (500000, 2000000): vertices about 3 cm apart,
// distinct to the centimetre.
std::pair<double, double> vertex(int i) {
    const double a = -2 * M_PI * i / kRows;
    return {500000 + 5000 * std::cos(a), 2000000 + 5000 * std::sin(a)};
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString csv_path() { return folder().filePath(QStringLiteral("ring_1000000.csv")); }

void make_csv() {
    QByteArray text = "id,x (este),y (norte)\r\n";
    text.reserve(kRows * 30);
    for (int i = 0; i < kRows; ++i) {
        const auto [x, y] = vertex(i);
        text += QByteArray::number(i + 1) + ',' + utils::format_fixed(x, 2).toLatin1() + ',' +
                utils::format_fixed(y, 2).toLatin1() + "\r\n";
    }
    QFile f(csv_path());
    f.open(QIODevice::WriteOnly);
    f.write(text);
}


// Waits until the page has run every script sent before (scripts run in order).
bool page_caught_up(QWebEnginePage* page) {
    auto done = std::make_shared<bool>(false);
    page->runJavaScript(QStringLiteral("1"), [done](const QVariant&) { *done = true; });
    return wait_until([&] { return *done; }, 180000);
}

class ImportAnswers : public SilentDialogs {
public:
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return csv_path(); }
};

ui::MainWindow& window() {
    static ui::MainWindow* w = [] {
        auto* created = new ui::MainWindow();
        created->resize(1280, 800);
        created->show();
        wait_until([&] { return !probe(created).web_view()->page()->isLoading(); });
        QCoreApplication::processEvents();
        return created;
    }();
    return *w;
}

void select(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text)); }

// ---- the window ----

// Waits out the shape check a large table runs once the edits pause, so that it is
// counted where it belongs and not in the next figure; its milliseconds.
double settle(ui::MainWindow& w) {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();
    while (probe(w).state().shape_check_pending) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

void BM_ImportMillionCsvIntoWindow(benchmark::State& state) {
    static ImportAnswers answers;
    ui::set_dialogs(&answers);
    ui::MainWindow& w = window();
    select(probe(w).cb_coord_system(), kUtm);
    select(probe(w).cb_zona(), QStringLiteral("14"));
    // The canvas in front: the map page is timed on its own below.
    probe(w).chk_mapbase()->setChecked(false);
    const long before = terravant::bench::proc_status_kb("VmRSS");
    for (auto _ : state) {
        probe(w).trigger("Importar");
        QCoreApplication::processEvents();
    }
    if (probe(w).table_model().row_count() != kRows + 1) state.SkipWithError("rows were lost");
    const long peak = terravant::bench::vm_hwm_kb();
    state.counters["peak_MiB"] = peak / 1024.0;
    state.counters["rss_before_MiB"] = before / 1024.0;
    std::printf("peak RSS after importing 1,000,000 vertices: %.1f MiB (%.1f MiB before)\n", peak / 1024.0,
                before / 1024.0);
    // The ring as a surveyor looks at it: a polygon, with the figures, and its shape
    // checked (the pause after the import, about 300 ms of it waiting for more edits).
    probe(w).chk_poligono()->setChecked(true);
    state.counters["then_checked_ms"] = settle(w);
    probe(w).undo_stack()->setClean();
}
BENCHMARK(BM_ImportMillionCsvIntoWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first switch to degrees of the imported rows: every position is made and checked.
void BM_SwitchMillionUtmToDd(benchmark::State& state) {
    ui::MainWindow& w = window();
    settle(w);
    for (auto _ : state) {
        select(probe(w).cb_coord_system(), kDd);
        QCoreApplication::processEvents();
    }
    if (probe(w).table_model().system() != utils::CoordinateSystemType::GEOGRAPHIC_DD) state.SkipWithError("not in degrees");
}
BENCHMARK(BM_SwitchMillionUtmToDd)->Unit(benchmark::kMillisecond)->Iterations(1);

// Back to systems already shown: UTM (the rows' own texts), then degrees again.
void BM_SwitchMillionBackAndForth(benchmark::State& state) {
    ui::MainWindow& w = window();
    double utm_ms = 0, dd_ms = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        select(probe(w).cb_coord_system(), kUtm);
        QCoreApplication::processEvents();
        utm_ms += t.nsecsElapsed() / 1e6;
        t.restart();
        select(probe(w).cb_coord_system(), kDd);
        QCoreApplication::processEvents();
        dd_ms += t.nsecsElapsed() / 1e6;
    }
    state.counters["to_utm_ms"] = utm_ms / double(state.iterations());
    state.counters["to_dd_ms"] = dd_ms / double(state.iterations());
    select(probe(w).cb_coord_system(), kUtm);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SwitchMillionBackAndForth)->Unit(benchmark::kMillisecond)->Iterations(2);

// One committed cell in the middle of the ring: an undo step, features, canvas and
// panel; with the points the import ticked, then with the polygon alone.
void commit_one_cell(benchmark::State& state, bool points) {
    ui::MainWindow& w = window();
    probe(w).chk_punto()->setChecked(points);
    settle(w);
    int toggle = 0;
    for (auto _ : state) {
        const auto [x, y] = vertex(kRows / 2);
        probe(w).commit_cell(kRows / 2, 1, utils::format_fixed(x + (toggle++ % 2 ? 0.0 : 0.5), 2));
        QCoreApplication::processEvents();
    }
    if (probe(w).undo_stack()->count() < int(state.iterations())) state.SkipWithError("the commit made no step");
    // The full measurement and shape check once the user stops typing.
    state.counters["then_checked_ms"] = settle(w);
}
void BM_CommitOneCellMillionWithPoints(benchmark::State& state) { commit_one_cell(state, true); }
void BM_CommitOneCellMillionPolygon(benchmark::State& state) { commit_one_cell(state, false); }
BENCHMARK(BM_CommitOneCellMillionWithPoints)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_CommitOneCellMillionPolygon)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame of the table scrolled to a new place.
void BM_ScrollTableMillion(benchmark::State& state) {
    ui::MainWindow& w = window();
    QScrollBar* bar = probe(w).table()->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(int((step++ * 7919LL) % std::max(1, bar->maximum())));
        probe(w).table()->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollTableMillion)->Unit(benchmark::kMillisecond)->Iterations(50);

// One frame of the canvas showing the whole ring: its million points and the polygon,
// then the polygon alone.
void repaint_canvas(benchmark::State& state, bool points) {
    ui::MainWindow& w = window();
    probe(w).chk_punto()->setChecked(points);
    probe(w).stack()->setCurrentWidget(probe(w).canvas());
    probe(w).canvas()->fitInView(probe(w).scene()->itemsBoundingRect(), Qt::KeepAspectRatio);
    settle(w);
    for (auto _ : state) probe(w).canvas()->viewport()->repaint();
    state.counters["scene_items"] = double(probe(w).scene()->items().size());
}
void BM_RepaintCanvasMillionWithPoints(benchmark::State& state) { repaint_canvas(state, true); }
void BM_RepaintCanvasMillionPolygon(benchmark::State& state) { repaint_canvas(state, false); }
BENCHMARK(BM_RepaintCanvasMillionWithPoints)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RepaintCanvasMillionPolygon)->Unit(benchmark::kMillisecond)->Iterations(20);

// The map page given the polygon and done drawing it.
void BM_MapPageMillion(benchmark::State& state) {
    ui::MainWindow& w = window();
    probe(w).chk_punto()->setChecked(false);
    probe(w).chk_mapbase()->setChecked(true);
    if (!page_caught_up(probe(w).web_page())) state.SkipWithError("the page did not answer");
    probe(w).stack()->setCurrentWidget(probe(w).web_view());
    const core::CoordinateManager manager = probe(w).build_features();
    for (auto _ : state) {
        probe(w).send_features(&manager);
        if (!page_caught_up(probe(w).web_page())) state.SkipWithError("the page did not answer");
    }
}
BENCHMARK(BM_MapPageMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- references ----

// The core table model alone: heap bytes per row once positions and UTM coordinates are
// made, less the 32 bytes of the two positions themselves.
void BM_TableModelBytesPerRow(benchmark::State& state) {
    std::vector<core::TableRow> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.clear();
        rows.shrink_to_fit();
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        {
            core::TableModel model;
            const core::UtmZone zone{14, false};
            std::vector<core::TableRow> made;
            made.reserve(kRows);
            for (int i = 0; i < kRows; ++i) {
                const auto [x, y] = vertex(i);
                made.push_back({model.new_key(), QString::number(i + 1),
                                {utils::CoordinateSystemType::UTM, utils::format_fixed(x, 2),
                                 utils::format_fixed(y, 2), zone}});
            }
            model.reset(std::move(made), utils::CoordinateSystemType::UTM, zone);
            model.set_system(utils::CoordinateSystemType::GEOGRAPHIC_DD);
            benchmark::DoNotOptimize(model.utm_coordinates(zone).coords.size());
            const std::size_t used = mallinfo2().uordblks - before;
            state.counters["bytes_per_row"] = double(used) / kRows - 32.0;
        }
    }
}
BENCHMARK(BM_TableModelBytesPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);

// A bare view over a million rows whose texts are made from numbers when painted.
class NumbersModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return kRows; }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (index.column() == 0) return QString::number(index.row() + 1);
        const auto [x, y] = vertex(index.row());
        return utils::format_fixed(index.column() == 1 ? x : y, 2);
    }
};

void BM_ScrollBareViewMillion(benchmark::State& state) {
    NumbersModel model;
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.resize(420, 500);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(int((step++ * 7919LL) % std::max(1, bar->maximum())));
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollBareViewMillion)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    make_csv();
    terravant::bench::run_benchmarks(argc, argv);
    terravant::bench::print_peak_rss();
    return 0;
}
