// National grids, n = 100,000 points: the switch between a country's grid and decimal
// degrees through the core's step (positions, and rows of texts), each beside raw
// proj_trans_generic of the same operation in the same run; and the system chooser:
// the first opening with its search (PROJ's database read), then later ones.
#include "bench_common.h"
#include "core/system_conversion.h"
#include "core/table_model.h"
#include "ui/national_system_dialog.h"
#include "utils/number_text.h"
#include "utils/proj_catalogue.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace core = terravant::core;
namespace utils = terravant::utils;

namespace {

constexpr std::size_t kPoints = 100000;

// Degrees spread over the area of use of `code`.
void lonlat_points(int code, std::vector<double>& xs, std::vector<double>& ys) {
    const utils::CrsEntry& e = core::system_step(code).entry();
    terravant::bench::spread_points(kPoints, e.west, e.east - e.west, e.south, e.north - e.south, xs, ys);
}

const std::vector<utils::RowTexts>& dd_rows(int code) {
    static std::map<int, std::vector<utils::RowTexts>> cache;
    auto& rows = cache[code];
    if (rows.empty()) {
        std::vector<double> xs, ys;
        lonlat_points(code, xs, ys);
        rows.resize(kPoints);
        for (std::size_t i = 0; i < kPoints; ++i) rows[i] = {utils::format_fixed(xs[i], 6), utils::format_fixed(ys[i], 6)};
    }
    return rows;
}

// Reference: raw PROJ with the same single operation (the first for the area of use).
void BM_RawProjTransGeneric(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const utils::CrsEntry& e = core::system_step(code).entry();
    PJ_CONTEXT* ctx = proj_context_create();
    PJ_AREA* area = proj_area_create();
    proj_area_set_bbox(area, e.west, e.south, e.east, e.north);
    PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", QStringLiteral("EPSG:%1").arg(code).toLatin1().constData(), area);
    PJ* pj = proj_normalize_for_visualization(ctx, raw);
    proj_destroy(raw);
    proj_area_destroy(area);
    std::vector<double> x0, y0;
    lonlat_points(code, x0, y0);
    std::vector<double> xs(kPoints), ys(kPoints);
    for (auto _ : state) {
        state.PauseTiming();
        xs = x0;
        ys = y0;
        state.ResumeTiming();
        proj_trans_generic(pj, PJ_FWD, xs.data(), sizeof(double), kPoints, ys.data(), sizeof(double), kPoints,
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(xs.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

// Positions (the table model's cached longitude/latitude) into the grid.
void BM_StepFromWgs84_Positions(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const core::SystemStep& step = core::system_step(code);
    std::vector<double> x0, y0;
    lonlat_points(code, x0, y0);
    std::vector<double> xs(kPoints), ys(kPoints);
    for (auto _ : state) {
        state.PauseTiming();
        xs = x0;
        ys = y0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(step.from_wgs84(xs, ys).failure_count);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

// Rows of degree texts to the grid's texts: reading, the step and writing.
void BM_ConvertRows_DegreesToGrid(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const auto& rows = dd_rows(code);
    const core::RowSystem dd = core::RowSystem::table(terravant::bench::kDd);
    const core::RowSystem grid = core::RowSystem::epsg(code);
    for (auto _ : state) benchmark::DoNotOptimize(core::convert_rows(dd, grid, rows).size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

// The window's table of 100,000 rows typed in degrees switched to the grid (every row
// checked through the step), and a table typed in the grid switched to degrees; the
// target is 3× the raw operation above. The window has read the rows' positions before
// any switch (its features are built from them), so they are read untimed here too.
void BM_TableSwitch(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const bool to_grid = state.range(1) != 0;
    std::vector<core::TableRow> rows(kPoints);
    {
        core::TableModel maker;
        maker.reset({}, utils::CoordinateSystemType::GEOGRAPHIC_DD, core::UtmZone{18, false}, to_grid ? 0 : code);
        std::vector<double> xs, ys;
        lonlat_points(code, xs, ys);
        if (!to_grid) core::system_step(code).from_wgs84(xs, ys);
        for (std::size_t i = 0; i < kPoints; ++i)
            rows[i] = maker.make_row(core::RowKey(i + 1), QString::number(i + 1),
                                     utils::format_fixed(xs[i], to_grid ? 9 : 2), utils::format_fixed(ys[i], to_grid ? 9 : 2));
    }
    for (auto _ : state) {
        state.PauseTiming();
        core::TableModel model;
        model.reset(rows, utils::CoordinateSystemType::GEOGRAPHIC_DD, core::UtmZone{18, false}, to_grid ? 0 : code);
        benchmark::DoNotOptimize(model.positions().size());
        state.ResumeTiming();
        const auto failures = to_grid ? model.set_grid(code) : model.set_system(utils::CoordinateSystemType::GEOGRAPHIC_DD);
        if (!failures.empty()) state.SkipWithError("rows left unconverted");
        benchmark::DoNotOptimize(failures.data());
    }
}

// The chooser opened again and searched (the catalogue already read).
void BM_NationalDialog_OpenAndSearch(benchmark::State& state) {
    for (auto _ : state) {
        terravant::ui::NationalSystemDialog dialog;
        dialog.set_filter(QStringLiteral("magna origen"));
        dialog.set_filter(QStringLiteral("psad56 utm"));
        benchmark::DoNotOptimize(dialog.chosen());
    }
}

constexpr int kCodes[] = {9377, 24878, 5344, 25830};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    double first_open = 0.0;  // seconds: the process's first chooser with its search
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto get = [this](const std::string& name) {
            const auto it = seconds_.find(name);
            return it == seconds_.end() ? 0.0 : it->second;
        };
        std::printf("\nCPU time per point, n = %zu (goal: the switch at most 3x raw):\n", kPoints);
        for (const int code : kCodes) {
            const std::string arg = "/" + std::to_string(code);
            const double raw = get("BM_RawProjTransGeneric" + arg);
            const double positions = get("BM_StepFromWgs84_Positions" + arg);
            const double rows = get("BM_ConvertRows_DegreesToGrid" + arg);
            if (raw <= 0) continue;
            std::printf("  EPSG:%-5d raw %7.1f ns  positions %7.1f ns (%.2fx)  rows of texts %7.1f ns (%.2fx)\n", code,
                        raw / kPoints * 1e9, positions / kPoints * 1e9, positions / raw, rows / kPoints * 1e9,
                        rows / raw);
        }
        std::printf("Chooser: first opening with its search %.1f ms; again %.1f ms (goal: under 200 ms)\n",
                    first_open * 1e3, get("BM_NationalDialog_OpenAndSearch") * 1e3);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

BENCHMARK(BM_RawProjTransGeneric)->Arg(9377)->Arg(24878)->Arg(5344)->Arg(25830)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepFromWgs84_Positions)->Arg(9377)->Arg(24878)->Arg(5344)->Arg(25830)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRows_DegreesToGrid)->Arg(9377)->Arg(24878)->Arg(5344)->Arg(25830)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSwitch)
    ->Args({9377, 1})->Args({9377, 0})->Args({24878, 1})->Args({24878, 0})
    ->ArgNames({"code", "to_grid"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NationalDialog_OpenAndSearch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    {
        // The very first opening: PROJ's list of systems is read here.
        const auto start = std::chrono::steady_clock::now();
        terravant::ui::NationalSystemDialog dialog;
        dialog.set_filter(QStringLiteral("magna origen"));
        reporter.first_open = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
